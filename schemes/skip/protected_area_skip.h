// Skip schemes that guard a range of device blocks which must be good: a bad block inside the
// range fails its socket the moment the power-up reports it, and never enters the socket's
// bad-block list, so the skip walk never passes over it. They serve devices with 64 spare
// words per page only.
#pragma once

#include <span>

#include "bbm/DeviceFit.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "schemes/skip/standalone_skip.h"

namespace skip {

// What sets one protected-area scheme apart.
struct ProtectedAreaRule {
    SkipUnit unit;                          // file name and the line of a block past the device end
    u16 spare_line;                         // source line of a page without 64 spare words
    u16 width_line;                         // source line of a bus neither 8 nor 16 bits wide
    u16 init_line;                          // source line of ReportBadBlock before Initialize
    const char* class_name;                 // the scheme's class, in its debug lines
    std::span<const MarkRun> narrow_marks;  // mark codes of the 8-bit bus (the end code follows)
};

class ProtectedAreaSkip : public SkipFromFirst {
public:
    // The base's Initialize, the spare-area check, the range (SetProtectedArea) and the mark
    // list.
    void Initialize() override;
    // A bad block inside the range fails each socket of the mask (operation 6, the block's
    // address, data 0) and is not listed; any other block is listed as the base lists it.
    // Nonzero when the host answered 0 to a failure.
    int ReportBadBlock(u16 socket_mask, u32 block) override;
    // The algorithm reads the manufacturer's marks; the list is handed out but not used.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // The page every protected-area scheme needs: 64 spare words.
    static bbm::DeviceFit SpareNeeds(const ProtectedAreaRule& rule, const bbm::DeviceShape& device);

    u32 m_good_area_start = 0; // first device block of the range
    u32 m_good_area_size = 0;  // blocks of the range; 0: no range

protected:
    // The rule, then the 14 arguments of the BadBlockMgr constructor.
    template <class... Args>
    explicit ProtectedAreaSkip(const ProtectedAreaRule& rule, Args... args)
        : SkipFromFirst(rule.unit, args...), m_rule(rule), m_pSpecialBBMark(m_prog_api_p)
    {
    }

    // Sets m_good_area_start and m_good_area_size.
    virtual void SetProtectedArea() = 0;

private:
    ProtectedAreaRule m_rule;
    MarkDescriptor m_pSpecialBBMark; // one code per spare word, from the first Initialize on
};

} // namespace skip
