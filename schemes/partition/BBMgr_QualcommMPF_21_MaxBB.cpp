// The v2.1 partition scheme with a cap on each partition's bad blocks ("QMP Partition %d
// Attribute"); it maps and tests only the sockets in use.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/v21_variants.h"

class BBMgr_QualcommMPF_21_MaxBB final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QualcommMPF_21_MaxBB(Args... args)
        : V21PartitionScheme(partition::v21::kQualcommMPF21MaxBB, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommMPF_21_MaxBB() override { dbgputs("BBMgr_QualcommMPF_21_MaxBB: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_QualcommMPF_21_MaxBB, "QMP v2.1 with Max Bad Blocks", partition::v21::kQualcommMPF21MaxBB.file,
               316)
