// Skip with Partition style (id 149): the SMP core over 16 partitions, without descriptor.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/smp/smp_variants.h"

// Overrides no mapping step of SmpPartitionScheme; what sets this scheme apart is the
// kSkipPartitionNoOmapBoot constant that the constructor puts ahead of the caller's arguments.
class BBMgr_SkipMPF_No_OMAP : public partition::smp::SmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_SkipMPF_No_OMAP(Args... args) : SmpPartitionScheme(partition::smp::kSkipPartitionNoOmapBoot, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SkipMPF_No_OMAP() override { dbgputs("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

// Ids 66 and 120 use this same style name, so the name alone does not identify the scheme.
BB_SCHEME_UNIT(BBMgr_SkipMPF_No_OMAP, "Skip with Partition style", partition::smp::kSkipPartitionNoOmapBoot.file,
               149)
