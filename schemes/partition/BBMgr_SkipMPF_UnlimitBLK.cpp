// The QMP partition scheme under its own name and id.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

// Behaves as SlotPartitionScheme over BBMgr_Qualcomm does, steered by the kSkipMPFUnlimitBlk
// variant its constructor puts ahead of the caller's arguments; the class overrides nothing but
// the destructor, which writes a debug line.
class BBMgr_SkipMPFUnLimitBLK final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_SkipMPFUnLimitBLK(Args... args) : SlotPartitionScheme(partition::kSkipMPFUnlimitBlk, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SkipMPFUnLimitBLK() override { dbgputs("BBMgr_SkipMPFUnLimitBLK: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_SkipMPFUnLimitBLK, "Skip MPF unlimit BLK", partition::kSkipMPFUnlimitBlk.file, 327)
