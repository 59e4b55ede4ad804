#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr int kProgramList = 1;
} // namespace

// The plain skip mapping, with the program list cut down to block 0 (and the last block, when
// the host selected it): program, verify and blank check handle logical block 0 only.
class BBMgr_Block0OnlyType final : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_Block0OnlyType(Args... args) : BBMgr_Skip(args...)
    {
        dbgputs("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Selects block 0 in the program list and deselects every other block but the last one,
    // which keeps the host's selection.
    void Initialize() override
    {
        dbgputs("BBMgr_Block0OnlyType::Initialize() built " __DATE__ " " __TIME__ "\n");
        BadBlockMgr::Initialize();
        m_prog_api_p->SectorSelectSet(kProgramList, 0, true);
        for (u32 b = 1; b + 1 < m_dev_blocks; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        m_prog_api_p->SectorSelectCommit();
    }

    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Block0OnlyType() override { dbgputs("BBMgr_Block0OnlyType: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Block0OnlyType, "Block 0 Only", "..\\BBMgr_Block0Only", 209)
