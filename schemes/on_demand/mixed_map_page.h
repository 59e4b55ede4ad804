// The bad-block map pages of the mixed-style partition scheme: 528-byte sectors of 512 map bytes
// (2 bits per device block, 11 good, 00 bad; sector s of map page n describes blocks
// J .. J + 2047 with J = n * 4 * main bytes + s * 2048) and 16 spare bytes: 0x01 at 512 in
// sector 1, the signature "Bbt0" (in the device's last block) or "1tbB" at 514 of sector 0 and
// the RS(520, 512) parity of the map bytes at 518 .. 527 of every sector. Bytes not named keep
// the image's. Pure functions: no host calls.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "ecc/ReedSolomonECC.h"
#include "platform/types.h"

namespace on_demand {

inline constexpr u32 kMapSectorBytes = 528;
inline constexpr u32 kMapBytes = 512;
inline constexpr u32 kMapBlocksPerSector = 2048;
inline constexpr u32 kMapSignatureAt = 514;
inline constexpr u32 kMapParityAt = 518;

// Writes the map of `bad` for the blocks from `first` (J of sector 0) into every whole sector of
// `page`, with the signature of the last device block when `last_block`.
void BuildMapPage(std::span<u8> page, u32 first, std::span<const bbm::BadBlkTable> bad, bool last_block,
                  const ReedSolomonECC& rs);

// Whether BuildMapPage leaves byte `at` of a page of `page_bytes` bytes as it is (the image's
// byte there): the sectors' bytes 513, 512 but in sector 1, 514 .. 517 but in sector 0, and
// every byte past the last whole sector.
bool ImageByteOfMapPage(u32 at, u32 page_bytes);

enum class MapCheck { Good, Signature, Parity };

// Checks the sectors of a map page read back while their first block lies below dev_blocks and
// calls bad(block) for every block they name bad (blocks at or past dev_blocks are not named).
// Stops at the first sector whose signature or parity is wrong and answers which.
template <class Bad>
MapCheck ReadMapPage(std::span<const u8> page, u32 first, u32 dev_blocks, const ReedSolomonECC& rs, Bad&& bad);

// The signature check and parity of one sector, for ReadMapPage.
MapCheck CheckMapSector(std::span<const u8> sector, const ReedSolomonECC& rs);

// Calls bad(block) for every block a sector's map bytes `map` (from its first, whose first
// block is j) name bad, below dev_blocks.
template <class Bad>
void ForEachMapBad(std::span<const u8> map, u64 j, u32 dev_blocks, Bad&& bad)
{
    for (u32 k = 0; k < map.size(); ++k) {
        if (map[k] == 0xFF)
            continue;
        for (u32 q = 0; q < 4; ++q) {
            const u64 b = j + 4u * k + q;
            if (((map[k] >> (2 * q)) & 3u) != 3u && b < dev_blocks)
                bad(static_cast<u32>(b));
        }
    }
}

template <class Bad>
MapCheck ReadMapPage(std::span<const u8> page, u32 first, u32 dev_blocks, const ReedSolomonECC& rs, Bad&& bad)
{
    const u32 sectors = static_cast<u32>(page.size() / kMapSectorBytes);
    for (u32 s = 0; s < sectors; ++s) {
        const u64 j = u64{first} + u64{s} * kMapBlocksPerSector;
        if (j >= dev_blocks)
            break;
        const std::span<const u8> sector = page.subspan(std::size_t{s} * kMapSectorBytes, kMapSectorBytes);
        if (const MapCheck c = CheckMapSector(sector, rs); c != MapCheck::Good)
            return c;
        ForEachMapBad(sector.first(kMapBytes), j, dev_blocks, bad);
    }
    return MapCheck::Good;
}

} // namespace on_demand
