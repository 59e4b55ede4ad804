// 256 partitions laid out as the QMP core does, each with an attribute that only sets what the
// algorithm expects of the device's on-chip ECC: on (15) in the blocks of a partition whose
// attribute is 4, off (0) elsewhere.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/block_attributes.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr u32 kDefaultAttr = 1;
constexpr u32 kAttrOnChipEcc = 4;
constexpr int kOnChipEccOn = 15;
} // namespace

class BBMgr_Skip_MPF_OMAP_V3 final : public partition::BlockAttributeScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_OMAP_V3(Args... args) : BlockAttributeScheme(partition::kSkipMpfOmapV3, kDefaultAttr, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int QueryExpOnChipECCState(int block) override
    {
        return block >= 0 && BlockAttr(static_cast<u32>(block)) == kAttrOnChipEcc ? kOnChipEccOn : 0;
    }
    ~BBMgr_Skip_MPF_OMAP_V3() override { dbgputs("BBMgr_Skip_MPF_OMAP_V3: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_OMAP_V3, "SKIP MPF OMAP V3", partition::kSkipMpfOmapV3.file, 334)
