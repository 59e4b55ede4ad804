// The QMP partition scheme for main areas of 512, 2048 or 4096 bytes. It writes image data
// only.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_With_3ByteSAMECC final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_With_3ByteSAMECC(Args... args) : SlotPartitionScheme(partition::kSkipWith3ByteSamEcc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_With_3ByteSAMECC() override { dbgputs("BBMgr_Skip_With_3ByteSAMECC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_With_3ByteSAMECC, "Skip With 3ByteSAMECC", partition::kSkipWith3ByteSamEcc.file, 295)
