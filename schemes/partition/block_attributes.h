// Slot-partition schemes whose partitions carry a fourth setting, the attribute, which
// Initialize copies onto every device block of the partition (a later partition's over an
// earlier one's on shared blocks); blocks of no partition keep the scheme's default.
#pragma once

#include <algorithm>
#include <vector>

#include "schemes/partition/slot_partition.h"

namespace partition {

template <class Base>
class BlockAttributeScheme : public SlotPartitionScheme<Base> {
public:
    void Initialize() override
    {
        m_BlockAttr.assign(this->m_dev_blocks, m_default_attr);
        SlotPartitionScheme<Base>::Initialize();
    }
    // The attribute of a device block; the default outside the device.
    u32 BlockAttr(u32 block) const { return block < m_BlockAttr.size() ? m_BlockAttr[block] : m_default_attr; }

protected:
    template <class... Args>
    BlockAttributeScheme(const SlotVariant& variant, u32 default_attr, Args... args)
        : SlotPartitionScheme<Base>(variant, args...), m_default_attr(default_attr)
    {
    }

    // A used slot's attribute, where it has one, on its blocks within the device.
    void SlotRead(u32 k) override
    {
        const SlotPartitions& slots = this->m_slots;
        const u32 start = slots.m_PartStart[k], end = slots.m_PartEnd[k], attr = slots.m_PartAttr[k];
        const auto blocks = static_cast<u32>(m_BlockAttr.size());
        if (start < blocks && attr != kNoBlock && end >= start)
            std::fill(m_BlockAttr.begin() + start, m_BlockAttr.begin() + std::min(end, blocks - 1) + 1, attr);
    }

    std::vector<u32> m_BlockAttr; // per device block

private:
    const u32 m_default_attr;
};

} // namespace partition
