// The BCH8 partition schemes: the slot-partition core preceded at Initialize by an array of one
// information byte per device block, which the scheme keeps for its lifetime and nothing
// reads. Host memory they cannot get is an error. Their destructors write no debug line.
#pragma once

#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace partition {

class Bch8SlotScheme : public SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (!m_pBadBlockInfo)
            RequireMemory(m_pBadBlockInfo.allocate(m_dev_blocks), *m_prog_api_p, m_slots.variant().file,
                          m_slots.variant().no_memory);
        InitializeSlots();
    }

protected:
    template <class... Args>
    explicit Bch8SlotScheme(const SlotVariant& variant, Args... args)
        : SlotPartitionScheme(variant, args...), m_pBadBlockInfo(m_prog_api_p)
    {
    }

private:
    HostBuffer<u8> m_pBadBlockInfo;
};

} // namespace partition
