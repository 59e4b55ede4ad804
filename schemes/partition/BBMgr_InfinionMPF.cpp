// The QMP partition scheme with "IMP Partition" keys and a fixed mark list on spare words 0, 52
// and 53 (0, 26 and 27 on a 16-bit bus), which the scan uses only on pages of more than 512
// main-area words.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_InfinionMPF final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_InfinionMPF(Args... args) : SlotPartitionScheme(partition::kInfinionMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool HasSpecialBBmark() override { return m_page_size > 512; }
    ~BBMgr_InfinionMPF() override { dbgputs("BBMgr_InfinionMPF: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_InfinionMPF, "Infinion Multiple Partitions style", partition::kInfinionMPF.file, 136)
