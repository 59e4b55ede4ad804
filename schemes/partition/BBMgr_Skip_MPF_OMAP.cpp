// The QMP partition scheme with a mark descriptor sized by the main area.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_MPF_OMAP final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_OMAP(Args... args) : SlotPartitionScheme(partition::kSkipMPFOmap, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_OMAP() override { dbgputs("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", partition::kSkipMPFOmap.file, 217)
