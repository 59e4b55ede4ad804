// The QMP partition scheme that has the device's on-chip ECC off below partition 2 and on from
// its Start. It builds its mark descriptor but offers the scan none.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_MixedECC final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_MixedECC(Args... args) : SlotPartitionScheme(partition::kSkipMixedEcc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }
    // Off (0) for image blocks below partition 2's Start, on (15) from there; with partition 2
    // not in use (Start 0xFFFFFFFF) off everywhere.
    int QueryExpOnChipECCState(int block) override
    {
        constexpr int kOff = 0, kOn = 15;
        return static_cast<u32>(block) < m_slots.m_PartStart[1] ? kOff : kOn;
    }
    ~BBMgr_Skip_MixedECC() override { dbgputs("BBMgr_Skip_MixedECC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MixedECC, "Skip with mixed ECC", partition::kSkipMixedEcc.file, 259)
