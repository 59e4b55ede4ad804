// Pure pieces of the GMPF partition core: the checks a partition passes at Initialize, the
// blocks of program list 1 that carry a partition's data, and where the two table blocks of the
// table partition go in a socket. No host calls; the core makes them in its order.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace gmpf {

inline constexpr u32 kParts = 16;
inline constexpr u32 kUnused = 0xFFFFFFFF; // a Start (or End) that marks the partition as not in use

// The texts of the four layout checks, in the order they are made.
inline constexpr const char* kEndPastDevice = "Partition End Address exceeds device size.";
inline constexpr const char* kEndBelowStart = "Partition Start address exceeds end address.";
inline constexpr const char* kLengthPastSize = "Partition length exceeds partition size.";
inline constexpr const char* kOverlap = "Partition overlap.";

// How a scheme checks its partitions at Initialize.
struct LayoutRules {
    // The text of the Length check; null: Length is not checked against the partition's size.
    const char* length_text = kLengthPastSize;
    // The i.MX NFC table schemes: the order check and the overlap check of a partition in use
    // are made whatever its End (a partition whose End is -1 is otherwise not checked).
    bool checks_without_end = false;
};

// The first check partition k fails, or null. A partition whose End is -1 is not checked
// (but see LayoutRules); prev_end is partition k - 1's End whether that one is in use or not
// (so a used partition behind one whose End is -1 overlaps it). All comparisons are unsigned.
const char* LayoutError(u32 k, u32 start, u32 end, u32 length, u32 prev_end, u32 dev_blocks,
                        const LayoutRules& rules = {});

// The first partition in use (Start not -1) whose End lies at or past the device, as an End of
// -1 does past the checks above (and, in some partition cores, an End equal to the device's
// block count): "QMP Partition N End E exceeds device size." (N from 1); "" when there is none.
// Entry k of each span is partition k.
std::string UsedEndError(std::span<const u32> start, std::span<const u32> end, u32 dev_blocks);

// The blocks of a partition's data in the order they are selected: Start upward for an
// ordinary partition, End downward for the table partition, Length of them; blocks at or past
// the device are left out (a used partition whose End is -1 passes the checks unchecked).
std::vector<u32> DataBlocks(u32 start, u32 end, u32 length, bool table_partition, u32 dev_blocks);

// The device blocks of the two table blocks (logical End, then End - 1) of a table partition
// that ends at `end`: the two highest blocks of end - 3 .. end that the socket does not list as
// bad. Without two such blocks, none.
std::optional<std::array<u32, 2>> TableBlocks(std::span<const bbm::BadBlkTable> list, u32 end);

// The two highest blocks of lo .. hi (lo <= hi) that the socket does not list as bad, the
// higher first. Without two such blocks, none.
std::optional<std::array<u32, 2>> TopGoodBlocks(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi);

// The table pages the power-up reads: page 0 of the device's last four blocks, index 0 .. 3
// (block dev_blocks - 4 + index). Answers 1 and sets block and page for those indices, else 0
// with both untouched.
int TableQueryPage(u32 dev_blocks, int index, int& block, int& page);

} // namespace gmpf
