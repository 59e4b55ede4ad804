// The code-area placement of the MTK JNV images with the FMD 4.x layer: pure functions over
// one socket's bad-block list (ascending) that fill its logical-to-physical map. The image's
// header blocks (logical 0 .. S0 - 1) are never placed, so the first partition starts on the
// first good device block; what follows depends on the format code.
#pragma once

#include <optional>
#include <span>

#include "schemes/ftl/mtk_map.h"
#include "schemes/ftl/mtk_pages.h"

namespace mtk {

// Good blocks left free before partition 3 in format 1.
inline constexpr u32 kJnvPartition3Gap = 5;

struct JnvCodeArea {
    u32 format = 0;          // the low two bits of "Feature set"
    u32 header_blocks = 0;   // S0
    u32 code_partitions = 0; // N
    u32 fs_start = 0;        // F: the first logical block after the code area
    // FMD 5, bit j: partition j is rotated by one block: its blocks take the entries of their
    // successors and its last block the entry of its first.
    u32 rotated = 0;
};

// Places the code blocks of one socket:
// - format 3: blocks S0 .. F - 1 on the good blocks from 0 on, block b on the (b - S0)-th;
// - format 2: the same up to the first partition q >= 2 with a Max span (or F when none), then
//   each partition from q on from a fixed base behind its predecessor;
// - format 1: as format 2 with q searched from 4, and five good blocks left free before
//   partition 3;
// - format 0: no block.
// Answers the device block of the last code block placed, or nothing when none was placed.
// Writes nothing past the map.
std::optional<u32> PlaceJnvCode(BadList bad, const JnvCodeArea& area, const Partitions& parts, std::span<u32> map);

// A partition whose Max span sets where the next partition starts, and whose own blocks run
// past that span: its blocks and the next partition's share device blocks.
struct JnvSpanOverrun {
    u32 partition = 0; // the partition that runs past its span
    u32 limit = 0;     // the first position past its span: where the next partition starts
    u32 last = 0;      // the highest position its blocks took
};

// The first such partition of one socket. `positions` is the map with FMD 4.x (device blocks),
// the blocks' table indexes with FMD 5 (`fmd5`); the partitions whose Max span counts are
// those PlaceJnvCode or PlaceJnvFmd5Code place a successor behind.
std::optional<JnvSpanOverrun> FirstSpanOverrun(const JnvCodeArea& area, const Partitions& parts, bool fmd5,
                                               std::span<const u32> positions);

// Whether partition j - 1's Max span sets where partition j starts (1 <= j < the code
// partitions).
bool MaxSpanSetsBase(const JnvCodeArea& area, const Partitions& parts, bool fmd5, u32 j);

// FMD 5: partition 0 is skip-placed like the code area of format 3; partitions 1 .. N - 1
// take, in order, the entries of the image's block table that are not listed bad, starting
// behind the entry that names partition 0's last block (or Max[j - 1] entries after the
// entry of partition j - 1's first block), five entries passed over where the previous
// partition ends at partition 3's start. `remap_idx` receives each block's table index.
// Answers false when the table ends before a block found its entry (the blocks before it
// keep their places); `ended`, where given, then receives that block and its partition.
struct JnvTableEnd {
    u32 partition = 0; // the partition whose block found no entry
    u32 block = 0;     // that block (the partition's Start where partition 0's last block has none)
};
bool PlaceJnvFmd5Code(BadList bad, const JnvCodeArea& area, const Partitions& parts, std::span<const u32> table,
                      std::span<u32> map, std::span<u32> remap_idx, JnvTableEnd* ended = nullptr);

} // namespace mtk
