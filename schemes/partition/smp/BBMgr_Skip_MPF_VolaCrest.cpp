// Skip MPF with VolaCrest Header (id 343): the SMP partition core with End as each partition's
// bound and a minimum of good blocks per partition.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/smp/smp_variants.h"

class BBMgr_Skip_MPF_VolaCrest : public partition::smp::SmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_VolaCrest(Args... args) : SmpPartitionScheme(partition::smp::kVolaCrest, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_VolaCrest() override { dbgputs("BBMgr_Skip_MPF_VolaCrest: dtor\n"); }

    bool IsPartitionUsed(u32 j) const { return j < m_PartStart.size() && m_PartStart[j] != partition::smp::kNoBlock; }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_VolaCrest, "Skip MPF with VolaCrest Header", partition::smp::kVolaCrest.file, 343)
