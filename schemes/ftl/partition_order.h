// Partition lists whose partitions the layouts place one after the other: a partition that starts
// below the one before it, or inside it, would leave the earlier one's data out of the program
// list. Such a pair is found here so that the scheme can refuse it, naming both.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace ftl {

// A partition as its settings give it: its number in the key texts, its first unit, its units.
struct PartitionSpan {
    u32 number = 0;
    u32 start = 0;
    u32 size = 0;
};

// The event-log line for the first partition of `spans` (in setting order) that starts below the
// one before it or before that one's end, `key` being the words before the number in the keys
// ("MTK Partition ", "Partition "); nullopt when every partition lies after the one before it.
std::optional<std::string> CrossedPartitionsLine(std::string_view key, std::span<const PartitionSpan> spans);

} // namespace ftl
