/*
 * Composes a bad-block table page in a caller's buffer. ResetPage comes first, since it overwrites
 * the whole page; MarkBad then clears fields, and MakeSpare runs last because its parity covers
 * the finished table bytes.
 */
#include "schemes/bbt/jovu_table.h"

#include <algorithm>

#include "bbm/two_bit_table.h"
#include "ecc/JovuReedSolomon.h"

namespace jovutable {

void ResetPage(std::span<u8> page, Copy copy)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    const auto& markers = copy == Copy::Main ? kMainMarkers : kMirrorMarkers;
    std::copy(markers.begin(), markers.end(), page.begin() + kMarkersAt);
}

void MarkBad(std::span<u8> page, u32 b)
{
    // Block 2052 lies in chunk 1: 540 + 4 / 4 gives page byte 541.
    const u32 at = FieldByte(b);
    if (at < page.size())
        page[at] = static_cast<u8>(page[at] & ~(3u << bbm::TwoBitShift(b)));
}

namespace {
void ChunkParity(std::span<u8> page, u32 c)
{
    const std::span<u8> chunk = page.subspan(std::size_t{c} * kChunkBytes, kChunkBytes);
    jovu::CalculateECC(chunk.subspan<kParityAt, jovu::kParityBytes>(), chunk.first(kTableBytes), kTableBytes);
}
} // namespace

void MakeSpare(std::span<u8> page, u32 dev_blocks)
{
    if (dev_blocks <= kBlocksPerChunk) {
        const auto table = page.first(kTableBytes);
        if (!std::all_of(table.begin(), table.end(), [](u8 v) { return v == 0xFF; }))
            ChunkParity(page, 0);
        return;
    }
    // The size test stops before a chunk the page cannot hold whole: 2112 bytes have room for
    // three.
    for (u32 c = 0; c < dev_blocks / kBlocksPerChunk && (c + 1) * kChunkBytes <= page.size(); ++c)
        ChunkParity(page, c);
}

} // namespace jovutable
