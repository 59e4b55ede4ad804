// The MLC skip schemes: the plain skip mapping and block counts, carried on BadBlockMgr with
// their own three-argument translation, and a choice of pages that the algorithm is handed no
// data for when it programs or verifies. Reading is never affected.
#pragma once

#include <span>

#include "schemes/skip/standalone_skip.h"

namespace skip {

class MlcSkip : public SkipFromFirst {
protected:
    using SkipFromFirst::SkipFromFirst;
};

// Pages 4 to 9, 126 and 127 of logical block 0: the pages of the second MLC scheme and of the
// two that copy it.
inline constexpr u32 kMlc2Block0Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

// An MLC skip that writes nothing to the chosen pages of logical block 0 in any socket (and so
// does not verify them either).
class MlcBlock0Skip : public MlcSkip {
public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The chosen pages of image block 0 never reach the device: the job names their data.
    bool ImagePageReplaced(u32 block, u32 page) override { return LeftOut(block, page); }

protected:
    // The unit, the pages of logical block 0 that get no data (static storage), then the 14
    // arguments of the BadBlockMgr constructor.
    template <class... Args>
    MlcBlock0Skip(const SkipUnit& unit, std::span<const u32> block0_pages, Args... args)
        : MlcSkip(unit, args...), m_block0_pages(block0_pages)
    {
    }

private:
    bool LeftOut(u32 block, u32 page) const;

    std::span<const u32> m_block0_pages;
};

} // namespace skip
