// The QMP partition scheme with "MMP Partition" keys and a fixed mark list: spare words 0
// and 90 (0 and 45 on a 16-bit bus).
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class MarvellMPF final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit MarvellMPF(Args... args) : SlotPartitionScheme(partition::kMarvellMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~MarvellMPF() override { dbgputs("MarvellMPF: dtor\n"); }
};

BB_SCHEME_UNIT(MarvellMPF, "Marvell Multiple Partition style", partition::kMarvellMPF.file, 283)
