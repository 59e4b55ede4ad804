/*
 * Builds and checks bad-block map pages sector by sector, with parity over the map bytes alone.
 * ImageByteOfMapPage mirrors what BuildMapPage writes, so a change to the bytes written must be
 * made in both.
 */
#include "schemes/on_demand/mixed_map_page.h"

#include <algorithm>
#include <cstring>

#include "bbm/two_bit_table.h"

namespace on_demand {

namespace {
constexpr char kLastSignature[] = "Bbt0";
constexpr char kSignature[] = "1tbB";
} // namespace

void BuildMapPage(std::span<u8> page, u32 first, std::span<const bbm::BadBlkTable> bad, bool last_block,
                  const ReedSolomonECC& rs)
{
    const u32 sectors = static_cast<u32>(page.size() / kMapSectorBytes);
    if (sectors == 0)
        return;
    std::memcpy(page.data() + kMapSignatureAt, last_block ? kLastSignature : kSignature, 4);
    for (u32 s = 0; s < sectors; ++s) {
        const std::span<u8> sector = page.subspan(std::size_t{s} * kMapSectorBytes, kMapSectorBytes);
        const std::span<u8> map = sector.first(kMapBytes);
        std::fill(map.begin(), map.end(), u8{0xFF});
        if (s == 1)
            sector[kMapBytes] = 0x01;
        const u64 j = u64{first} + u64{s} * kMapBlocksPerSector;
        // Entries outside this sector's range are passed over: with first 0, bad block 5000 is
        // marked in sector 2 at 5000 - 4096 = 904.
        for (const bbm::BadBlkTable& e : bad)
            if (e.dwBadBlock >= j && e.dwBadBlock - j < kMapBlocksPerSector)
                bbm::SetTwoBitMark(map, static_cast<u32>(e.dwBadBlock - j));
        // Parity has to follow the marks, since it covers the finished map.
        rs.Encode(map, sector.subspan(kMapParityAt, 10));
    }
}

bool ImageByteOfMapPage(u32 at, u32 page_bytes)
{
    // A 2200-byte page holds four whole sectors, so its bytes from 2112 on stay the image's.
    if (at >= page_bytes / kMapSectorBytes * kMapSectorBytes)
        return true;
    const u32 sector = at / kMapSectorBytes, o = at % kMapSectorBytes;
    if (o == kMapBytes)
        return sector != 1;
    if (o == kMapBytes + 1)
        return true;
    if (o >= kMapSignatureAt && o < kMapParityAt)
        return sector != 0;
    return false;
}

MapCheck CheckMapSector(std::span<const u8> sector, const ReedSolomonECC& rs)
{
    const u8* sig = sector.data() + kMapSignatureAt;
    if (std::memcmp(sig, kLastSignature, 4) != 0 && std::memcmp(sig, kSignature, 4) != 0)
        return MapCheck::Signature;
    // Parity is recomputed and compared, so a flipped map bit is reported, not corrected.
    u8 parity[10];
    rs.Encode(sector.first(kMapBytes), parity);
    if (!std::equal(parity, parity + 10, sector.begin() + kMapParityAt))
        return MapCheck::Parity;
    return MapCheck::Good;
}

} // namespace on_demand
