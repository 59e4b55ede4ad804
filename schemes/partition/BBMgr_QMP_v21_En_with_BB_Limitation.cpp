// The v2.1 partition scheme with 16 bad-block limit areas, area i paired with partition i.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/v21_variants.h"

// Selects the 16-area variant for V21PartitionScheme and registers the result under id 298;
// reading partitions and applying limits is left to the base class.
class BBMgr_QMP_v21_En_with_BB_Limitation final : public partition::v21::V21PartitionScheme {
public:
    // The arguments arrive by value and go on unchanged behind the variant, which has to come
    // first.
    template <class... Args>
    explicit BBMgr_QMP_v21_En_with_BB_Limitation(Args... args)
        : V21PartitionScheme(partition::v21::kQmpV21BBLimitation, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QMP_v21_En_with_BB_Limitation() override { dbgputs("BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_QMP_v21_En_with_BB_Limitation, "QMP v21 En with BB Limitation",
               partition::v21::kQmpV21BBLimitation.file, 298)
