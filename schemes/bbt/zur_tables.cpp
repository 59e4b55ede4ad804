/*
 * Builds a table page in two steps that share only the page buffer. MakeTables must run first, as
 * it sets the bytes from kBbtAt to kDataLength; GenBBTPage then sums those tables into the header,
 * adds the sector parity and closes with a sum over the spare bytes. Main and spare bytes that
 * neither step writes keep the caller's values and still count in the parity and the spare sum.
 */
#include "schemes/bbt/zur_tables.h"

#include <numeric>

#include "ecc/Hamming512.h"
#include "platform/endian.h"

namespace bbt::zur {

namespace {
constexpr u8 kMagic[] = {'B', 'B', 'M', 0x00};
// Header words whose meaning the format keeps to itself.
constexpr u16 kHeaderWord14 = 50, kHeaderWord16 = 260, kHeaderWord18 = 60;
constexpr u32 kHeaderSummed = 28;
constexpr u32 kSectorBytes = 512;
constexpr u32 kParityInShare = 2; // where a sector's parity begins in its share of the spare area
constexpr u8 kSpareMarker[] = {0x42, 0x4D};

void SetSbt(std::span<u8> main, u32 b, u16 v)
{
    store_le16(&main[kSbtAt + 2 * b], v);
}
} // namespace

u32 CalcCS(const u8* data, u32 count)
{
    return std::accumulate(data, data + count, u32{0}, [](u32 sum, u8 b) { return sum + b; });
}

u8 BbtEntry(std::span<const u8> main, u32 b)
{
    return main[kBbtAt + b];
}

u16 SbtEntry(std::span<const u8> main, u32 b)
{
    return load_le16(&main[kSbtAt + 2 * b]);
}

std::vector<u32> MakeTables(std::span<u8> main, std::span<const bbm::BadBlkTable> bad, const Regions& regions)
{
    // 0xFF is both kGood and either half of kNoEntry, so one fill resets the two adjoining tables.
    std::fill(main.begin() + kBbtAt, main.begin() + kDataLength, u8{0xFF});
    for (const bbm::BadBlkTable& e : bad) {
        if (e.dwBadBlock >= kEntries)
            break;
        main[kBbtAt + e.dwBadBlock] = kBad;
    }
    for (u32 b = regions.sbt_start; b < regions.sbt_end && b < kEntries; ++b)
        if (BbtEntry(main, b) == kBad)
            SetSbt(main, b, kBadInSbtArea);

    std::vector<u32> unreplaced;
    u32 next = regions.sbt_start; // the SBT area's blocks before it are given out or bad
    // With sbt_start 300 and bad blocks 10 and 300, block 300 is passed over, SBT entry 10 becomes
    // 301 and entry 301 becomes 10. Block 301 stays 0xFF in the BBT, so only the advance of `next`
    // keeps it from being given out twice.
    for (u32 b = regions.replaced_start; b < regions.sbt_start && b < kEntries; ++b) {
        if (BbtEntry(main, b) == kGood)
            continue;
        while (next < regions.sbt_end && next < kEntries && BbtEntry(main, next) != kGood)
            ++next;
        if (next >= regions.sbt_end || next >= kEntries) {
            unreplaced.push_back(b);
            continue;
        }
        main[kBbtAt + b] = kReplaced;
        SetSbt(main, b, static_cast<u16>(next));
        SetSbt(main, next, static_cast<u16>(b));
        ++next;
    }
    return unreplaced;
}

void GenBBTPage(std::span<u8> page, u32 main_bytes, u32 spare_bytes)
{
    u8* const m = page.data();
    std::copy(std::begin(kMagic), std::end(kMagic), m);
    store_le32(m + 4, kBbtAt);
    store_le32(m + 8, kSbtAt);
    store_le16(m + 12, static_cast<u16>(kEntries));
    store_le16(m + 14, kHeaderWord14);
    store_le16(m + 16, kHeaderWord16);
    store_le16(m + 18, kHeaderWord18);
    store_le32(m + 20, CalcCS(m + kBbtAt, kEntries));
    store_le32(m + 24, CalcCS(m + kSbtAt, 2 * kEntries));
    // Covers bytes 0 to 27, the two table sums included, so it must follow them.
    store_le32(m + 28, CalcCS(m, kHeaderSummed));

    u8* const spare = m + main_bytes;
    std::copy(std::begin(kSpareMarker), std::end(kSpareMarker), spare + 6);
    spare[8] = spare[9] = 0x00;
    store_le32(spare + 12, kDataLength);
    const u32 sectors = main_bytes / kSectorBytes;
    const u32 share = spare_bytes / sectors;
    // With 2048 + 64 bytes a share is 16, which puts the parities at spare bytes 2, 18, 34 and 50.
    for (u32 q = 0; q < sectors; ++q)
        EccGen_S(m + kSectorBytes * q, spare + q * share + kParityInShare);
    store_le16(spare + spare_bytes - 2, static_cast<u16>(CalcCS(spare, spare_bytes - 2)));
}

} // namespace bbt::zur
