#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/protected_area_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_RGB";
constexpr u16 kLineAreaStart = 97;
constexpr u16 kLineAreaSize = 102;

// Mark code of the 8-bit bus: the low byte of spare word 5.
constexpr skip::MarkRun kNarrowMarks[] = {{5, 1, skip::kMarkLowByteAnd}};
constexpr skip::ProtectedAreaRule kRule{
    .unit = {
        .file = kFile,
    },
    .spare_line = 89,
    .width_line = 115,
    .init_line = 131,
    .class_name = "BBMgr_Skip_RGB",
    .narrow_marks = kNarrowMarks,
};
} // namespace

// The plain skip mapping; the blocks of the job's required-good-block area must be good in
// every socket.
class BBMgr_Skip_RGB final : public skip::ProtectedAreaSkip {
public:
    template <class... Args>
    explicit BBMgr_Skip_RGB(Args... args) : ProtectedAreaSkip(kRule, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return SpareNeeds(kRule, device); }
    ~BBMgr_Skip_RGB() override { dbgputs("BBMgr_Skip_RGB: dtor\n"); }

private:
    // The range is the required-good-block area; both settings must be given.
    void SetProtectedArea() override
    {
        if (!m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_good_area_start))
            ThrowError(553, kLineAreaStart, kFile, "Missed Special Feature 'Required good block area: Start block'");
        if (!m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_good_area_size))
            ThrowError(553, kLineAreaSize, kFile,
                       "Missed Special Feature 'Required good block area: Number of blocks'");
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_good_area_start), static_cast<int>(m_good_area_size));
    }
};

BB_SCHEME_UNIT(BBMgr_Skip_RGB, "Skip with Required Good Blocks", kFile, 94)
