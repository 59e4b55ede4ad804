#include "schemes/partition/slot_partition.h"

#include <algorithm>
#include <utility>

#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace partition {

namespace {
// Source lines of the core's errors, the same in every unit of the family.
constexpr int kProgramList = 1;

constexpr u16 kLineMissingKey = 205;
constexpr u16 kLineEndPastDevice = 212;
constexpr u16 kLineGap = 233;
constexpr u16 kLineOverlap = 236;
constexpr u16 kLineLengthInvalid = 241;
constexpr u16 kLineStartPastDevice = 243;
constexpr u16 kLineStartAboveEnd = 245;
constexpr u16 kLineNoPartition = 247;
constexpr u16 kLineNoMemory = 275;
constexpr u16 kLinePageSize = 298;
constexpr u16 kLineOffsetRange = 318;
constexpr u16 kLineWidth = 341;
constexpr u16 kLineAssertStart = 403;

// The descriptor's codes for the words that carry the mark.
constexpr u16 kCode8Bit = skip::kMarkLowByteAnd;
constexpr u16 kCode16Bit = skip::kMarkWordAnd;
constexpr u16 kCode16BitHigh = skip::kMarkLowByteAnd; // mask 0xFF00
constexpr u16 kCode16BitLow = skip::kMarkHighByteAnd; // mask 0x00FF
// The second mark word of small pages (512-byte pages on an 8-bit bus, 256-word pages on a
// 16-bit bus).
constexpr u32 kSmallPageMarkEntry = 5;
} // namespace

std::string EndPastDeviceText(u32 number, const std::string& end)
{
    return strprintf("Partition %u End %s lies past the device.", number, end.c_str());
}

void PostEndPastDevice(FlashProgAPI& host, u32 number, const std::string& end)
{
    host.EventLogPost(EndPastDeviceText(number, end).c_str());
}

std::string DescendingText(u32 number, const std::string& start, u32 previous, const std::string& previous_start)
{
    return strprintf("Partition %u Start %s lies below partition %u Start %s: partitions must ascend.", number,
                     start.c_str(), previous, previous_start.c_str());
}

std::string OverlapText(u32 number, u32 other, u32 first, u32 last)
{
    return strprintf("Partition %u overlaps partition %u: blocks %u to %u lie in both.", number, other, first, last);
}

std::optional<SharedBlocks> FindSharedBlocks(std::span<const u32> start, std::span<const u32> end,
                                             const std::function<bool(u32)>& used)
{
    const auto count = static_cast<u32>(std::min(start.size(), end.size()));
    for (u32 j = 0; j < count; ++j) {
        if (!used(j))
            continue;
        for (u32 k = 0; k < j; ++k) {
            if (!used(k))
                continue;
            const u32 first = std::max(start[j], start[k]);
            const u32 last = std::min(end[j], end[k]);
            if (first <= last)
                return SharedBlocks{j, k, first, last};
        }
    }
    return std::nullopt;
}

std::string StartInsideText(u32 number, u32 start, u32 other, u32 first, u32 last)
{
    return strprintf("Partition %u Start %u lies within blocks %u to %u of partition %u.", number, start, first, last,
                     other);
}

std::string StartAboveEndText(u32 number, u32 start, u32 end)
{
    return strprintf("Partition %u Start %u lies above its End %u.", number, start, end);
}

std::string StartNotPastPreviousEndText(u32 number, u32 start, u32 previous, u32 previous_end)
{
    return strprintf("Partition %u Start %u lies at or below partition %u End %u.", number, start, previous,
                     previous_end);
}

std::string LengthPastEndText(u32 number, u32 start, u32 end, u32 length, u64 room)
{
    return strprintf("Partition %u Length %u exceeds the %llu blocks from its Start %u to its End %u.", number, length,
                     static_cast<unsigned long long>(room), start, end);
}

std::string LengthPastDeviceText(u32 number, u32 start, u32 length, u32 dev_blocks)
{
    return strprintf("Partition %u Length %u from its Start %u reaches past the device's %u blocks.", number, length,
                     start, dev_blocks);
}

void RequireMemory(bool obtained, FlashProgAPI& host, const char* file, const char* text)
{
    if (!obtained)
        host.ExceptionThrow(553, kLineNoMemory, file, text);
}

void RequirePageInRange(BadBlockMgr& scheme, u32 block, u32 page, u16 line, const char* file)
{
    if (block >= scheme.NumBlocksProgGet() || page >= scheme.m_pages_per_blk)
        scheme.m_prog_api_p->ExceptionThrow(40, line, file, nullptr);
}

SlotPartitions::SlotPartitions(const SlotVariant& variant, FlashProgAPI* host)
    : m_PartStart(variant.slots), m_PartEnd(variant.slots), m_PartLength(variant.slots), m_PartSize(variant.slots),
      m_PartAttr(variant.slots, kNoBlock), m_dwPad(variant.slots), m_variant(variant), m_BBMarkDesc_p(host),
      m_dwBlockMap{HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host)},
      m_HostBadCnt{HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host)}
{
    for (auto& counts : m_PartBadCnt)
        counts.assign(variant.slots, 0);
}

SlotPartitions::~SlotPartitions()
{
    // Each socket's map and counter table, then the descriptor.
    for (std::size_t s = 0; s < 4; ++s) {
        m_dwBlockMap[s].reset();
        m_HostBadCnt[s].reset();
    }
    m_BBMarkDesc_p.reset();
}

void SlotPartitions::Refuse(FlashProgAPI* host, u16 line, const char* message) const
{
    if (host)
        host->ExceptionThrow(553, line, m_variant.file, message);
    ExcErrorMsg(553, line, m_variant.file, message);
}

void SlotPartitions::Refuse(FlashProgAPI* host, u16 line, const char* message, const std::string& cause) const
{
    if (host)
        host->EventLogPost(cause.c_str());
    Refuse(host, line, message);
}

void SlotPartitions::ReadSlots(BadBlockMgr& scheme, const std::function<void(u32)>& slot_read)
{
    const u32 d = scheme.m_dev_blocks;
    const SlotLines lines = m_variant.lines ? *m_variant.lines
                                            : SlotLines{
                                                  .start_key = kLineMissingKey,
                                                  .end_key = kLineMissingKey,
                                                  .length_key = kLineMissingKey,
                                                  .attribute_key = kLineMissingKey,
                                                  .end_past_device = kLineEndPastDevice,
                                                  .width = kLineWidth,
                                                  .assert_end = kAssertEndLine,
                                                  .assert_start = kLineAssertStart,
                                              };
    std::fill(m_PartAttr.begin(), m_PartAttr.end(), kNoBlock);
    for (u32 k = 0; k < m_variant.slots; ++k) {
        const u32 n = k + 1;
        scheme.SFValueGetPrivate(strprintf(m_variant.start_key, n).c_str(), &m_PartStart[k], lines.start_key,
                                 m_variant.file);
        scheme.SFValueGetPrivate(strprintf(m_variant.end_key, n).c_str(), &m_PartEnd[k], lines.end_key,
                                 m_variant.file);
        scheme.SFValueGetPrivate(strprintf(m_variant.length_key, n).c_str(), &m_PartLength[k], lines.length_key,
                                 m_variant.file);
        if (m_variant.attribute_key)
            scheme.SFValueGetPrivate(strprintf(m_variant.attribute_key, n).c_str(), &m_PartAttr[k], lines.attribute_key,
                                     m_variant.file);
        m_PartSize[k] = m_PartEnd[k] - m_PartStart[k] + 1;
        const u32 end = m_PartEnd[k];
        const bool refused = m_variant.end_check == EndCheck::PastDevice ? end > d : end >= d;
        if (end != kNoBlock && refused) {
            if (scheme.m_prog_api_p)
                PostEndPastDevice(*scheme.m_prog_api_p, n, std::to_string(end));
            Refuse(scheme.m_prog_api_p, lines.end_past_device, m_variant.end_past_device);
        }
        if (slot_read)
            slot_read(k);
    }
    // Without a partition in use no image block has a device block: the job would erase the
    // devices and then program nothing, or stop at the first image block that holds data.
    if (std::none_of(m_PartStart.begin(), m_PartStart.end(), [](u32 start) { return start != kUnusedSlot; }))
        Refuse(scheme.m_prog_api_p, kLineNoPartition,
               "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    if (m_variant.layout_checked) {
        CheckLayout(scheme.m_prog_api_p, d);
        CheckRanges(scheme.m_prog_api_p, kLineLengthInvalid);
        CheckEndsOnDevice(scheme.m_prog_api_p, d);
    }
}

// A slot in use is walked from Start to End in every socket: an End at the device's block count,
// or 0xFFFFFFFF, would stop every power-up at the walk's assertion.
void SlotPartitions::CheckEndsOnDevice(FlashProgAPI* host, u32 dev_blocks) const
{
    for (u32 k = 0; k < m_variant.slots; ++k)
        if (IsPartitionUsed(k) && m_PartEnd[k] >= dev_blocks)
            Refuse(host, m_variant.lines ? m_variant.lines->end_past_device : kLineEndPastDevice,
                   EndPastDeviceText(k + 1, std::to_string(m_PartEnd[k])).c_str());
}

// The walk takes out the blocks between E(k - 1) and Start(k), and the device's tail behind the
// last used slot's data, by counting down from the range's top. A used slot behind an unused
// one, data that reaches into the next slot's, or data behind the device's end would make
// those counts wrap in 32 bits and call the host some 4e9 times: such layouts are refused.
void SlotPartitions::CheckLayout(FlashProgAPI* host, u32 dev_blocks) const
{
    for (u32 k = 0; k < m_variant.slots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        if (k > 0 && !IsPartitionUsed(k - 1))
            Refuse(host, kLineGap, strprintf("Partition %u is used behind an unused partition.", k + 1).c_str());
        if (m_PartStart[k] >= dev_blocks)
            Refuse(host, kLineStartPastDevice, "Partition Start Address exceeds device size.");
        if (k > 0 && m_PartStart[k] < m_PartStart[k - 1])
            Refuse(host, kLineOverlap,
                   DescendingText(k + 1, std::to_string(m_PartStart[k]), k, std::to_string(m_PartStart[k - 1]))
                       .c_str());
        if (k > 0 && m_PartStart[k] < u64{m_PartStart[k - 1]} + m_PartLength[k - 1])
            Refuse(host, kLineOverlap, "Partition overlap.",
                   StartInsideText(k + 1, m_PartStart[k], k, m_PartStart[k - 1],
                                   static_cast<u32>(u64{m_PartStart[k - 1]} + m_PartLength[k - 1] - 1)));
        if (u64{m_PartStart[k]} + m_PartLength[k] > dev_blocks)
            Refuse(host, kLineLengthInvalid, "Partition Length is invalid value.",
                   LengthPastDeviceText(k + 1, m_PartStart[k], m_PartLength[k], dev_blocks));
    }
}

// A slot's data blocks take its good blocks from Start on, in every socket the same walk over
// its own bad blocks. Data larger than [Start, End] would run into the next partition's blocks,
// or past the device, and two slots whose [Start, End] share blocks would lay image blocks of
// both on one device block wherever the first holds bad blocks: neither depends on a socket,
// so both are refused before any device is touched.
void SlotPartitions::CheckRanges(FlashProgAPI* host, u16 length_line) const
{
    struct Range {
        u32 start, end, number;
        bool operator<(const Range& o) const { return start < o.start || (start == o.start && number < o.number); }
    };
    std::vector<Range> ranges; // [Start, End] of the used slots with an End
    for (u32 k = 0; k < m_variant.slots; ++k) {
        if (!IsPartitionUsed(k) || m_PartEnd[k] == kNoBlock)
            continue; // an End of 0xFFFFFFFF is refused by the End check
        if (m_PartStart[k] > m_PartEnd[k])
            Refuse(host, kLineStartAboveEnd, "Partition Start address exceeds end address.",
                   StartAboveEndText(k + 1, m_PartStart[k], m_PartEnd[k]));
        if (u64{m_PartStart[k]} + m_PartLength[k] > u64{m_PartEnd[k]} + 1)
            Refuse(host, length_line, "Partition Length is invalid value.",
                   LengthPastEndText(k + 1, m_PartStart[k], m_PartEnd[k], m_PartLength[k],
                                     u64{m_PartEnd[k]} + 1 - m_PartStart[k]));
        ranges.push_back({m_PartStart[k], m_PartEnd[k], k + 1});
    }
    std::sort(ranges.begin(), ranges.end());
    const Range* reach = nullptr; // the range with the highest End so far
    for (const Range& r : ranges) {
        if (reach && r.start <= reach->end)
            Refuse(host, kLineOverlap, "Partition overlap.",
                   OverlapText(std::max(r.number, reach->number), std::min(r.number, reach->number), r.start,
                               std::min(r.end, reach->end)));
        if (!reach || r.end > reach->end)
            reach = &r;
    }
}

void TrimProgramList(FlashProgAPI& host, u32 dev_blocks, const SlotTable& slots, std::span<u32> gap, bool commit,
                     bool traced, const std::function<bool(u32)>& keep)
{
    const auto trace_gap = [&](u32 k) {
        if (traced)
            dbgprintf("m_dwPad[%d]=%x\n", static_cast<int>(k), gap[k]);
    };
    const auto used = [&slots](u32 k) { return slots.start[k] != kUnusedSlot; };
    const auto data_end = [&slots](u32 k) { return u64{slots.start[k]} + slots.length[k]; };
    // Takes the device's blocks of [lo, top) out of list 1, from the highest down; answers how
    // many.
    const auto take_out = [&host, &keep, dev_blocks](u64 lo, u64 top) {
        u32 n = 0;
        for (u64 b = std::min<u64>(top, dev_blocks); b > lo;) {
            const auto block = static_cast<u32>(--b);
            if (keep && keep(block))
                continue;
            host.SectorSelectSet(kProgramList, block, false);
            ++n;
        }
        return n;
    };
    const auto count = static_cast<u32>(slots.start.size());
    for (u32 k = count; k-- > 0;) {
        gap[k] = 0;
        if (!used(k)) {
            if (k > 0 && used(k - 1)) {
                gap[k] = take_out(data_end(k - 1), dev_blocks);
                trace_gap(k);
            }
        } else {
            if (k == count - 1)
                take_out(data_end(k), dev_blocks);
            else if (traced)
                dbgputs("PassCCCCC\n");
            gap[k] = take_out(k > 0 ? data_end(k - 1) : 0, slots.start[k]);
            if (k == 0)
                trace_gap(k);
        }
        if (commit)
            host.SectorSelectCommit();
    }
}

void SlotPartitions::Deselect(FlashProgAPI& host, u32 dev_blocks)
{
    TrimProgramList(host, dev_blocks, Table(), m_dwPad, m_variant.commits, m_variant.traced_bounded);
}

void SlotPartitions::SelectDataBlocks(FlashProgAPI& host, u32 dev_blocks, u16 start_line, u16 length_line,
                                      std::span<const u32> always, bool commit) const
{
    for (u32 b = 0; b < dev_blocks; ++b)
        host.SectorSelectSet(kProgramList, b, false);
    for (u32 b : always)
        host.SectorSelectSet(kProgramList, b, true);
    for (u32 k = 0; k < m_variant.slots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        const u32 start = m_PartStart[k];
        const u32 data_end = DataEnd(k); // 32-bit, as the checks read it
        if (static_cast<s32>(start) < 0 || start > dev_blocks)
            host.ExceptionThrow(553, start_line, m_variant.file, "Partition Start Address is invalid value.");
        if (static_cast<s32>(data_end) < 0 || data_end > dev_blocks)
            Refuse(&host, length_line, "Partition Length is invalid value.",
                   LengthPastDeviceText(k + 1, start, m_PartLength[k], dev_blocks));
        for (u32 b = start; b < data_end; ++b)
            host.SectorSelectSet(kProgramList, b, true);
    }
    // The list selects data within the device; the maps lay it within each slot's range.
    CheckRanges(&host, length_line);
    if (commit)
        host.SectorSelectCommit();
}

void SlotPartitions::AllocateMaps(FlashProgAPI& host, u32 dev_blocks, const std::function<void(int)>& socket_memory)
{
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            RequireMemory(m_dwBlockMap[s].allocate(dev_blocks, kNoBlock), host, m_variant.file, m_variant.no_memory);
        if (m_variant.host_counters && !m_HostBadCnt[s])
            RequireMemory(m_HostBadCnt[s].allocate(std::max(dev_blocks, m_variant.slots)), host, m_variant.file,
                          m_variant.no_memory);
        if (socket_memory)
            socket_memory(static_cast<int>(s));
    }
}

std::span<const u32> SlotPartitions::BadCounts(int s) const
{
    const auto socket = static_cast<std::size_t>(s);
    if (m_HostBadCnt[socket])
        return m_HostBadCnt[socket].span().first(m_variant.slots);
    return m_PartBadCnt[socket];
}

void SlotPartitions::CheckPageSize(const BadBlockMgr& scheme) const
{
    const std::span<const u32> sizes = m_variant.main_sizes;
    if (sizes.empty())
        return;
    const u64 main = u64{scheme.m_dev_word_size} * scheme.m_page_size;
    if (std::find(sizes.begin(), sizes.end(), main) == sizes.end())
        Refuse(scheme.m_prog_api_p, kLinePageSize, "Page Size is not supported");
}

u32 SlotPartitions::DescriptorEntries(const BadBlockMgr& scheme) const
{
    if (m_variant.descriptor == DescriptorLength::SpareBytes)
        return scheme.m_dev_word_size * scheme.m_spare_words;
    if (m_variant.descriptor == DescriptorLength::Entries64)
        return 64;
    switch (scheme.m_dev_word_size * scheme.m_page_size) {
    case 512:
        return 16;
    case 2048:
        return 64;
    default: // 4096; the page-size check refuses any other size
        return 224;
    }
}

void SlotPartitions::BuildDescriptor(BadBlockMgr& scheme)
{
    if (!HasDescriptor() || m_BBMarkDesc_p)
        return;
    if (m_variant.descriptor == DescriptorLength::Fixed) {
        BuildFixedDescriptor(scheme);
        return;
    }
    const u32 n = DescriptorEntries(scheme);
    if (n != 0)
        BuildSettingsDescriptor(scheme, m_BBMarkDesc_p, n, m_variant.file,
                                m_variant.lines ? m_variant.lines->width : 0);
    // Without memory there is no descriptor: the scan keeps its own mark reading.
}

bool BuildSettingsDescriptor(BadBlockMgr& scheme, skip::MarkDescriptor& list, u32 n, const char* file, u16 width_line)
{
    FlashProgAPI& host = *scheme.m_prog_api_p;
    const skip::MarkRun end[] = {{n - 1, 1, skip::kMarkEnd}};
    if (!skip::BuildMarkDescriptor(list, n, end))
        return false;

    u32 valid = 0, offset = 0, masks = 0;
    host.SFValueGet("Special BB Mark Valid", &valid);
    host.SFValueGet("Bad Block Marker Offset", &offset);
    host.SFValueGet("Bad Block Mark Masks", &masks);

    u16 code = 0;
    u32 small_page = 0;
    if (scheme.m_dev_word_size == 1) {
        code = kCode8Bit;
        small_page = 512;
    } else if (scheme.m_dev_word_size == 2) {
        code = kCode16Bit;
        if (valid != 0 && masks == 1)
            code = kCode16BitHigh;
        else if (valid != 0 && masks == 2)
            code = kCode16BitLow;
        small_page = 256;
    } else {
        list.reset();
        host.ExceptionThrow(553, width_line != 0 ? width_line : kLineWidth, file,
                            "device data width specified niether 16 nor 8!?");
    }
    // The offset names an entry before the end code: at or past it the mark would replace the
    // end code or land outside the list.
    if (valid != 0 && offset >= n - 1) {
        list.reset();
        host.EventLogPost(skip::MarkerOffsetRangeLine(offset, n - 1).c_str());
        host.ExceptionThrow(553, kLineOffsetRange, file, skip::kMarkerOffsetOverRange);
    }
    std::vector<skip::MarkRun> marks = {{0, 1, code}};
    if (scheme.m_page_size == small_page)
        marks.push_back({kSmallPageMarkEntry, 1, code});
    if (valid != 0)
        marks.push_back({offset, 1, code});
    skip::PlaceMarkRuns(list, marks);
    return true;
}

void SlotPartitions::BuildFixedDescriptor(BadBlockMgr& scheme)
{
    const FixedMarks& fixed = *m_variant.fixed;
    const u32 width = scheme.m_dev_word_size;
    const FixedMarkList& list = width == 2 ? fixed.bus16 : fixed.bus8;
    if (!skip::BuildMarkDescriptor(m_BBMarkDesc_p, list.allocated, {}))
        return; // no descriptor: the scan keeps its own mark reading
    if (width != 1 && width != 2) {
        m_BBMarkDesc_p.reset();
        Refuse(scheme.m_prog_api_p, kLineWidth, "device data width specified niether 16 nor 8!?");
    }
    std::vector<skip::MarkRun> runs;
    for (u32 entry : list.marks)
        runs.push_back({entry, 1, width == 1 ? kCode8Bit : kCode16Bit});
    runs.push_back({list.entries - 1, 1, skip::kMarkEnd});
    skip::PlaceMarkRuns(m_BBMarkDesc_p, runs);
}

namespace {
// The walk of a slot whose blocks carry attributes: a cursor from Start on, a SKIP block on the
// cursor's next good block (a run of bad blocks passed as a whole), any other block on its own
// number, kNoBlock for an IGNORE block whose cursor block is listed; the cursor moves on by one
// block after each logical block. Start and End lie below the device's end (asserted before).
void WalkWithAttributes(std::span<const u32> attr, u32 start, u32 end, std::span<const bbm::BadBlkTable> list,
                        std::span<u32> map)
{
    std::size_t p = 0;
    u32 m = start;
    for (u32 l = start; l <= end && l < map.size(); ++l, ++m) {
        while (p < list.size() && list[p].dwBadBlock < start)
            ++p;
        const u32 a = l < attr.size() ? attr[l] : kAttrSkip;
        bool none = false;
        if (p < list.size() && list[p].dwBadBlock == m) {
            if (a == kAttrSkip) {
                while (p < list.size() && list[p].dwBadBlock == m) {
                    ++m;
                    ++p;
                }
            } else {
                while (p < list.size() && list[p].dwBadBlock == m)
                    ++p;
                none = a == kAttrIgnore;
            }
        }
        map[l] = a == kAttrSkip ? m : (none ? kNoBlock : l);
    }
}
} // namespace

void MapSlots(FlashProgAPI& host, const char* file, const MapRules& rules, const SlotTable& table, u32 slots, int s,
              std::span<const bbm::BadBlkTable> list, std::span<u32> map, std::span<u32> bad_cnt,
              const WalkTrace& trace, const std::function<void(u32)>& slot_mapped)
{
    const auto dev_blocks = static_cast<u32>(map.size());
    for (u32 b = 0; b < dev_blocks; ++b)
        map[b] = rules.identity ? b : kNoBlock;
    std::fill_n(bad_cnt.begin(), slots, 0u);
    u32 last_used = 0;
    for (u32 k = 0; k < slots; ++k)
        if (table.start[k] != kUnusedSlot)
            last_used = k;
    const auto socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1));

    for (u32 k = 0; k < slots; ++k) {
        const u32 start = table.start[k], end = table.end[k];
        if (start == kUnusedSlot)
            continue;
        bad_cnt[k] = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](const bbm::BadBlkTable& e) {
            return start <= e.dwBadBlock && e.dwBadBlock <= end;
        }));
        const bool any_good = k < rules.any_good_below;
        const bool shortage = any_good ? bad_cnt[k] >= table.size[k] : bad_cnt[k] > table.size[k] - table.length[k];
        const bool exempt = (rules.last_exempt && !any_good && k == last_used) || start >= rules.exempt_from;
        if (shortage && !exempt) {
            host.EventLogPost(
                strprintf(any_good ? rules.any_good_shortage : rules.shortage, static_cast<int>(k), socket).c_str());
            host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), rules.shortage_address, 1);
        }
        if (k == 0 && rules.first_slot_excess && bad_cnt[k] > 1) {
            host.EventLogPost(
                strprintf(rules.first_slot_excess, static_cast<int>(k), socket, static_cast<int>(bad_cnt[k])).c_str());
            host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        }
        if (end >= dev_blocks)
            ExcErrorMsg(32, rules.assert_end_line, file, "assert failed: endPart<m_dev_blocks");
        if (static_cast<s32>(start) < 0)
            ExcErrorMsg(32, rules.assert_start_line != 0 ? rules.assert_start_line : kLineAssertStart, file,
                        "assert failed: logBlock>=0");

        if (!rules.block_attr.empty()) {
            WalkWithAttributes(rules.block_attr, start, end, list, map);
            if (slot_mapped)
                slot_mapped(k);
            continue;
        }
        // Logical block Start + j goes to the j-th good block from Start on in a skipping slot,
        // which may lie behind End (and behind the device) when the slot holds bad blocks.
        const bool skips = k >= rules.one_to_one_below;
        u32 next = start; // the first block the walk has not passed yet
        for (u32 l = start; l <= end; ++l) {
            const u32 p = skips ? bbm::skip_walk(list, start, l) : l;
            if (trace) {
                // The listed blocks the walk steps over on its way to p.
                const u32 lo = skips ? next : l;
                for (std::size_t j = 0; j < list.size(); ++j) {
                    const u32 b = list[j].dwBadBlock;
                    if (b >= lo && (skips ? b < p : b == l))
                        trace({k, static_cast<u32>(j + 1), l, skips ? b + 1 : l, end});
                }
            }
            next = p + 1;
            if (rules.bounded && p > end) {
                if (p >= rules.exempt_from)
                    dbgprintf("m_dwBlockMap[3][%x]=%x\n", l, kNoBlock);
                continue;
            }
            map[l] = rules.none_past_device && p >= dev_blocks ? kNoBlock : p;
        }
        if (slot_mapped)
            slot_mapped(k);
    }
}

void SlotPartitions::MapSocket(FlashProgAPI& host, int s, std::span<const bbm::BadBlkTable> list, u32 exempt_from,
                               std::span<const u32> block_attr)
{
    const auto socket = static_cast<std::size_t>(s);
    MapRules rules{
        .shortage = m_variant.shortage,
        .bounded = m_variant.traced_bounded,
        .exempt_from = exempt_from,
        .block_attr = block_attr,
    };
    if (m_variant.lines) {
        rules.assert_end_line = m_variant.lines->assert_end;
        rules.assert_start_line = m_variant.lines->assert_start;
    }
    // A counter table in host memory is cleared whole before the slots' counts.
    std::span<u32> counts = m_PartBadCnt[socket];
    if (m_HostBadCnt[socket]) {
        m_HostBadCnt[socket].fill(0);
        counts = m_HostBadCnt[socket].span();
    }
    MapSlots(host, m_variant.assert_file ? m_variant.assert_file : m_variant.file, rules, Table(), m_variant.slots, s,
             list, m_dwBlockMap[socket].span(), counts);
}

void SlotPartitions::Translate(u32 logical, u32 physical[4]) const
{
    for (std::size_t s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = m_dwBlockMap[s];
        physical[s] = logical < map.size() ? map[logical] : kNoBlock;
    }
}

} // namespace partition
