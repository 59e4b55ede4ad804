// The QMP-style partition scheme: an End at or past the device's end is refused at Initialize.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_MPF_PNRQ5 final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_PNRQ5(Args... args) : SlotPartitionScheme(partition::kSkipMPFPnrq5, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_PNRQ5() override { dbgputs("BBMgr_Skip_MPF_PNRQ5: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_PNRQ5, "Skip MPF PNRQ5", partition::kSkipMPFPnrq5.file, 358)
