// The v2.1 partition scheme with 256 bad-block limit areas, area i paired with partition i.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/v21_variants.h"

// Everything but the trace line in the destructor is inherited: the constructor puts the 256-area
// variant ahead of the caller's arguments, and V21PartitionScheme works from it.
class BBMgr_QMP_v21_En_with_BB_Limit_256P final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QMP_v21_En_with_BB_Limit_256P(Args... args)
        : V21PartitionScheme(partition::v21::kQmpV21BBLimit256P, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QMP_v21_En_with_BB_Limit_256P() override { dbgputs("BBMgr_QMP_v21_En_with_BB_Limit_256P: dtor\n"); }
};

// The file name is read from the same variant the constructor passes, so change both together.
BB_SCHEME_UNIT(BBMgr_QMP_v21_En_with_BB_Limit_256P, "QMP v21 En with BB Limitation 256P",
               partition::v21::kQmpV21BBLimit256P.file, 352)
