#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/protected_area_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Obrulan";

// Mark codes of the 8-bit bus: the low bytes of spare words 5, 21, 37 and 53, any of them.
constexpr skip::MarkRun kNarrowMarks[] = {{5, 1, skip::kMarkLowByteOr},
                                          {21, 1, skip::kMarkLowByteOr},
                                          {37, 1, skip::kMarkLowByteOr},
                                          {53, 1, skip::kMarkLowByteOr}};
constexpr skip::ProtectedAreaRule kRule{
    .unit = {
        .file = kFile,
    },
    .spare_line = 88,
    .width_line = 112,
    .init_line = 134,
    .class_name = "BBMgr_Skip_Obrulan",
    .narrow_marks = kNarrowMarks,
};

constexpr u32 kGoodAreaBlocks = 10;
} // namespace

// The plain skip mapping; device blocks 0 to 9 must be good in every socket. The algorithm marks
// the listed bad blocks on the device before the first program of a power-up.
class BBMgr_Skip_Obrulan final : public skip::ProtectedAreaSkip {
public:
    template <class... Args>
    explicit BBMgr_Skip_Obrulan(Args... args) : ProtectedAreaSkip(kRule, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return SpareNeeds(kRule, device); }
    ~BBMgr_Skip_Obrulan() override { dbgputs("BBMgr_Skip_Obrulan: dtor\n"); }

private:
    void SetProtectedArea() override
    {
        m_good_area_start = 0;
        m_good_area_size = kGoodAreaBlocks;
    }
};

BB_SCHEME_UNIT(BBMgr_Skip_Obrulan, "Skip_Obrulan", kFile, 88)
