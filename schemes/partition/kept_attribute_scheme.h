// The partition schemes that require and keep an attribute per partition without using it
// (ids 347 and 373): the QMP-style core with a tighter PageDataGet and a blank check that asks
// PageDataGet which sockets to check. The class writes no debug line of its own.
#pragma once

#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace partition {

class KeptAttributeScheme : public SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    // Error 40 for a block at or past the device's end or a page past the block, before the
    // image page is handed out for all sockets.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        RequirePageInRange(*this, block, page, kLinePageRange, m_slots.variant().file);
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }
    int BBMDisturbBlankCheck() override { return 1; }

protected:
    template <class... Args>
    explicit KeptAttributeScheme(const SlotVariant& variant, Args... args) : SlotPartitionScheme(variant, args...)
    {
    }

private:
    static constexpr u16 kLinePageRange = 262;
};

} // namespace partition
