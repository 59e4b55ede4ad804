// The QMP partition scheme for main areas of 512, 2048 or 4096 bytes.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

// Runs the shared slot-partition code over BBMgr_Qualcomm with the kVorpaQELMPF variant, which the
// constructor passes first; no mapping or page hook is overridden here, so a change in that base
// changes this scheme too.
class BBMgr_VorpaQELMPF final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_VorpaQELMPF(Args... args) : SlotPartitionScheme(partition::kVorpaQELMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_VorpaQELMPF() override { dbgputs("BBMgr_VorpaQELMPF: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_VorpaQELMPF, "Vorpa Multiple Partition style", partition::kVorpaQELMPF.file, 154)
