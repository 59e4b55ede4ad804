// The 256-area limit scheme under a second name and id.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/v21_variants.h"

// Differs from the scheme with id 352 only in the variant handed to V21PartitionScheme, the trace
// text and the registration; it overrides no partition or limit handling.
class BBMgr_QMP_v21_En_with_BB_Limit_256P_B final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QMP_v21_En_with_BB_Limit_256P_B(Args... args)
        : V21PartitionScheme(partition::v21::kQmpV21BBLimit256PB, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // Runs ahead of the base destructor, so the line is written before the partition state goes.
    ~BBMgr_QMP_v21_En_with_BB_Limit_256P_B() override { dbgputs("BBMgr_QMP_v21_En_with_BB_Limit_256P_B: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_QMP_v21_En_with_BB_Limit_256P_B, "QMP v21 En with BB Limitation 256P B",
               partition::v21::kQmpV21BBLimit256PB.file, 369)
