#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_With_ReedSolomonECC";
} // namespace

// The plain skip mapping with one logical block more than the plain skip counts. With as many
// bad blocks as allowed at the start of a socket that last block lands past the device end,
// and the operation stops there with error 40.
class BBMgr_Skip_With_ReedSolomonECC final : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        dbgputs("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
    }

    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max) + 1; }

    bool BadBlocksReadNotify() override
    {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        dbgprintf("m_bSetBBTable = %d\n", 1);
        return stop;
    }

    ~BBMgr_Skip_With_ReedSolomonECC() override { dbgputs("BBMgr_MTK6516: dtor\n"); }

    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override
    {
        SkipTranslate(logical, physical, first);
    }
};

BB_SCHEME_UNIT(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", kFile, 242)
