// The QMP partition scheme over 256 partitions, for main areas of 512, 2048 or 4096 bytes.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Brevanto final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Brevanto(Args... args) : SlotPartitionScheme(partition::kBrevanto, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Brevanto() override { dbgputs("BBMgr_Brevanto: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Brevanto, "BBM_Brevanto", partition::kBrevanto.file, 265)
