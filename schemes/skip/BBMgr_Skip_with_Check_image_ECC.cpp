#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/block0_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Skip_with_Check_image_ECC",
};
} // namespace

// Logical block 0 on device block 0, which may be bad: the image brings what its target needs
// there. Erase goes by the scheme's map, so no other block of the device is erased.
class BBMgr_Skip_with_Check_image_ECC final : public skip::Block0Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_with_Check_image_ECC(Args... args) : Block0Skip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base evaluation without its block-0 test: too many bad blocks, or a bad block other
    // than 0 in the required-good-block area, fail a socket; so does a bad block 0 where image
    // block 0 holds data, which would go onto it.
    bool BadBlocksReadNotify() override { return EvaluateBadBlocks(false) || FailDataOnOwnBadBlocks(0, 1); }

    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override { dbgputs("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", kUnit.file, 254)
