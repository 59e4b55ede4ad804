// The used partitions' Ends of a slot-partition layout, looked at before anything walks up to
// them: an End at or past the device's block count (0xFFFFFFFF included) names no device block
// in any socket, whatever the devices hold, so the layout is refused at Initialize.
#pragma once

#include <optional>
#include <string>

#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"

namespace bbt {

// The source line of the refusal where a scheme names none of its own: the slot core's line of
// its End check.
inline constexpr u16 kLineEndPastDevice = 212;

// The refusal text of the first used slot whose End names no device block; none when each does.
inline std::optional<std::string> EndPastDevice(const partition::SlotPartitions& slots, u32 dev_blocks)
{
    for (u32 k = 0; k < slots.m_PartEnd.size(); ++k)
        if (slots.IsPartitionUsed(k) && slots.m_PartEnd[k] >= dev_blocks)
            return strprintf("Partition %u End %u lies past the device.", k + 1, slots.m_PartEnd[k]);
    return std::nullopt;
}

} // namespace bbt
