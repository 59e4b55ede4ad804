/*
 * Plans replacements for bad blocks and composes the page that records them. BuildPool picks spare
 * blocks, SecondMap hands them to the bad blocks, and BuildTablePage writes the same pairing down,
 * so both must get the same pool and range. FirstMap skips bad blocks instead and uses no pool.
 * The bad list must ascend, because Listed searches it by halves.
 */
#include "schemes/bbt/mp_bbt_table.h"

#include <algorithm>

#include "ecc/bch_engine.h"
#include "platform/endian.h"

namespace bbt::mpbbt {

namespace {
constexpr u16 kUsedTag = 0x0000, kFreeTag = 0xEEEE, kFreeBlock = 0xFFFE;
constexpr u32 kPairedLogical[] = {7, 9, 11, 13};

bool Listed(std::span<const bbm::BadBlkTable> bad, u32 b)
{
    return std::binary_search(bad.begin(), bad.end(), bbm::BadBlkTable{b, 0},
                              [](const bbm::BadBlkTable& x, const bbm::BadBlkTable& y) {
                                  return x.dwBadBlock < y.dwBadBlock;
                              });
}

void PutRecord(u8* at, u16 tag, u16 block, u16 replacement)
{
    store_le16(at, tag);
    store_le16(at + 2, block);
    store_le16(at + 4, 0x0000);
    store_le16(at + 6, replacement);
}
} // namespace

void Bch12Parity(const u8* data, u8* parity)
{
    // 156 parity bits, highest power first, flush left in 20 bytes.
    ecc::BchCode::get(13, 12)->encode({data, kChunkCovered}, {parity, kParityBytes}, ecc::BchLayout{});
}

std::vector<u32> BuildPool(std::span<const bbm::BadBlkTable> bad, u32 dev_blocks, u32 count)
{
    std::vector<u32> pool;
    // The test looks at b before lowering it, so block dev_blocks - 1 is tried first and block 0
    // last. Too few good blocks leave the pool shorter than count.
    for (u32 b = dev_blocks; b-- > 0 && pool.size() < count;)
        if (!Listed(bad, b))
            pool.push_back(b);
    return pool;
}

void FirstMap(std::span<const bbm::BadBlkTable> bad, u32 end, std::span<u32> map)
{
    u32 p = 0; // the next physical block to give out
    for (u32 l = 0; l < end && l < map.size(); ++l) {
        while (Listed(bad, p))
            ++p;
        if (std::find(std::begin(kPairedLogical), std::end(kPairedLogical), l) != std::end(kPairedLogical) &&
            Listed(bad, p + 1)) {
            // With block 8 bad, logical 7 would land on 7; the search starts at 9, finds 9 and 10
            // good, and gives logical 7 block 9 and logical 8 block 10. If no pair turns up in
            // `end` tries, p stays.
            for (u32 q = p + 2, tried = 0; tried < end; ++q, ++tried)
                if (!Listed(bad, q) && !Listed(bad, q + 1)) {
                    p = q;
                    break;
                }
        }
        map[l] = p++;
    }
}

bool SecondMap(std::span<const bbm::BadBlkTable> bad, u32 start, u32 end, std::span<const u32> pool,
               std::span<u32> map)
{
    std::size_t next = 0;
    for (u32 b = start; b < end && b < map.size(); ++b) {
        if (!Listed(bad, b)) {
            map[b] = b;
            continue;
        }
        if (next >= pool.size())
            return false;
        map[b] = pool[next++];
    }
    return true;
}

void BuildTablePage(std::span<u8> page, std::span<const bbm::BadBlkTable> bad, u32 start, u32 end,
                    std::span<const u32> pool)
{
    // The table as the controller's main area holds it, then spread into the chunks.
    std::vector<u8> table(kChunks * kChunkData, 0xFF);
    // The 2048 table bytes hold 256 records at most.
    const std::size_t records = std::min<std::size_t>(pool.size(), table.size() / kRecordBytes);
    std::size_t i = 0;
    // Records take pool blocks in list order, as SecondMap does, so record i names the block that
    // replaces its bad one.
    for (const bbm::BadBlkTable& e : bad)
        if (e.dwBadBlock >= start && e.dwBadBlock < end && i < records) {
            PutRecord(&table[kRecordBytes * i], kUsedTag, static_cast<u16>(e.dwBadBlock), static_cast<u16>(pool[i]));
            ++i;
        }
    for (; i < records; ++i)
        PutRecord(&table[kRecordBytes * i], kFreeTag, kFreeBlock, static_cast<u16>(pool[i]));
    LayTablePage(page, table);
}

void LayTablePage(std::span<u8> page, std::span<const u8> table)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    for (u32 k = 0; k < kChunks; ++k)
        std::copy_n(table.begin() + kChunkData * k, kChunkData, page.begin() + kChunkBytes * k);
    page[kMarkerAt] = page[kMarkerAt + 1] = kMarker;
    // Parity comes last because the 518 covered bytes of chunk 0 include the markers.
    for (u32 k = 0; k < kChunks; ++k)
        Bch12Parity(&page[kChunkBytes * k], &page[kChunkBytes * k + kChunkCovered]);
}

} // namespace bbt::mpbbt
