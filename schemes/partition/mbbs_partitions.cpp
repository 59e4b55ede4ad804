/*
 * Reads a table of partition slots from the host's settings and builds one block map per socket in
 * two ways. In-place slots keep each good block at its own number and drop bad ones; skip slots go
 * through the shared MapSlots walk. ReadSlots fills the table the other steps use.
 * AllocateSocketMemory has to precede FlagSocket, which clears a socket's map and marks its bad
 * blocks before MapInPlace writes to it. FailDroppedData then looks through the finished map for
 * image data that was lost.
 */
#include "schemes/partition/mbbs_partitions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"

namespace partition {

namespace {
constexpr int kProgramList = 1;

// Whether image blocks a and b hold the same bytes in every page.
bool SameImageBlocks(FlashProgAPI& host, u32 a, u32 b, u32 pages, u32 page_bytes)
{
    for (u32 p = 0; p < pages; ++p)
        if (bbm::ImagePage(host, a, p, pages, page_bytes) != bbm::ImagePage(host, b, p, pages, page_bytes))
            return false;
    return true;
}
constexpr u32 kUnused = 0xFFFFFFFF;

constexpr u16 kLineTooSmall = 160;
constexpr u16 kLineOverlap = 166;
constexpr u16 kLineNoPartition = 170;
constexpr u16 kLineBound = 190;
constexpr u16 kLineEndPastDevice = 196;
constexpr u16 kLinePairs = 199;
constexpr u16 kLineNoMemory = 230;
constexpr u16 kLineAssertEnd = 402;
} // namespace

MbbsPartitions::MbbsPartitions(FlashProgAPI* host, const char* file)
    : m_file(file), m_bad_flag_p{HostBuffer<u8>(host), HostBuffer<u8>(host), HostBuffer<u8>(host), HostBuffer<u8>(host)},
      m_block_map_p{HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host)}
{
}

// A slot is in use only when the host has all three of its settings; one missing setting marks the
// whole slot unused. From slot 2 on, a used slot behind an unused one is refused as an overlap for
// any ordinary Start, because the sum for the unused slot is close to the top of the 32-bit range.
void MbbsPartitions::ReadSlots(FlashProgAPI& host, bool traced)
{
    for (u32 k = 0; k < kMbbsSlots; ++k) {
        const int n = static_cast<int>(k);
        u32 start = 0, length = 0, size = 0;
        const bool used = host.SFValueGet(strprintf("ALG_MBBS: Partition %d Start", n).c_str(), &start) &&
                          host.SFValueGet(strprintf("ALG_MBBS: Partition %d Length", n).c_str(), &length) &&
                          host.SFValueGet(strprintf("ALG_MBBS: Partition %d Size", n).c_str(), &size);
        if (used) {
            if (length > size)
                host.ExceptionThrow(553, kLineTooSmall, m_file, "Partition size too small for data.");
            // 32-bit as the layout is stored: an unused slot before counts 0xFFFFFFFE.
            if (k >= 2 && static_cast<u32>(m_part_start[k - 1] + m_part_size[k - 1]) > start)
                host.ExceptionThrow(553, kLineOverlap, m_file, "Partition overlap.");
            m_part_start[k] = start;
            m_part_length[k] = length;
            m_part_size[k] = size;
            // End is inclusive: Start 16 with Size 4 ends at 19, and with Size 0 at 15, so code
            // that needs a last block has to treat Size 0 separately.
            m_part_end[k] = start + size - 1;
        } else {
            m_part_start[k] = m_part_end[k] = m_part_length[k] = m_part_size[k] = kUnused;
        }
        if (traced)
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", n, m_part_start[k], m_part_length[k],
                      m_part_size[k]);
    }
    // Without a partition in use no image block has a device block: the job would erase the
    // devices and then program nothing.
    if (std::none_of(m_part_start.begin(), m_part_start.end(), [](u32 start) { return start != kUnused; }))
        host.ExceptionThrow(553, kLineNoPartition, m_file, "No partition is in use: no partition has its Start, Length and Size set.");
}

// The result is a valid slot index. The fallback goes through the same range check as a value from
// the host, so callers must pass one below kMbbsSlots.
u32 MbbsPartitions::ReadBound(FlashProgAPI& host, u32 index, u32 fallback)
{
    u32 bound = fallback;
    host.SFValueGet(strprintf("ALG_MBBS: BBS %d partition", static_cast<int>(index)).c_str(), &bound);
    host.SectorSelectCommit();
    // The groups are walked by slot index: a bound past the last slot would read past the slots.
    if (bound >= kMbbsSlots)
        host.ExceptionThrow(553, kLineBound, m_file, "BBS Partition index error.");
    return bound;
}

// MapInPlace depends on this check: it takes Start + Size as lying inside the device. A range with
// first above last holds no slots and passes.
void MbbsPartitions::CheckInPlace(FlashProgAPI& host, u32 dev_blocks, u32 first, u32 last, u32 unit) const
{
    for (u32 k = first; k <= last && k < kMbbsSlots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        // Summed in 64 bits, since a Start near the 32-bit limit would wrap to a small end and
        // pass.
        if (u64{m_part_start[k]} + m_part_size[k] > dev_blocks)
            host.ExceptionThrow(553, kLineEndPastDevice, m_file, "Partition End Address exceeds device size.");
        // An odd Size would leave a last unit of one block, which has no partner.
        if (unit == 2 && m_part_size[k] % 2 != 0) {
            // The event log names the setting beside the scheme's words.
            host.EventLogPost(strprintf("\"ALG_MBBS: Partition %u Size\" = %u: a partition of BBS 2 holds pairs of "
                                        "blocks.",
                                        k, m_part_size[k])
                                  .c_str());
            host.ExceptionThrow(553, kLinePairs, m_file, "BBS 2 must be aligned to 2.");
        }
    }
}

// Compares every slot below skip_first with every slot from it on. Both groups write to the same
// socket map, so on a shared block MapSkip would replace an in-place entry or the other way round.
// Slots within one group are not compared here.
void MbbsPartitions::CheckSkipApart(FlashProgAPI& host, u32 skip_first) const
{
    for (u32 k = 0; k < std::min(skip_first, kMbbsSlots); ++k) {
        if (!IsPartitionUsed(k) || m_part_size[k] == 0)
            continue;
        const u64 first = m_part_start[k], last = first + m_part_size[k] - 1;
        for (u32 j = skip_first; j < kMbbsSlots; ++j) {
            if (!IsPartitionUsed(j) || m_part_size[j] == 0)
                continue;
            const u64 other_first = m_part_start[j], other_last = other_first + m_part_size[j] - 1;
            // Two inclusive ranges are apart when one starts behind the other's end. 10 to 19 and
            // 15 to 24 pass neither test, and the log names the shared blocks 15 to 19.
            if (other_first > last || first > other_last)
                continue;
            host.EventLogPost(OverlapText(j, k, static_cast<u32>(std::max(first, other_first)),
                                          static_cast<u32>(std::min(last, other_last)))
                                  .c_str());
            host.ExceptionThrow(553, kLineOverlap, m_file, "Partition overlap.");
        }
    }
}

void MbbsPartitions::Deselect(FlashProgAPI& host, u32 dev_blocks)
{
    const SlotTable table{m_part_start, m_part_end, m_part_length, m_part_size};
    // The pass of each slot takes out the blocks below it down to the previous slot's data: with
    // a slot below the one before it, those blocks hold data of its own.
    TrimProgramList(host, dev_blocks, table, m_part_gap, true, false, [this](u32 b) { return HoldsData(b); });
}

void MbbsPartitions::AllocateSocketMemory(FlashProgAPI& host, u32 dev_blocks)
{
    // Buffers that already exist are kept, so repeated calls allocate only what is missing.
    // Release gives them back.
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_block_map_p[s] && !m_block_map_p[s].allocate(dev_blocks, kNoBlock))
            host.ExceptionThrow(553, kLineNoMemory, m_file, kMbbsNoMemory);
        if (!m_bad_flag_p[s] && !m_bad_flag_p[s].allocate(dev_blocks, 0))
            host.ExceptionThrow(553, kLineNoMemory, m_file, kMbbsNoMemory);
    }
}

void MbbsPartitions::Release()
{
    for (std::size_t s = 0; s < 4; ++s) {
        m_block_map_p[s].reset();
        m_bad_flag_p[s].reset();
    }
}

// Starts the socket afresh: the map goes back to kNoBlock because MapInPlace writes only good
// blocks, and an entry from an earlier device would otherwise survive on a block that is now bad.
// Listed blocks past the flag array are ignored.
void MbbsPartitions::FlagSocket(int s, std::span<const bbm::BadBlkTable> list)
{
    const auto i = static_cast<std::size_t>(s);
    m_block_map_p[i].fill(kNoBlock);
    m_bad_flag_p[i].fill(0);
    for (const bbm::BadBlkTable& e : list)
        if (e.dwBadBlock < m_bad_flag_p[i].size())
            m_bad_flag_p[i][e.dwBadBlock] = 1;
}

bool MbbsPartitions::Flagged(int s, u32 block) const
{
    const HostBuffer<u8>& flags = m_bad_flag_p[static_cast<std::size_t>(s)];
    // A block outside the flag array counts as bad, so without allocated flags no block can be
    // mapped in place.
    return block >= flags.size() || flags[block] != 0;
}

// The log line carries the converted socket number, while the failure report takes a mask with the
// bit of the scheme's own index: s = 2 gives mask 4.
void MbbsPartitions::FailSlot(FlashProgAPI& host, int s, u32 k) const
{
    const auto socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1));
    host.EventLogPost(strprintf(kShortageSkt, static_cast<int>(k), socket).c_str());
    host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

// Divides each slot into chunks and each chunk into units. A unit with a bad block is dropped
// whole, and every chunk needs at least one good unit. With Start 8, Size 8, unit 2, chunk 4 and
// blocks 9 and 12 bad, the pairs 10-11 and 14-15 are mapped and the slot passes; were 14 bad too,
// chunk 12 to 15 would have no good pair and the socket fails. The unit must be at least 1, or the
// inner loop would not advance.
bool MbbsPartitions::MapInPlace(FlashProgAPI& host, int s, u32 first, u32 last, InPlaceRule rule)
{
    for (u32 k = first; k <= last && k < kMbbsSlots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        // A Size of 0 leaves the slot without blocks (its End lies below its Start).
        if (m_part_size[k] == 0) {
            // The chunk loop below would make no pass over such a slot and so let it through.
            FailSlot(host, s, k);
            return false;
        }
        const u64 start = m_part_start[k];
        const u64 end = start + m_part_size[k]; // exclusive; inside the device (CheckInPlace)
        // A chunk of 0 stands for the whole partition, so one good unit anywhere in the slot is
        // enough.
        const u64 chunk = rule.chunk == 0 ? end - start : rule.chunk;
        for (u64 c = start; c < end; c += chunk) {
            bool mapped = false;
            const u64 chunk_end = std::min(end, c + chunk);
            for (u64 u = c; u < chunk_end; u += rule.unit) {
                const u64 unit_end = std::min(chunk_end, u + rule.unit);
                bool good = true;
                for (u64 b = u; b < unit_end; ++b)
                    good = good && !Flagged(s, static_cast<u32>(b));
                if (!good)
                    continue;
                // All good units are mapped, not just the first, so each surviving copy in a chunk
                // gets written.
                for (u64 b = u; b < unit_end; ++b)
                    SetMap(s, static_cast<u32>(b), static_cast<u32>(b));
                mapped = true;
            }
            if (!mapped) {
                FailSlot(host, s, k);
                // Slots and chunks mapped before the failure keep their entries; the map is not
                // rolled back.
                return false;
            }
        }
    }
    return true;
}

void MbbsPartitions::MapSkip(FlashProgAPI& host, int s, u32 first, std::span<const bbm::BadBlkTable> list)
{
    if (first >= kMbbsSlots)
        return;
    // The core's walk over the slots from `first` on (the others masked as unused) into a map
    // of its own; the walked blocks are then taken over, leaving the in-place groups' entries.
    std::array<u32, kMbbsSlots> start = m_part_start;
    // Masks only the local copy of the starts; the members still describe every slot for later
    // calls.
    std::fill_n(start.begin(), first, kUnused);
    const SlotTable table{start, m_part_end, m_part_length, m_part_size};
    const HostBuffer<u32>& own = m_block_map_p[static_cast<std::size_t>(s)];
    std::vector<u32> walked(own.size(), kNoBlock);
    std::array<u32, kMbbsSlots> counts{};
    const MapRules rules{
        .shortage = kShortageSkt,
        .assert_end_line = kLineAssertEnd,
    };
    MapSlots(host, m_file, rules, table, kMbbsSlots, s, list, walked, counts);
    // Only the ranges of the walked slots are copied. Blocks the walk found no place for are taken
    // over as kNoBlock.
    for (u32 k = first; k < kMbbsSlots; ++k)
        if (start[k] != kUnused)
            for (u32 l = start[k]; l <= m_part_end[k] && l < walked.size(); ++l)
                own[l] = walked[l];
}

// Runs on a finished map and fails the socket at the first selected image block that holds data
// but has no device block. Where the rule allows copies, a block with an identical one still
// mapped in its chunk is only logged.
void MbbsPartitions::FailDroppedData(FlashProgAPI& host, int s, u32 first, u32 last, InPlaceRule rule, u32 pages,
                                     u32 page_bytes) const
{
    const auto socket = static_cast<u16>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1));
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || host.SocketStateGet(socket) != SKT_STATE_ACTIVE)
        return;
    for (u32 k = first; k <= last && k < kMbbsSlots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        const u64 start = m_part_start[k], end = start + m_part_size[k];
        for (u64 b = start; b < end; ++b) {
            const auto block = static_cast<u32>(b);
            // The tests run from cheap to costly: the image is examined only for blocks that are
            // unmapped and selected.
            if (At(s, block) != kNoBlock || host.SectorSelectGet(kProgramList, block) == 0 ||
                !bbm::ImageBlockHoldsData(host, block, pages, page_bytes))
                continue;
            if (rule.copies && LeaveOutCopy(host, s, k, block, rule, pages, page_bytes))
                continue;
            // The bad block of the unit that holds this block (its unit counted from Start).
            const u64 unit = start + (b - start) / rule.unit * rule.unit;
            // The block may be good itself and dropped because of its partner. With Start 9 and
            // unit 2, block 12 belongs to the unit 11 to 12, so a bad 11 is the one named. If no
            // flag is found, the block itself is named.
            u64 bad = b;
            for (u64 u = unit; u < std::min(end, unit + rule.unit); ++u)
                if (Flagged(s, static_cast<u32>(u))) {
                    bad = u;
                    break;
                }
            host.EventLogPost(strprintf(kDroppedDataSkt, static_cast<int>(block), static_cast<int>(k),
                                        static_cast<int>(bad), static_cast<int>(socket))
                                  .c_str());
            host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            return;
        }
    }
}

// Looks through the block's chunk for mapped blocks with the same image content. Returns true,
// after logging where they are, when at least one is left; false tells the caller that the data is
// lost in this socket.
bool MbbsPartitions::LeaveOutCopy(FlashProgAPI& host, int s, u32 k, u32 block, InPlaceRule rule, u32 pages,
                                  u32 page_bytes) const
{
    const u64 start = m_part_start[k], end = start + m_part_size[k];
    const u64 chunk = rule.chunk == 0 ? end - start : rule.chunk;
    // Rounds down to the chunk's first block, counted from Start: with Start 8 and chunk 4, block
    // 14 gives 8 + 6 / 4 * 4 = 12.
    const u64 first = start + (block - start) / chunk * chunk;
    std::string left;
    u32 copies = 0;
    for (u64 b = first; b < std::min(end, first + chunk); ++b) {
        const auto other = static_cast<u32>(b);
        // Comparing the images reads pages from both blocks, so it comes after the two tests that
        // need no image access.
        if (other == block || At(s, other) == kNoBlock || !SameImageBlocks(host, block, other, pages, page_bytes))
            continue;
        left += (copies++ == 0 ? "" : ", ") + std::to_string(other);
    }
    if (copies == 0)
        return false;
    const auto socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1));
    host.EventLogPost(strprintf("Image block %d of partition %d is a copy left out on SKT %d, where its block is bad: "
                                "the copies left are in block%s %s \n",
                                static_cast<int>(block), static_cast<int>(k), socket, copies == 1 ? "" : "s",
                                left.c_str())
                          .c_str());
    return true;
}

bool MbbsPartitions::Covers(u32 block) const
{
    // Start is tested first so that the subtraction cannot wrap; comparing with Start + Size
    // instead could overflow for a Start near the 32-bit limit.
    for (u32 k = 0; k < kMbbsSlots; ++k)
        if (IsPartitionUsed(k) && m_part_start[k] <= block && block - m_part_start[k] < m_part_size[k])
            return true;
    return false;
}

// Measures against Length where Covers uses Size: with Start 100, Length 10 and Size 16, block 112
// is covered but holds no data. Deselect hands this test to TrimProgramList.
bool MbbsPartitions::HoldsData(u32 block) const
{
    for (u32 k = 0; k < kMbbsSlots; ++k)
        if (IsPartitionUsed(k) && m_part_start[k] <= block && block - m_part_start[k] < m_part_length[k])
            return true;
    return false;
}

// A block past the map, or any block while the map is not allocated, reads as kNoBlock, so callers
// need no range check of their own.
u32 MbbsPartitions::At(int s, u32 logical) const
{
    const HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    return logical < map.size() ? map[logical] : kNoBlock;
}

void MbbsPartitions::Translate(u32 logical, u32 physical[4]) const
{
    for (int s = 0; s < 4; ++s)
        physical[s] = At(s, logical);
}

void MbbsPartitions::SetMap(int s, u32 logical, u32 physical)
{
    // The const applies to the buffer object only; its elements can still be written through it.
    const HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    if (logical < map.size())
        map[logical] = physical;
}

// Expects mode and the four pointers to be set already. One unmapped socket is enough to switch to
// per-socket data, and only that socket's pointer is cleared; with the block mapped everywhere
// nothing changes.
void MbbsPartitions::WithholdUnmapped(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const
{
    for (int s = 0; s < 4; ++s) {
        if (At(s, block) == kNoBlock) {
            mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }
}

} // namespace partition
