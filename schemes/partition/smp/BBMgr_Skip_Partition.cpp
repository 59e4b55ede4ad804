// Skip with Partition style (id 66): the SMP partition core with its mark descriptor.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/smp/smp_variants.h"

class BBMgr_SkipMPF : public partition::smp::SmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_SkipMPF(Args... args) : SmpPartitionScheme(partition::smp::kSkipPartition, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SkipMPF() override { dbgputs("BBMgr_SkipMPF: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_SkipMPF, "Skip with Partition style", partition::smp::kSkipPartition.file, 66)
