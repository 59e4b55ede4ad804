// The per-socket block maps of BBMgr_MTK_JNV_V310: the remark block, the boot and code images
// in the order of the control information, and the FS regions on their entry lists' blocks.
#include <algorithm>

#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/BBMgr_MTK_JNV_V310.h"
#include "schemes/ftl/mtk_map.h"

using namespace mtk::v310;

namespace {
constexpr u16 kLineCbr = 880;
constexpr u16 kLineWidth = 1013;
} // namespace

// The map builders give up on a socket through here. Its bit in m_failed keeps BadBlocksReadNotify
// from checking the unfinished map, and the host's answer travels back up: 0 ends the whole pass,
// another value lets it go on. Index s is shown as SKT 4 - s, so index 1 sets bit 0x02 and is
// logged as SKT 3.
int BBMgr_MTK_JNV_V310::FailSocket(int s, bool with_line)
{
    if (with_line)
        m_prog_api_p->EventLogPost(strprintf("Not enough blocks on SKT %d \n", 4 - s).c_str());
    m_failed |= 1u << s;
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

int BBMgr_MTK_JNV_V310::FailSocket(int s, const std::string& line)
{
    m_prog_api_p->EventLogPost(line.c_str());
    return FailSocket(s, false);
}

bool BBMgr_MTK_JNV_V310::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_failed = 0;
    for (int s = 0; s < 4; ++s) {
        // Entries outside the device are dropped, since they would index past m_blockUsed.
        for (const BadBlkTable& e : BadBlockList(s))
            if (e.dwBadBlock < m_dev_blocks)
                m_blockUsed[s][e.dwBadBlock] = 1;
        const std::span<u32> map(m_blockMap[s]);
        // The order matters: the remark block is claimed first so that no image can take it, and
        // the code images start at the m_bootAreaEnd that the boot step leaves behind.
        if (MakeLastGoodBlockTable(s, map) == 0 || MakeBootRemapTable(s, map) == 0 ||
            MakeCodeRemapTable(s, map) == 0 || MakeFSRemapTable(s, map) == 0)
            return true;
        if (!(m_failed & (1u << s)) && OneBlockEach(s, map) == 0)
            return true;
    }
    return false;
}

// `cursor` is the position behind the last block taken, so equality still fits: with `end` 20, a
// last block on position 19 gives cursor 20 and passes, while 21 fails.
int BBMgr_MTK_JNV_V310::FitsRegion(int s, const char* kind, u32 i, u64 cursor, u64 end, u32 block)
{
    if (cursor <= end)
        return 1;
    return FailSocket(s, strprintf("%s image %d needs block %d, past its region, on SKT %d \n", kind,
                                   static_cast<int>(i), static_cast<int>(block), 4 - s));
}

// Runs are half-open and widened to 64 bits before the addition, so that a large start plus count
// cannot wrap. An FS region's leading blocks are left out because MakeFSRegion maps none of them.
std::vector<std::pair<u64, u64>> BBMgr_MTK_JNV_V310::ImageRuns() const
{
    std::vector<std::pair<u64, u64>> runs;
    for (const tImage& image : mBootImage)
        runs.emplace_back(image.startBlock, u64{image.startBlock} + image.blockCount);
    for (u32 i = 0; i < m_codeImageCnt; ++i)
        runs.emplace_back(mImage[i].startBlock, u64{mImage[i].startBlock} + mImage[i].blockCount);
    for (const std::vector<FsRegion>& image : m_fsRegions)
        for (const FsRegion& region : image) {
            const u64 data = u64{region.start} + region.hdr.leading;
            runs.emplace_back(data, data + DataBlocks(region.hdr) + region.hdr.reserve);
        }
    return runs;
}

// Placing an image does not set m_blockUsed, and the first boot image goes by device order while
// the others go by lists, so two images can pick the same block. This check over the finished map
// is what catches it.
int BBMgr_MTK_JNV_V310::OneBlockEach(int s, std::span<const u32> map)
{
    std::vector<std::pair<u64, u64>> runs = ImageRuns();
    runs.emplace_back(0, 1); // the remark block
    const std::optional<mtk::SharedBlock> shared = mtk::FirstSharedBlock(map, runs);
    if (!shared)
        return 1;
    return FailSocket(s, strprintf("Blocks %d and %d both land on block %d, on SKT %d \n",
                                   static_cast<int>(shared->first), static_cast<int>(shared->second),
                                   static_cast<int>(shared->device), 4 - s));
}

// 0xFFFFFFFF in the map means that nothing was placed there. Such a block, or one beyond the
// device, is answered with the last device block, so the caller still gets an address in range.
void BBMgr_MTK_JNV_V310::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        const u32 b = logical < m_dev_blocks ? m_blockMap[s][logical] : 0xFFFFFFFF;
        if (b == 0xFFFFFFFF) {
            dbgprintf("unused %d blk has called\n", logical);
            physical[s] = m_dev_blocks - 1;
        } else {
            physical[s] = b;
        }
    }
}

// Searches from the top down: on 1024 blocks with 1023 bad, logical block 0 goes to 1022. Marking
// the block used keeps the later steps off it.
int BBMgr_MTK_JNV_V310::MakeLastGoodBlockTable(int s, std::span<u32> map)
{
    for (u32 b = m_dev_blocks; b-- > 0;)
        if (!Used(s, b)) {
            m_blockUsed[s][b] = 1;
            map[0] = b;
            return 1;
        }
    return FailSocket(s, false);
}

// True means the image may be placed. The count covers the device blocks with the image's own
// logical numbers, and the reserve itself is still allowed: with 2 reserved, the third used block
// fails. A reserve of 0 sets no limit. The log line is posted here, so callers fail the socket
// without another.
bool BBMgr_MTK_JNV_V310::BadBlockOverNum(int s, const tImage& image)
{
    if (image.reservedBlocks == 0)
        return true;
    u32 used = 0;
    for (u32 b = image.startBlock; b < image.startBlock + image.blockCount; ++b)
        if (Used(s, b) && ++used > image.reservedBlocks) {
            m_prog_api_p->EventLogPost(strprintf("Not enough blocks on SKT %d \n", 4 - s).c_str());
            return false;
        }
    return true;
}

// The cursor `c` is a device block number for the first image and an index into m_phyBlkIdx for
// the others. Regions are kept in pages, with `end` exclusive. With 64 pages per block, an image
// of 2 blocks at position 4 with 4 reserved and position 5 bad takes 4 and 6: first 256, last 447,
// end 512, and the next image starts at 8.
int BBMgr_MTK_JNV_V310::MakeBootRemapTable(int s, std::span<u32> map)
{
    const u32 P = m_pages_per_blk;
    const u64 size = m_phyBlkIdx.size();
    std::vector<RegionPages>& regions = m_bootRegion[s];
    int answer = 1;
    u64 c = 0;
    std::size_t built = 0;
    for (std::size_t i = 0; i < mBootImage.size(); ++i) {
        const tImage& image = mBootImage[i];
        if (!BadBlockOverNum(s, image)) {
            answer = FailSocket(s, false);
            break;
        }
        bool placed = true;
        for (u32 k = image.startBlock; k < image.startBlock + image.blockCount; ++k) {
            // The first image takes device blocks in order, the others the control list's.
            if (i == 0) {
                while (c < m_dev_blocks && Used(s, static_cast<u32>(c)))
                    ++c;
                if (c >= m_dev_blocks) {
                    placed = false;
                    break;
                }
                map[k] = static_cast<u32>(c);
            } else {
                while (c < size && Used(s, m_phyBlkIdx[c]))
                    ++c;
                if (c >= size) {
                    placed = false;
                    break;
                }
                map[k] = m_phyBlkIdx[c];
            }
            m_blockIndex[s][k] = static_cast<u32>(c);
            ++c;
        }
        if (!placed) {
            answer = FailSocket(s, true);
            break;
        }
        // Taken before the first image's cursor is turned into a list position below, because
        // FitsRegion compares it with a region end that counts from the image's start block.
        const u64 placed_end = c;
        RegionPages& r = regions[i];
        if (i == 0) {
            r.first = image.startBlock * P;
            if (!m_phyBlkIdx.empty() && image.blockCount != 0) {
                // Finds the list entry of the last block placed and continues behind it; a block
                // not in the list leaves the cursor as it was.
                const u32 last = map[image.startBlock + image.blockCount - 1];
                const auto at = std::find(m_phyBlkIdx.begin(), m_phyBlkIdx.end(), last);
                if (at != m_phyBlkIdx.end())
                    c = static_cast<u64>(at - m_phyBlkIdx.begin()) + 1;
            }
        } else {
            r.first = m_blockIndex[s][image.startBlock] * P;
        }
        r.last = static_cast<u32>(c * P - 1);
        r.end = image.reservedBlocks == 0 ? static_cast<u32>(c * P) : r.first + image.reservedBlocks * P;
        c = r.end / P;
        built = i + 1;
        // The bad blocks between the image's blocks count against its region, wherever the
        // blocks went: the next region starts at its end.
        if (image.blockCount != 0 && image.reservedBlocks != 0 &&
            (answer = FitsRegion(s, "Boot", static_cast<u32>(i), placed_end, r.end / P,
                                 map[image.startBlock + image.blockCount - 1])) != 1)
            break;
    }
    // Without a second boot image the layout starts behind the first.
    m_brlytStart[s] = regions.size() > 1 ? regions[1].first : regions[0].end;
    // After a failure this is the end of the last image whose region was worked out, or the first
    // region's entry when there was none.
    m_bootAreaEnd[s] = regions[built == 0 ? 0 : built - 1].end;
    return answer;
}

// Positions here are indexes into m_phyBlkIdx, starting where the boot area ends. Unlike the boot
// regions, a code region's `end` is its last page: from position 20 with 64 pages per block and 10
// reserved blocks, first is 1280, end 1919, and the next image starts at 30.
int BBMgr_MTK_JNV_V310::MakeCodeRemapTable(int s, std::span<u32> map)
{
    const u32 P = m_pages_per_blk;
    if (mImage.empty() || mImage[0].reservedBlocks == 0 || mImage[0].blockCount == 0)
        Error(kLineCbr, "Invalid mImage[0] blocks");
    const u32 E = m_bootAreaEnd[s] / P;
    m_cbrPrevBlock[s] = E - 1;
    m_cbrStartBlock[s] = E;
    m_cbrEndBlock[s] = E + mImage[0].reservedBlocks - 1;
    const u64 size = m_phyBlkIdx.size();
    auto free_at = [&](u64 pos) { return pos < size && !Used(s, m_phyBlkIdx[pos]); };
    u64 c = E;
    for (u32 i = 0; i < m_codeImageCnt; ++i) {
        const tImage& image = mImage[i];
        if (!BadBlockOverNum(s, image))
            return FailSocket(s, false);
        // The control block region keeps its positions; a bad one is replaced from behind it.
        u64 x = c + 2 * u64{m_normalCBRBlockCount};
        for (u32 k = image.startBlock; k < image.startBlock + image.blockCount; ++k) {
            if (i == 0) {
                if (free_at(c)) {
                    map[k] = m_phyBlkIdx[c];
                } else {
                    while (x < size && !free_at(x))
                        ++x;
                    // With the region at 20 and m_normalCBRBlockCount 2, replacements start at 24:
                    // a bad position 21 gets the block at 24, while m_blockIndex still records 21.
                    if (x >= size)
                        return FailSocket(s, true);
                    map[k] = m_phyBlkIdx[x++];
                }
            } else {
                while (c < size && !free_at(c))
                    ++c;
                if (c >= size)
                    return FailSocket(s, true);
                map[k] = m_phyBlkIdx[c];
            }
            m_blockIndex[s][k] = static_cast<u32>(c);
            ++c;
            // Rotated images: the first logical block holds the last block taken.
            if ((image.flags & kFlagRotated) && k > image.startBlock) {
                // Swapping after each block keeps this true at any length: blocks taken as 30, 31,
                // 32 end up as 32, 30, 31. The index is swapped too, so that it stays in step with
                // the map.
                std::swap(map[image.startBlock], map[k]);
                std::swap(m_blockIndex[s][image.startBlock], m_blockIndex[s][k]);
            }
        }
        RegionPages& r = m_codeRegion[s][i];
        if (i == 0) {
            r.first = m_cbrStartBlock[s] * P;
            // Moves the cursor behind the replacements, so they count against the region as well.
            c = x;
        } else {
            r.first = m_codeRegion[s][i - 1].end + 1;
        }
        const u64 placed_end = c;
        r.last = static_cast<u32>(c * P - 1);
        r.end = (image.reservedBlocks == 0 ? static_cast<u32>(c * P) : r.first + image.reservedBlocks * P) - 1;
        c = (u64{r.end} + 1) / P;
        if (image.blockCount != 0 && image.reservedBlocks != 0) {
            const int answer =
                FitsRegion(s, "Code", i, placed_end, c, map[image.startBlock + image.blockCount - 1]);
            if (answer != 1)
                return answer;
        }
    }
    return 1;
}

// `data_byte` counts main area bytes only, while `copy` holds whole pages with their spare. With
// 2048 + 128 byte pages, data byte 2050 lies at 2176 + 2 = 2178. The offset is rounded down to an
// even byte.
void BBMgr_MTK_JNV_V310::PatchRegionWord(std::vector<u8>& copy, u64 data_byte, u16 value, u32 region_start) const
{
    const u64 M = m_mainarea_sz_bytes;
    const u64 at = ((data_byte / M) * m_page_sz_bytes + data_byte % M) & ~u64{1};
    if (at + 2 > copy.size())
        ImError(strprintf("An FS region word at data byte %llu lies past the %zu bytes of the region from image "
                          "block %u",
                          static_cast<unsigned long long>(data_byte), copy.size(), region_start));
    if (m_dev_word_size == 1)
        store_le16(&copy[at], value);
    else if (m_dev_word_size == 2)
        store_be16(&copy[at], value); // one bus word, high byte first as the page buffers hold it
    else
        Error(kLineWidth, "Unsupported data width.\n");
}

// An entry holds the block above its low 8 bits and the slot in them. Reserve blocks are settled
// first, because the data blocks may only use entries that no replacement has consumed.
int BBMgr_MTK_JNV_V310::MakeFSRegion(int s, std::span<u32> map, const FsRegion& region, std::vector<u8>& copy)
{
    const RegionHeader& h = region.hdr;
    const std::vector<u32>& e = region.entries;
    const u32 a = region.start + h.leading;
    const u32 n = DataBlocks(h);
    const u32 r = a + n;
    std::vector<u64> next(h.slots, h.firstFree);
    // Read afresh on each run, so that words patched for an earlier set of bad blocks do not
    // remain.
    GetImageData(u64{a} * m_pages_per_blk * m_page_sz_bytes, copy, false, false);
    auto block_of = [](u32 entry) { return entry >> 8; };
    auto slot_of = [](u32 entry) { return entry & 0xFF; };

    bool changed = false;
    for (u32 j = 0; j < h.reserve; ++j) {
        if (j >= e.size())
            return FailSocket(s, true);
        const u32 slot = slot_of(e[j]);
        if (!Used(s, block_of(e[j]))) {
            map[r + j] = block_of(e[j]);
            continue;
        }
        u64 x = next[slot];
        while (x < e.size() && (slot_of(e[x]) != slot || Used(s, block_of(e[x]))))
            ++x;
        if (x >= e.size())
            return FailSocket(s, true);
        map[r + j] = block_of(e[x]);
        // The replacement is recorded as a row of the entry list: with 2 slots, entry 13 is row 6.
        // Word j of the data gets 6, and the slot's word in the last 16 data bytes gets 7, the row
        // to search next.
        const u16 row = static_cast<u16>(x / h.slots);
        if (h.dataBytes < 16)
            ImError(strprintf("The FS region header at image block %u gives %u data bytes, fewer than 16",
                              region.start, h.dataBytes));
        PatchRegionWord(copy, 2 * u64{j}, row, region.start);
        PatchRegionWord(copy, u64{h.dataBytes} - 16 + 2 * u64{slot}, static_cast<u16>(row + 1), region.start);
        next[slot] = x + 1;
        changed = true;
    }
    if (changed) {
        const u32 block_bytes = m_mainarea_sz_bytes * m_pages_per_blk;
        // Full blocks except the last, which gets the rest: 140000 data bytes in blocks of 131072
        // give 131072 and 8928.
        for (u32 l = 0; l < n; ++l)
            m_fsDataBytes[s][a + l] = l + 1 < n ? block_bytes : h.dataBytes - (n - 1) * block_bytes;
    }
    // Data blocks take the slot-0 blocks from the list's end down, above every replacement.
    u64 y = e.size();
    for (u32 l = 0; l < n; ++l) {
        // next[0] lies behind the last slot-0 replacement, so stopping there keeps an entry from
        // serving both as replacement and as data block.
        while (y > next[0] && (slot_of(e[y - 1]) != 0 || Used(s, block_of(e[y - 1]))))
            --y;
        if (y <= next[0])
            return FailSocket(s, true);
        map[a + l] = block_of(e[--y]);
    }
    return 1;
}

int BBMgr_MTK_JNV_V310::MakeFSRemapTable(int s, std::span<u32> map)
{
    dbgprintf("BBMgr_MTK_JNV_V310::MakeFSRemapTable() dut %d Start...\n", socket_number(s));
    for (std::size_t d = 0; d < m_fsRegions.size(); ++d)
        for (std::size_t k = 0; k < m_fsRegions[d].size(); ++k) {
            const int answer = MakeFSRegion(s, map, m_fsRegions[d][k], m_fsRegionData[s][d][k]);
            if (answer != 1)
                return answer;
        }
    return 1;
}
