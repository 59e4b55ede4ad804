// The QMP partition scheme with a 64-entry mark descriptor whatever the page, and the host
// socket number right behind "DUT" in its shortage line.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_OstrelMPF final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_OstrelMPF(Args... args) : SlotPartitionScheme(partition::kOstrelMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_OstrelMPF() override { dbgputs("BBMgr_OstrelMPF: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_OstrelMPF, "Ostrel Multiple Partition style", partition::kOstrelMPF.file, 190)
