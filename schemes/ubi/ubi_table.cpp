/*
 * Decodes and checks the partition table, then finds device blocks from a socket's bad block list.
 * TableValid is meant for the entries DecodeTable counted; GoodBlock and BlankBlock share one skip
 * walk from PStart.
 */
#include "schemes/ubi/ubi_table.h"

#include <utility>

#include "bbm/skip_walk.h"
#include "platform/endian.h"

namespace ubi {

u32 DecodeTable(std::span<const u8, kTableBytes> raw, u32 count, PartTable& parts)
{
    u32 used = 0;
    for (; used < count && used < kMaxPartitions; ++used) {
        const u8* e = raw.data() + used * kEntryBytes;
        UbiPartInfo& p = parts[used];
        p = {load_le32(e), load_le32(e + 4), load_le32(e + 8), load_le32(e + 12)};
        // The entry that ends the table has already been stored in `parts`, but it is not counted.
        if (p.LSize == 0)
            break;
    }
    return used;
}

bool TableValid(std::span<const UbiPartInfo> parts, u32 header_blocks, u32 img_blocks)
{
    // 64 bits keep a sum of large LSize values from wrapping into range.
    u64 next = 0; // image blocks of the partitions before, behind the header
    for (const UbiPartInfo& p : parts) {
        if (p.LStart != next || p.PSize < p.LSize)
            return false;
        next += p.LSize;
    }
    return header_blocks + next <= img_blocks;
}

bool Overlap(const UbiPartInfo& a, const UbiPartInfo& b)
{
    return a.PSize != 0 && b.PSize != 0 && u64{a.PStart} < u64{b.PStart} + b.PSize &&
           u64{b.PStart} < u64{a.PStart} + a.PSize;
}

u32 CountBad(std::span<const bbm::BadBlkTable> list, u32 first, u32 count)
{
    u32 n = 0;
    // Subtracting `first` after the comparison avoids an overflow of first + count.
    for (const bbm::BadBlkTable& e : list)
        if (e.dwBadBlock >= first && e.dwBadBlock - first < count)
            ++n;
    return n;
}

u32 GoodBlock(std::span<const bbm::BadBlkTable> list, const UbiPartInfo& p, u32 n)
{
    return bbm::skip_walk(list, p.PStart, p.PStart + n);
}

u32 BlankBlock(std::span<const bbm::BadBlkTable> list, const UbiPartInfo& p, u32 n)
{
    // With PStart 10, PSize 5 and block 12 bad, n = 3 gives 14, while n = 4 gives 15 and so
    // kNoBlock.
    const u32 c = GoodBlock(list, p, n);
    return c - p.PStart < p.PSize && c >= p.PStart ? c : kNoBlock;
}

void SwapPairs(std::span<u8> bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

} // namespace ubi
