/*
 * Takes a job's partition settings through power-up and turns them into a program list and one
 * logical-to-physical block map per socket. Initialize reads and checks the settings, selects the
 * data blocks, allocates the maps and builds the bad-block-mark descriptor. BadBlocksReadNotify
 * later fills the maps from the sockets' bad block lists, and BlockNumTranslate looks blocks up in
 * them. The steps share the partition arrays and m_num_parts, so the settings must be read before
 * any selecting or mapping. A bad layout stops the whole job through Throw, while a socket short
 * of good blocks is reported by its own mask bit.
 */
#include "schemes/controller_ecc/gmpf_core.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"

namespace gmpf {

namespace {
constexpr int kProgramList = 1;

// Source lines of the core's errors, the same in every unit of the family.
constexpr u16 kLineMissingKey = 318;
constexpr u16 kLineLayout = 326;
constexpr u16 kLineNoPartition = 329;
constexpr u16 kLineNoMemory = 262;
constexpr u16 kLineOffsetRange = 398;
constexpr u16 kLineWidth = 411;
constexpr u16 kLineAssertEnd = 470;
constexpr u16 kLineAssertStart = 471;
constexpr u16 kLineWrongBlock = 530;

// The key texts, stored into the key tables at each Initialize.
constexpr std::array<const char*, kParts> kStartKeys{
    "QMP Partition 1 Start",
    "QMP Partition 2 Start",
    "QMP Partition 3 Start",
    "QMP Partition 4 Start",
    "QMP Partition 5 Start",
    "QMP Partition 6 Start",
    "QMP Partition 7 Start",
    "QMP Partition 8 Start",
    "QMP Partition 9 Start",
    "QMP Partition 10 Start",
    "QMP Partition 11 Start",
    "QMP Partition 12 Start",
    "QMP Partition 13 Start",
    "QMP Partition 14 Start",
    "QMP Partition 15 Start",
    "QMP Partition 16 Start"};
// Entry k belongs to partition k + 1 in all three key tables; ReadPartitions uses one index for
// them, so their order must stay in step.
constexpr std::array<const char*, kParts> kEndKeys{
    "QMP Partition 1 End",
    "QMP Partition 2 End",
    "QMP Partition 3 End",
    "QMP Partition 4 End",
    "QMP Partition 5 End",
    "QMP Partition 6 End",
    "QMP Partition 7 End",
    "QMP Partition 8 End",
    "QMP Partition 9 End",
    "QMP Partition 10 End",
    "QMP Partition 11 End",
    "QMP Partition 12 End",
    "QMP Partition 13 End",
    "QMP Partition 14 End",
    "QMP Partition 15 End",
    "QMP Partition 16 End"};
constexpr std::array<const char*, kParts> kLengthKeys{
    "QMP Partition 1 Length",
    "QMP Partition 2 Length",
    "QMP Partition 3 Length",
    "QMP Partition 4 Length",
    "QMP Partition 5 Length",
    "QMP Partition 6 Length",
    "QMP Partition 7 Length",
    "QMP Partition 8 Length",
    "QMP Partition 9 Length",
    "QMP Partition 10 Length",
    "QMP Partition 11 Length",
    "QMP Partition 12 Length",
    "QMP Partition 13 Length",
    "QMP Partition 14 Length",
    "QMP Partition 15 Length",
    "QMP Partition 16 Length"};
} // namespace

GmpfPartitionScheme::~GmpfPartitionScheme()
{
    for (HostBuffer<u32>& map : m_block_map_p)
        map.reset();
    m_special_bb_mark_p.reset();
}

// Formats into m_msg_buf, which the next call overwrites, so no argument may point into that
// buffer. vsnprintf cuts a long line and still ends it with a null.
void GmpfPartitionScheme::Post(const char* fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(m_msg_buf.data(), m_msg_buf.size(), fmt, ap);
    va_end(ap);
    m_prog_api_p->EventLogPost(m_msg_buf.data());
}

// Callers write no return after this and go on as if the checked condition held: BuildDescriptor,
// for one, dereferences its optional right after the check. Control must therefore not come back
// from here.
void GmpfPartitionScheme::Throw(u32 code, u16 line, const char* message) const
{
    m_prog_api_p->ExceptionThrow(code, line, m_variant.file, message);
    ExcErrorMsg(code, line, m_variant.file, message); // a host that returns
}

void GmpfPartitionScheme::ReadLevels()
{
    // The default is stored before the lookup, so a job without the setting keeps it, and
    // m_variant_word_set tells the two cases apart.
    const auto read_word = [this] {
        m_variant_word = m_variant.word_default;
        m_variant_word_set = m_prog_api_p->SFValueGet(m_variant.word_key, &m_variant_word) != 0;
    };
    const auto read_debug = [this] {
        m_debug_level = 1;
        m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
        // Where the variant does not ask for this, a level of 0 stays 0 and falls below a
        // map_lines_level of 1 or more, which silences the map lines.
        if (m_debug_level == 0 && m_variant.debug_zero_is_one)
            m_debug_level = 1;
    };
    if (m_variant.word_key_first) {
        read_word();
        read_debug();
    } else {
        read_debug();
        read_word();
    }
}

// The format text comes from the variant, so the compiler cannot check it against the arguments. A
// banner must take two strings and then two ints, in this order.
void GmpfPartitionScheme::PostBanner()
{
    Post(m_variant.banner, m_variant.build_date, m_variant.build_time, static_cast<int>(m_variant_word),
         static_cast<int>(m_debug_level));
}

// The order matters: the hooks and the selection after ReadPartitions use the partition arrays and
// m_num_parts, and the table check has to refuse a layout before SelectDataBlocks changes the
// program list. ReadLevels comes before PostBanner, which prints what it read.
void GmpfPartitionScheme::Initialize()
{
    ReadLevels();
    PostBanner();
    BBMgr_Qualcomm::Initialize();
    InitializeTable();
    ReadPartitions();
    CheckPartitions();
    CheckTablePartition();
    SelectDataBlocks();
    // A map that already has its memory is kept, so a repeated Initialize does not allocate it
    // again.
    for (HostBuffer<u32>& map : m_block_map_p)
        if (!map && !map.allocate(m_dev_blocks))
            Throw(553, kLineNoMemory, "Malloc is not successful.");
    BuildDescriptor();
}

// Reads and checks one partition at a time, so the first faulty one stops the job before later
// settings are read. The checks that need the whole layout follow the loop.
void GmpfPartitionScheme::ReadPartitions()
{
    m_part_start_key = kStartKeys;
    m_part_end_key = kEndKeys;
    m_part_length_key = kLengthKeys;
    m_num_parts = 0;
    for (u32 k = 0; k < kParts; ++k) {
        SFValueGetPrivate(m_part_start_key[k], &m_part_start[k], kLineMissingKey, m_variant.file);
        SFValueGetPrivate(m_part_end_key[k], &m_part_end[k], kLineMissingKey, m_variant.file);
        SFValueGetPrivate(m_part_length_key[k], &m_part_length[k], kLineMissingKey, m_variant.file);
        // Start and End are both inclusive: Start 10 and End 19 give 10 blocks. The arithmetic is
        // unsigned, so an unused partition with both at 0xFFFFFFFF gets size 1, and the size means
        // something only for a partition in use.
        m_part_size[k] = m_part_end[k] - m_part_start[k] + 1;
        // Partition 0 has no predecessor; LayoutError skips the overlap check for k = 0, so the
        // value passed there has no effect.
        const u32 prev_end = k > 0 ? m_part_end[k - 1] : kUnused;
        if (const char* error = LayoutError(k, m_part_start[k], m_part_end[k], m_part_length[k], prev_end, m_dev_blocks,
                                            m_variant.layout)) {
            const u32 start = m_part_start[k], end = m_part_end[k];
            // The errors are told apart by pointer, not by text, so LayoutError must return these
            // very constants. The Length check comes last, as the else case, because its text may
            // be the variant's own.
            if (error == kEndPastDevice)
                partition::PostEndPastDevice(*m_prog_api_p, k + 1, std::to_string(end));
            else if (error == kEndBelowStart)
                m_prog_api_p->EventLogPost(partition::StartAboveEndText(k + 1, start, end).c_str());
            else if (error == kOverlap)
                m_prog_api_p->EventLogPost(partition::StartNotPastPreviousEndText(k + 1, start, k, prev_end).c_str());
            else
                m_prog_api_p->EventLogPost(
                    partition::LengthPastEndText(k + 1, start, end, m_part_length[k], u64{end} - start + 1).c_str());
            Throw(553, kLineLayout, error);
        }
    }
    // m_num_parts is the highest used index plus one, not a count: with just partitions 0 and 2 in
    // use it is 3. Loops up to it can meet unused partitions, while index m_num_parts - 1 is in
    // use.
    for (u32 k = 0; k < kParts; ++k)
        if (IsPartitionUsed(k))
            m_num_parts = static_cast<int>(k) + 1;
    // A used partition whose End is -1 passes the checks above, to stop the power-up at the
    // map's assertion.
    if (const std::string end = UsedEndError(m_part_start, m_part_end, m_dev_blocks); !end.empty())
        Throw(553, kLineLayout, end.c_str());
    // Without a partition in use the program list holds no image block (nor, with the table
    // written, a table block): the job would erase the devices and program nothing.
    if (m_num_parts == 0)
        Throw(553, kLineNoPartition, "No partition is in use: every partition's Start is 0xFFFFFFFF.");
}

// The main table page goes to the device's last logical block, and a mirror to the one below,
// which only the table partition's data blocks can bring into the program list: a table
// partition that does not end on the device's last block, or whose data leaves either block
// out, would have the job pass without a table it asks for. A table partition too small for the
// blocks its table takes would fail every socket at power-up, bad blocks or not.
void GmpfPartitionScheme::CheckTablePartition() const
{
    // The test for zero partitions also keeps the subtraction below from wrapping.
    if (!TablePartitionInUse() || m_num_parts == 0)
        return;
    const u32 k = static_cast<u32>(m_num_parts) - 1;
    const bool checked = TablePartitionChecked();
    // This is the same call SelectDataBlocks makes for the table partition, so the check sees the
    // blocks that will be selected, even where a scheme overrides PartitionDataBlocks.
    const std::vector<u32> selected = checked ? PartitionDataBlocks(k, true) : std::vector<u32>{};
    const auto covers = [&](u32 b) { return std::find(selected.begin(), selected.end(), b) != selected.end(); };
    if (checked && !covers(m_dev_blocks - 1))
        Throw(553, kLineTablePartition,
              strprintf("QMP Partition %u holds the bad block table: its data must cover the device's last block.",
                        k + 1)
                  .c_str());
    // The size is checked even when the scheme turns the coverage checks off.
    if (m_part_size[k] < TablePartitionBlocks())
        Throw(553, kLineTablePartition,
              strprintf("QMP Partition %u holds the bad block table: it needs %u blocks or more.", k + 1,
                        TablePartitionBlocks())
                  .c_str());
    // On a device of 1024 blocks the data must include 1023 and 1022. End 1023 with Length 1
    // selects just 1023 and is refused here. The test for two blocks keeps m_dev_blocks - 2 from
    // wrapping.
    if (checked && MirrorTable() && m_dev_blocks >= 2 && !covers(m_dev_blocks - 2))
        Throw(553, kLineTablePartition,
              strprintf("QMP Partition %u holds the bad block table and its mirror: its data must cover the "
                        "device's last two blocks (a Length of 2 or more).",
                        k + 1)
                  .c_str());
}

void GmpfPartitionScheme::SelectDataBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    // Clearing the device's whole range first keeps blocks selected earlier from staying in the
    // list beside the new ones.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        host.SectorSelectSet(kProgramList, b, false);
    const u32 n = static_cast<u32>(m_num_parts);
    for (u32 k = 0; k < n; ++k) {
        const bool table = TablePartitionInUse() && k == n - 1;
        // Unused partitions need no test here: with a Start of 0xFFFFFFFF, DataBlocks cuts the
        // range at the device's end and returns no blocks.
        for (u32 b : PartitionDataBlocks(k, table))
            host.SectorSelectSet(kProgramList, b, true);
    }
    for (u32 b : ExtraDataBlocks())
        host.SectorSelectSet(kProgramList, b, true);
    // Committed once, after the clearing, the partitions and the extra blocks are all in.
    host.SectorSelectCommit();
}

// Serves both CheckTablePartition and SelectDataBlocks, so an override changes what is checked and
// what is selected together.
std::vector<u32> GmpfPartitionScheme::PartitionDataBlocks(u32 k, bool table) const
{
    return DataBlocks(m_part_start[k], m_part_end[k], m_part_length[k], table, m_dev_blocks);
}

void GmpfPartitionScheme::BuildDescriptor()
{
    // A descriptor built earlier is kept, and its settings are not read again. This is why the
    // failure paths release the descriptor before they throw: a half-built one would pass here as
    // finished.
    if (m_special_bb_mark_p)
        return;
    const skip::MarkRun end[] = {{kDescriptorEntries - 1, 1, skip::kMarkEnd}};
    if (!skip::BuildMarkDescriptor(m_special_bb_mark_p, kDescriptorEntries, end))
        return; // the host has no memory: the scan keeps its own mark reading
    // Zeros stand for settings the job does not have.
    u32 valid = 0, offset = 0, masks = 0;
    m_prog_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // The offset matters only when the special mark is switched on; otherwise an out-of-range
    // value does not refuse the job.
    if (valid != 0)
        CheckMarkerEntry(offset, 1);
    const auto marks = skip::SettingsMarkRuns(m_dev_word_size, m_page_size, {valid, offset, masks});
    if (!marks) {
        m_special_bb_mark_p.reset();
        Throw(553, kLineWidth, "device data width specified nither 16 nor 8!?");
    }
    // The marks go in after the end code, which CheckMarkerEntry has protected from the configured
    // offset.
    skip::PlaceMarkRuns(m_special_bb_mark_p, *marks);
}

void GmpfPartitionScheme::CheckMarkerEntry(u32 offset, u32 bytes_per_entry)
{
    // Entry 63 holds the end code: an entry at or past it would replace the end code or land
    // outside the descriptor.
    if (offset / bytes_per_entry >= kDescriptorEntries - 1) {
        m_special_bb_mark_p.reset();
        m_prog_api_p->EventLogPost(
            skip::MarkerOffsetRangeLine(offset, (kDescriptorEntries - 1) * bytes_per_entry).c_str());
        Throw(553, kLineOffsetRange, skip::kMarkerOffsetOverRange);
    }
}

// Looks the block up in the four maps, which get their values in MapSocket, so translations count
// on BadBlocksReadNotify having run.
void GmpfPartitionScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical > m_dev_blocks - 1)
        Throw(552, kLineWrongBlock, "Wrong Block # Passed In");
    // A block beyond a socket's map, as when the map has no memory, translates to itself.
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_block_map_p[s].size() ? m_block_map_p[s][logical] : logical;
}

bool GmpfPartitionScheme::BadBlocksReadNotify()
{
    // When the base evaluation returns true, the maps are left as they were and nothing is posted.
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    MapBlocks();
    // The maps are built before this test, so the debug level affects the log and not the mapping.
    // With the default map_lines_level of 0 the unsigned comparison is never true and the lines
    // are posted.
    if (m_debug_level < m_variant.map_lines_level)
        return false;
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 3; s >= 0; --s)
        if (active & (1 << s))
            for (int k = 0; k < m_num_parts; ++k)
                PrintPartitionTable(s, k);
    for (int s = 3; s >= 0; --s)
        PrintMappedBlocks(s);
    // False is returned even if MapSocket has failed some sockets; those failures reach the host
    // through SocketFailReport.
    return false;
}

void GmpfPartitionScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s)
        MapSocket(s);
}

// Starts from the identity map and rewrites the partitions that skip bad blocks. With Start 10 and
// block 11 bad, logical 10 stays, 11 goes to 12 and 12 to 13. A socket that is short of blocks is
// reported and still mapped to the end, so the map has no gaps.
void GmpfPartitionScheme::MapSocket(int s)
{
    const auto socket = static_cast<std::size_t>(s);
    HostBuffer<u32>& map = m_block_map_p[socket];
    std::array<u32, kParts>& bad_cnt = m_part_bad_cnt[socket];
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const u8 mask = static_cast<u8>(1u << s);
    // Blocks outside the partitions, partitions kept in place and the table partition's data
    // blocks rely on this identity, since nothing below writes their entries by default.
    for (u32 b = 0; b < map.size(); ++b)
        map[b] = b;
    // The counts are rebuilt on each run, so a second read of the bad blocks does not add to the
    // first.
    bad_cnt.fill(0);
    const u32 n = static_cast<u32>(m_num_parts);
    for (u32 k = 0; k < n; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        const u32 start = m_part_start[k], end = m_part_end[k];
        bad_cnt[k] = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](const bbm::BadBlkTable& e) {
            return start <= e.dwBadBlock && e.dwBadBlock <= end;
        }));
        const bool in_place = KeptInPlace(k);
        bool short_of_blocks = false;
        // A partition kept in place is short only when it has no good block left: with 4 blocks it
        // takes 4 bad ones. One that skips is short once the bad blocks outnumber its spares: size
        // 10 and Length 8 leave 2 spares, so the third bad block fails the socket.
        if (in_place && bad_cnt[k] >= m_part_size[k]) {
            Post("Not enough good blocks in partition %d on DUT%d \n", static_cast<int>(k), dut);
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, mask, 0, 1);
            short_of_blocks = true;
        } else if (!in_place && bad_cnt[k] > SpareBlocks(k)) {
            Post(m_variant.short_text, static_cast<int>(k), dut);
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, mask, 0, 1);
            short_of_blocks = true;
        }

        if (end >= m_dev_blocks) // Initialize refuses such a layout
            ExcErrorMsg(32, kLineAssertEnd, m_variant.file, m_variant.assert_end_text);
        // Index n - 1 is the last partition in use. Its data blocks are not shifted, so it leaves
        // the loop before the skipping below.
        if (TablePartitionInUse() && k == n - 1) {
            MapTablePartition(s, k, short_of_blocks);
            continue;
        }

        if (static_cast<s32>(start) < 0)
            ExcErrorMsg(32, kLineAssertStart, m_variant.file, "assert failed: logBlock>=0");
        // The identity set at the top already is the mapping here, so the block just lists the
        // ignored bad blocks at debug level 2 and above.
        if (in_place) {
            if (m_debug_level > 1)
                for (std::size_t i = 0; i < list.size(); ++i) {
                    const u32 b = list[i].dwBadBlock;
                    if (start <= b && b <= end)
                        Post("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", dut,
                             static_cast<int>(k), static_cast<int>(i + 1), static_cast<int>(b),
                             static_cast<int>(map[b]), static_cast<int>(end));
                }
            continue;
        }
        // Logical block Start + j on the j-th good block from Start on, past End when the
        // partition has run out of good blocks.
        for (u32 j = start; j <= end; ++j)
            map[j] = bbm::skip_walk(list, start, j);
    }
    // Comes after the partitions so that the entries a scheme writes here are not overwritten by
    // the loop.
    MapReservedBlocks(s);
}

// Moves the two top logical blocks and leaves the rest as they are. With End 1023 and block 1023
// bad, logical 1023 goes to 1022 and logical 1022 to 1021.
void GmpfPartitionScheme::MapTablePartition(int s, u32 k, bool short_of_blocks)
{
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    const u32 end = m_part_end[k];
    const auto tables = TableBlocks(BadBlockList(s), end);
    if (!tables) {
        // The partition has its spare blocks, but the two tables go to two good blocks among
        // its last four, and this socket has fewer.
        if (!short_of_blocks) {
            // The same lower bound as in TableBlocks, so the line names the blocks that were
            // searched; the test keeps an End below 3 from wrapping.
            const u32 lowest = end >= 3 ? end - 3 : 0;
            // This line is longer than the 99 characters Post keeps, so it is formatted apart from
            // the shared buffer.
            m_prog_api_p->EventLogPost(strprintf("No room for the two bad block tables in partition %d on DUT%d: "
                                                 "fewer than two of its last blocks %d-%d are good \n",
                                                 static_cast<int>(k), Dut(s), static_cast<int>(lowest),
                                                 static_cast<int>(end))
                                           .c_str());
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        }
        // The two table entries keep the identity, and the socket has been reported as failed,
        // here or by the spare check.
        return;
    }
    map[end] = (*tables)[0];
    // Two blocks were found, so End is at least 1 and end - 1 cannot wrap.
    map[end - 1] = (*tables)[1];
}

// Reads the count MapSocket stored, so it must run after that partition has been counted. A
// replacement text must take three ints: bad count, partition from 0, socket number.
void GmpfPartitionScheme::FailTablePartition(int s, u32 k, const char* text)
{
    const u32 bad = PartBadCount(s, k);
    Post(text, static_cast<int>(bad), static_cast<int>(k), Dut(s));
    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), bad, 0x4444);
}

void GmpfPartitionScheme::PrintPartitionTable(int s, int k)
{
    // The heading hangs on index 0, not on partition 0 being in use, so a socket's table has its
    // heading even when partition 0 is unused.
    if (k == 0)
        Post("Skt P StartB EndB Size BB");
    const auto p = static_cast<u32>(k);
    // The Size column shows the Length setting, not m_part_size. Partitions count from 0 in
    // hexadecimal, so index 10 prints as A.
    if (IsPartitionUsed(p))
        Post("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)),
             static_cast<unsigned>(k), static_cast<int>(m_part_start[p]), static_cast<int>(m_part_end[p]),
             static_cast<int>(m_part_length[p]), static_cast<int>(PartBadCount(s, p)));
}

// Walks the bad block list, not the map, so good blocks that shifted are not listed. With Start 10
// and block 11 bad, 11 --> 12 is posted, but 12 --> 13 is not.
void GmpfPartitionScheme::PrintMappedBlocks(int s)
{
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const HostBuffer<u32>& map = Map(s);
    for (const bbm::BadBlkTable& e : BadBlockList(s)) {
        const u32 b = e.dwBadBlock;
        // A listed block outside the map counts as unmoved, which also keeps the lookup in range.
        const u32 to = b < map.size() ? map[b] : b;
        if (to != b || m_variant.unmoved == UnmovedLine::Number)
            Post("SKT:%d, Blocks mapped %d --> %d", dut, static_cast<int>(b), static_cast<int>(to));
        else if (m_variant.unmoved == UnmovedLine::NotUsed || m_debug_level >= 2)
            Post("SKT:%d, Blocks mapped %d --> Not used", dut, static_cast<int>(b));
    }
}

} // namespace gmpf
