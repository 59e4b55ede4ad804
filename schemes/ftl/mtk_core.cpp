/*
 * Maps the logical blocks of a partitioned NAND image to device blocks for four sockets, and
 * builds the pages that record the resulting map on the target. Initialize turns the job settings
 * into a code area below m_FS_Start and a file-system area from it on, refusing layouts the later
 * steps could not index. BadBlocksReadNotify then rebuilds m_BlockMap_p and m_BadBlksInRegion from
 * the bad-block lists. BlockNumTranslate and PageDataGet read both, so they give sound answers
 * only after that. PageKind alone decides which pages are built, for programming and for laying
 * them over device data alike.
 */
#include "schemes/ftl/mtk_core.h"

#include <algorithm>
#include <new>

#include "bbm/image_data.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/partition_order.h"

using namespace mtk;

namespace {
constexpr u32 kPartitions = 16;
// A partition start with this value marks a partition the job does not use.
constexpr u32 kNotUsed = 0xFFFFFFFF;
constexpr u32 kMinMainBytes = 512; // the layouts' fields and ECC sector lie in the first 512
constexpr u32 kHeaderPages = 3;    // FOTA header, space page, list page form B
constexpr int SECTLIST_PROGRAM = 1; // the host's program list
} // namespace

// The steps depend on each other in this order: CheckLayout needs the partitions and the
// file-system figures from ReadSettings, PlanCodeArea needs m_FS_Start, and SelectBlocks deselects
// the code blocks that no run of PlanCodeArea covers. Cached image pages are dropped first, as a
// new job may bring another image.
void MtkFtlCore::Initialize()
{
    BadBlockMgr::Initialize();
    m_own_images.clear();
    if (m_mainarea_sz_bytes < kMinMainBytes || m_spare_sz_bytes < SpareLayoutBytes(m_page_size))
        ThrowError(552, m_variant.lines.page_geometry, m_variant.file, "Page size not supported.");
    ReadSettings();
    CheckLayout();
    PlanCodeArea();
    AllocateBuffers();
    SelectBlocks();
}

// Reads and range-checks all sixteen partitions, but only the first one with CodeFlag 0 sets the
// file-system members; fs_found makes the loop pass over later ones.
void MtkFtlCore::ReadSettings()
{
    m_key_texts.clear();
    bool fs_found = false;
    for (u32 i = 0; i < kPartitions; ++i) {
        // The order here must match key_names and partition_keys in the variant record, since the
        // three are indexed by the same k. With a key_count of 4, max_blocks is not read.
        std::array<u32*, 5> member = {&m_parts.start[i], &m_parts.size[i], &m_parts.code_flag[i],
                                      &m_parts.mark_flag[i], &m_parts.max_blocks[i]};
        for (u32 k = 0; k < m_variant.key_count; ++k) {
            m_key_texts.push_back(strprintf("MTK Partition %u %s", i + 1, m_variant.key_names[k]));
            SFValueGetPrivate(m_key_texts.back().c_str(), member[k], m_variant.lines.partition_keys[k], m_variant.file);
        }
        // A partition that starts past the device, or at its end with blocks of its own, has no
        // device block to take them; the event log names the setting beside the scheme's words.
        if (m_parts.start[i] != kNotUsed &&
            (m_parts.start[i] > m_dev_blocks || (m_parts.start[i] == m_dev_blocks && m_parts.size[i] != 0))) {
            m_prog_api_p->EventLogPost(strprintf("\"MTK Partition %u Start\" = %u lies past the device's last block "
                                                 "%u.",
                                                 i + 1, m_parts.start[i], m_dev_blocks - 1)
                                           .c_str());
            ThrowError(553, m_variant.lines.start_beyond_device, m_variant.file,
                       "Partition Address exceeds device size.");
        }
        if (fs_found || m_parts.code_flag[i] != 0)
            continue;
        fs_found = true;
        // An unused file-system partition puts m_FS_Start at the device's end, so each test for
        // "below F" then takes the whole device as code area.
        if (m_parts.start[i] == kNotUsed) {
            m_FS_Used = false;
            m_FS_Start = m_dev_blocks;
            if (m_variant.fs_index_when_unused)
                m_Codepart_num = i;
        } else {
            m_FS_Used = true;
            m_FS_Start = m_parts.start[i];
            // Whole regions of 256 blocks only: a size of 600 gives 2 regions, and the 88 blocks
            // left over belong to none.
            m_region_num = m_parts.size[i] >> 8;
            m_Codepart_num = i;
            // Schemes with four keys have no Max blocks setting; there the MarkFlag value of the
            // file-system partition holds its number of logical blocks.
            m_logical_blk_num = m_variant.key_count > 4 ? m_parts.max_blocks[i] : m_parts.mark_flag[i];
        }
        if (m_variant.debug_lines)
            dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
                      static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));
    }
    // With sixteen code partitions and no file-system partition, the code area runs to the
    // device's end as well.
    if (!fs_found)
        m_FS_Start = m_dev_blocks;
    if (m_variant.version_key) {
        SFValueGetPrivate(m_variant.version_key, &m_version, m_variant.lines.version_key, m_variant.file);
        SFValueGetPrivate(m_variant.feature_key, &m_Feature, m_variant.lines.feature_key, m_variant.file);
    }
}

// Layouts the maps and pages cannot serve: a code partition that is not used, more FS blocks
// than the regions hold (the allowance of bad blocks would wrap), and map indexes at or past
// the device's end.
void MtkFtlCore::CheckLayout()
{
    const MtkLines& lines = m_variant.lines;
    for (u32 k = 0; k < m_Codepart_num; ++k)
        if (m_parts.start[k] == kNotUsed)
            ThrowError(553, lines.unused_code_partition, m_variant.file,
                       strprintf("Partition %u is not used but lies among the code partitions.", k + 1).c_str());
    RefuseCrossedPartitions();
    // BadBlocksReadNotify and FsAreaLine subtract the logical blocks from this capacity in
    // unsigned arithmetic; this check is what keeps their result from wrapping.
    if (m_FS_Used && u64{m_logical_blk_num} > u64{kRegionCapacity} * m_region_num)
        ThrowError(553, lines.fs_too_small, m_variant.file, "FS partition too small for its logical blocks.");
    const char* beyond = "Partition Address exceeds device size.";
    // In the logical order the FS blocks come first and one pattern block per region follows, so F
    // + M + R is the end of the map indexes in use. The sum is taken in 64 bits so that large
    // settings cannot wrap past the check.
    if (m_FS_Used && u64{m_FS_Start} + m_logical_blk_num + m_region_num > m_dev_blocks)
        ThrowError(553, lines.area_beyond_device, m_variant.file, beyond);
    // A block table reads the map entries of the blocks after the partition's first block.
    for (u32 k = 0; k < m_Codepart_num; ++k)
        if (m_parts.code_flag[k] == 1 && m_parts.mark_flag[k] == 1 && m_parts.size[k] != 0 &&
            u64{m_parts.start[k]} + m_parts.size[k] >= m_dev_blocks)
            ThrowError(553, lines.area_beyond_device, m_variant.file, beyond);
    if (!m_FS_Used)
        return;
    // The program loop ends at D - M; the regions lie on the device blocks from F on; each FS
    // block's placement value names a position inside the regions.
    const u64 fs_end = u64{m_FS_Start} + m_logical_blk_num + m_region_num;
    // The first comparison passes over an area with neither FS nor pattern blocks. With 1024
    // device blocks, 20 allowed bad, F = 760, M = 250 and R = 1, the blocks end at 1011 while
    // programming ends at 1004: blocks 1004 to 1010 would be left out, so the layout is refused.
    if (fs_end > m_FS_Start && fs_end > NumBlocksProgGet())
        ThrowError(553, lines.past_program, m_variant.file,
                   strprintf("FS blocks and pattern blocks %d to %d reach past block %d, the last one programmed "
                             "(device blocks less BB: max allowed).",
                             static_cast<int>(m_FS_Start), static_cast<int>(fs_end - 1),
                             static_cast<int>(NumBlocksProgGet() - 1))
                       .c_str());
    // The earlier checks bound logical blocks; this one bounds the device blocks of the regions,
    // which usually reach further, as each region takes 256 blocks however few FS blocks it holds.
    if (u64{m_FS_Start} + u64{kRegionBlocks} * m_region_num > m_dev_blocks)
        ThrowError(553, lines.area_beyond_device, m_variant.file,
                   strprintf("FS regions from block %d (%d regions of %d blocks) exceed device size.",
                             static_cast<int>(m_FS_Start), static_cast<int>(m_region_num),
                             static_cast<int>(kRegionBlocks))
                       .c_str());
    // Reads the placement table from the image, so the image must be available to the host when
    // Initialize runs. F + M + R is already known to fit the device here, which Placement relies
    // on for its 32-bit sum.
    const u64 capacity = u64{kRegionCapacity} * m_region_num;
    for (u32 l = 0; l < m_logical_blk_num; ++l)
        if (const u32 v = Placement(l); v >= capacity)
            ThrowError(553, lines.fs_too_small, m_variant.file,
                       strprintf("FS block %d has the placement value %d, past the %d blocks its %d regions hold.",
                                 static_cast<int>(l), static_cast<int>(v), static_cast<int>(capacity),
                                 static_cast<int>(m_region_num))
                           .c_str());
    // A region whose FS blocks run past its end on a device without bad blocks fails on every
    // device alike.
    std::vector<u32> counts(m_region_num), map(m_dev_blocks, kUnmapped);
    // A trial placement with an empty bad-block list, into local counts and a local map, so that
    // no socket's state changes. Its stop position names the region and FS block in the error
    // text.
    FsStop at;
    if (PlaceFileSystem({}, FsLayout(), [this](u32 l) { return Placement(l); }, counts, map, &at) ==
        FsFault::PastRegion)
        ThrowError(553, lines.fs_too_small, m_variant.file,
                   RegionOverfullText(FsLayout(), at, m_FS_Start + m_logical_blk_num + m_region_num).c_str());
}

// The program list keeps the code area's blocks up to the last code partition's end: a code
// partition below or inside the one before it would have blocks of the earlier one deselected,
// so the code partitions must follow one another.
void MtkFtlCore::RefuseCrossedPartitions() const
{
    std::vector<ftl::PartitionSpan> spans;
    // Spans are numbered from 1, as in the setting names, so that the log line points at the right
    // "MTK Partition N" keys.
    for (u32 k = 0; k < m_Codepart_num; ++k)
        spans.push_back({k + 1, m_parts.start[k], m_parts.size[k]});
    if (const auto line = ftl::CrossedPartitionsLine("MTK Partition ", spans)) {
        m_prog_api_p->EventLogPost(line->c_str());
        ThrowError(553, m_variant.lines.start_beyond_device, m_variant.file, "Partition overlap.");
    }
}

FsArea MtkFtlCore::FsLayout() const
{
    return FsArea{m_FS_Start, m_region_num, m_logical_blk_num, m_variant.restart_fill_on_any_change, std::nullopt};
}

// Words the two placement faults: a region too small for its FS blocks, and a placement value past
// the room of all regions together. The caller must not pass FsFault::None, which would be worded
// as the second.
std::string MtkFtlCore::FsFaultLine(int s, FsFault fault, const FsStop& at) const
{
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (fault == FsFault::PastRegion) {
        // With F = 1000, region 1 covers device blocks 1256 to 1511. Three bad blocks there leave
        // 256 - 1 - 3 = 252 after the pattern block; a region that is bad throughout is reported
        // as 0 instead of a wrapped number.
        const u32 first = m_FS_Start + kRegionBlocks * at.region;
        const u32 bad = BadBlocksIn(BadBlockList(s), first, first + kRegionBlocks - 1);
        return strprintf("%s on DUT%d: %d bad block%s there leave%s %d blocks after the pattern block \n",
                         RegionCannotHoldText(FsLayout(), at).c_str(), dut, static_cast<int>(bad), bad == 1 ? "" : "s",
                         bad == 1 ? "s" : "", static_cast<int>(bad < kRegionBlocks ? kRegionBlocks - 1 - bad : 0));
    }
    const u32 bad = BadBlocksIn(BadBlockList(s), m_FS_Start, m_FS_Start + kRegionBlocks * m_region_num - 1);
    return strprintf("FS block %d (image block %d) has the placement value %d, past the %d blocks the regions hold on "
                     "DUT%d with %d bad block%s there \n",
                     static_cast<int>(at.logical), static_cast<int>(m_FS_Start + at.logical), static_cast<int>(at.value),
                     static_cast<int>(kRegionCapacity * m_region_num - bad), dut, static_cast<int>(bad),
                     bad == 1 ? "" : "s");
}

// The code area as runs: everything below F skipped from block 0, or, with the fixed-base
// layout, the blocks before the first partition (from 2 on) with a Max blocks setting skipped
// and the partitions from it to the end of the run of CodeFlag-1 partitions each from its
// predecessor's fixed base.
void MtkFtlCore::PlanCodeArea()
{
    m_code_runs.clear();
    // One run from block 0 covers everything below F, for variants without the fixed-base layout
    // and for jobs with feature bit 0 set.
    if (!m_variant.fixed_base || (m_Feature & kFeaturePlainCode)) {
        m_code_runs.push_back({0, m_FS_Start, -1});
        return;
    }
    // e1 becomes the end of the unbroken run of CodeFlag 1 partitions from index 2 on, and q the
    // first of them with a Max blocks setting. Indexes 0 and 1 are not looked at, so each
    // fixed-base partition has a predecessor.
    u32 e1 = 2;
    while (e1 < kPartitions && m_parts.code_flag[e1] == 1)
        ++e1;
    u32 q = 2;
    while (q < e1 && m_parts.max_blocks[q] == 0)
        ++q;
    // If no partition has a Max blocks setting, q equals e1, the skipped run reaches F and the
    // loop below adds nothing. If index 3 is the first with one and starts at block 50, blocks 0
    // to 49 are skipped from block 0 and index 3 opens the first run of its own.
    const u32 e = q == e1 ? m_FS_Start : std::min(m_parts.start[q], m_FS_Start);
    m_code_runs.push_back({0, e, -1});
    for (u32 j = q; j < e1; ++j) {
        // CheckLayout looks only at the first m_Codepart_num partitions, and that count can be 0
        // when no file-system partition is used, so the partitions of the runs are checked again.
        if (m_parts.start[j] == kNotUsed)
            ThrowError(553, m_variant.lines.unused_code_partition, m_variant.file,
                       strprintf("Partition %u is not used but lies among the code partitions.", j + 1).c_str());
        if (u64{m_parts.start[j]} + m_parts.size[j] > m_dev_blocks)
            ThrowError(553, m_variant.lines.area_beyond_device, m_variant.file, "Partition Address exceeds device size.");
        m_code_runs.push_back({m_parts.start[j], m_parts.size[j], static_cast<int>(j)});
    }
}

void MtkFtlCore::NoMemory() const
{
    ThrowError(545, m_variant.lines.no_memory, m_variant.file, "No enough memory allocated\n");
}

// Buffers that exist already are kept, so a repeated Initialize does not allocate them again.
// Allocation does not throw; a failure is reported through NoMemory.
void MtkFtlCore::AllocateBuffers()
{
    for (int s = 0; s < 4; ++s) {
        if (!m_BlockMap_p[s]) {
            if (!m_BlockMap_p[s].reserve(m_prog_api_p, m_dev_blocks))
                NoMemory();
            m_BlockMap_p[s].fill(kUnmapped);
        }
        if (!m_PageBuf_p[s]) {
            m_PageBuf_p[s].reset(new (std::nothrow) u8[m_page_sz_bytes]);
            if (!m_PageBuf_p[s])
                NoMemory();
            std::fill_n(m_PageBuf_p[s].get(), m_page_sz_bytes, u8{0xFF});
        }
        // A later Initialize with more regions gets room for them.
        if (m_FS_Used && (!m_BadBlksInRegion[s] || m_region_capacity < m_region_num)) {
            // At least one element is allocated, so zero regions still give a valid pointer, and
            // the counts start at zero.
            m_BadBlksInRegion[s].reset(new (std::nothrow) u32[m_region_num == 0 ? 1 : m_region_num]());
            if (!m_BadBlksInRegion[s])
                NoMemory();
        }
    }
    // Raised only after all four sockets are done: raising it inside the loop would make the later
    // sockets keep arrays too small for the new region count.
    if (m_FS_Used)
        m_region_capacity = std::max(m_region_capacity, m_region_num);
}

// The end is capped at F, and summed in 64 bits so that start plus size cannot wrap. With F = 200
// and a last code partition of 60 blocks from 100 it is 160, and blocks 160 to 199 form a gap that
// SelectBlocks deselects.
u64 MtkFtlCore::CodeEnd() const
{
    if (!m_FS_Used || m_Codepart_num == 0)
        return m_FS_Start;
    const u32 last = m_Codepart_num - 1;
    return std::min<u64>(u64{m_parts.start[last]} + m_parts.size[last], m_FS_Start);
}

void MtkFtlCore::SelectBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    // The first block of a code partition can carry pages built here (header, lists, block table),
    // so it is selected whatever the list held before.
    for (u32 k = 0; k < m_Codepart_num; ++k)
        host.SectorSelectSet(SECTLIST_PROGRAM, m_parts.start[k], true);
    bool changed = false;
    const u32 f = m_FS_Start, m = m_logical_blk_num, r = m_region_num;
    if (m_FS_Used) {
        // Pattern blocks get their first page from this class, so they are programmed even where
        // the program list left them out.
        for (u32 k = 0; k < r; ++k)
            host.SectorSelectSet(SECTLIST_PROGRAM, f + m + k, true);
        const u32 gap = static_cast<u32>(CodeEnd());
        for (u32 b = gap; b < f; ++b)
            host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
        if (m_variant.debug_lines && m_Codepart_num > 0)
            dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(gap), static_cast<int>(f));
        // The image goes on after the pattern blocks with the placement table. Placement reads it
        // as data, and it is not programmed.
        for (u32 b = f + m + r; b < m_dev_blocks; ++b)
            host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
        if (m_variant.debug_lines)
            dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(f + m + r), static_cast<int>(m_dev_blocks));
        changed = true;
    }
    // Code blocks that no run maps would all land on the device's last block: they are not
    // programmed.
    std::vector<bool> mapped(f, false);
    // Comparing b - run.first with the count, rather than b with first + count, cannot overflow.
    // Runs may reach past F, so b is bounded by f, the size of the vector.
    for (const CodeRun& run : m_code_runs)
        for (u32 b = run.first; b < f && b - run.first < run.count; ++b)
            mapped[b] = true;
    const u32 end = static_cast<u32>(CodeEnd());
    for (u32 b = 0; b < end; ++b)
        if (!mapped[b]) {
            host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
            changed = true;
        }
    if (changed)
        host.SectorSelectCommit();
}

// The line is posted before the socket is reported as failed. Sockets go to the host as a bit mask
// (socket index 2 is 4), and an answer of 0 becomes true, which the callers pass on as a request
// to stop.
bool MtkFtlCore::FailSocket(int s, const std::string& line)
{
    m_prog_api_p->EventLogPost(line.c_str());
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

std::string MtkFtlCore::FsAreaLine(int s) const
{
    const u32 first = m_FS_Start;
    const u32 last = static_cast<u32>(std::min<u64>(u64{first} + u64{kRegionBlocks} * m_region_num - 1, 0xFFFFFFFFu));
    // With no regions the range would end before it begins, so the count is set to 0 without a
    // look at the list.
    const u32 count = m_region_num == 0 ? 0 : BadBlocksIn(BadBlockList(s), first, last);
    const u32 allowed = kRegionCapacity * m_region_num - m_logical_blk_num;
    return strprintf("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", static_cast<int>(count),
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(allowed));
}

// True means stop. Sockets with more bad blocks in the regions than the FS blocks leave spare are
// failed first; their mask goes to MapBlocks so that they are not failed a second time. Once a
// stop is asked for, the maps are not rebuilt.
bool MtkFtlCore::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop)
        return true;
    u32 failed = 0;
    if (m_FS_Used) {
        const u32 allowed = kRegionCapacity * m_region_num - m_logical_blk_num;
        const u32 last = static_cast<u32>(std::min<u64>(u64{m_FS_Start} + u64{kRegionBlocks} * m_region_num - 1,
                                                        0xFFFFFFFFu));
        for (int s = 0; s < 4; ++s) {
            const u32 count = m_region_num == 0 ? 0 : BadBlocksIn(BadBlockList(s), m_FS_Start, last);
            if (count <= allowed)
                continue;
            failed |= 1u << s;
            if (FailSocket(s, FsAreaLine(s)))
                stop = true;
        }
    }
    if (!stop)
        stop = MapBlocks(failed);
    return stop;
}

// The table is one little-endian 32-bit word per FS block, right after the pattern blocks in the
// image. With 2112-byte pages, 64 pages per block, F = 100, M = 200 and R = 1 it starts at 301 *
// 135168 = 40685568, and the word of FS block 3 is at 40685580. An offset past 32 bits is not read
// and gives 0.
u32 MtkFtlCore::Placement(u32 l)
{
    const u64 block_bytes = u64{m_page_sz_bytes} * m_pages_per_blk;
    const u64 offset = u64{m_FS_Start + m_logical_blk_num + m_region_num} * block_bytes + 4 * u64{l};
    std::array<u8, 4> bytes{};
    if (offset <= 0xFFFFFFFFu) {
        ImagePageInfo dst;
        dst.beg_data_p = bytes.data();
        dst.buf_last = bytes.data() + bytes.size() - 1;
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, static_cast<u32>(bytes.size()));
    }
    return load_le32(bytes.data());
}

// The runs must be taken in their order: a fixed-base run reads the map entries of its
// predecessor, which an earlier run has filled.
void MtkFtlCore::MapCodeArea(int s)
{
    const BadList bad = BadBlockList(s);
    const std::span<u32> map = m_BlockMap_p[s].span();
    for (const CodeRun& run : m_code_runs) {
        if (run.from_partition < 0) {
            PlaceSkipped(bad, run.first, run.first + run.count, map);
            continue;
        }
        const u32 p = static_cast<u32>(run.from_partition) - 1;
        // A predecessor with a Max blocks setting reserves that many blocks from where its first
        // block landed: first block on 52 and a setting of 40 give base 92, however many bad
        // blocks lie between. Without the setting, the base is the block after the predecessor's
        // last one.
        const u32 base = m_parts.max_blocks[p] != 0
                             ? MapAt(map, m_parts.start[p]) + m_parts.max_blocks[p]
                             : MapAt(map, u64{m_parts.start[p]} + m_parts.size[p] - 1) + 1;
        PlaceFromBase(bad, base, run.first, run.count, map);
    }
}

// A programmed code block that bad blocks pushed to or past the FS area's first block.
bool MtkFtlCore::CodeOverlapsFs(int s) const
{
    if (!m_FS_Used)
        return false;
    // Only blocks the program loop reaches count. The inner min keeps the subtraction from
    // wrapping if more bad blocks are allowed than the device has.
    const u64 end = std::min<u64>(CodeEnd(), m_dev_blocks - std::min(m_blk_bad_max, m_dev_blocks));
    const std::span<const u32> map = m_BlockMap_p[s].span();
    // With F = 200 and code ending at 198, three bad blocks below push logical block 197 to device
    // block 200, which belongs to the first region.
    for (u32 l = 0; l < end; ++l)
        if (map[l] != kUnmapped && map[l] >= m_FS_Start)
            return true;
    return false;
}

bool MtkFtlCore::MapBlocks(u32 failed)
{
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        // Entries from an earlier bad-block list must go first, or blocks that are no longer
        // mapped would keep their old place.
        m_BlockMap_p[s].fill(kUnmapped);
        MapCodeArea(s);
    }
    for (int s = 0; s < 4; ++s) {
        FsFault fault = FsFault::None;
        FsStop at;
        if (m_FS_Used) {
            const std::span<u32> counts(m_BadBlksInRegion[s].get(), m_region_num);
            fault = PlaceFileSystem(BadBlockList(s), FsLayout(), [this](u32 l) { return Placement(l); }, counts,
                                    m_BlockMap_p[s].span(), &at);
            if (m_variant.debug_lines)
                for (u32 r = 0; r < m_region_num; ++r) {
                    dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", s, static_cast<int>(r), static_cast<int>(counts[r]));
                    const u32 logical = m_FS_Start + m_logical_blk_num + r;
                    dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(logical),
                              static_cast<int>(m_BlockMap_p[s][logical]));
                }
        }
        // A socket that has already failed still gets its map and counts, but no second report.
        if (failed & (1u << s))
            continue;
        // The overlap test runs only when the FS blocks found their places, so a socket is failed
        // with one line at most.
        if (fault != FsFault::None) {
            if (FailSocket(s, FsFaultLine(s, fault, at)))
                stop = true;
        } else if (CodeOverlapsFs(s)) {
            const std::string line = strprintf("Code area overlaps FS area on DUT%d \n",
                                               static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
            if (FailSocket(s, line))
                stop = true;
        }
    }
    return stop;
}

// kUnmapped must not leave as a block address, so an unmapped logical block is sent to the
// device's last block and noted in the debug output.
void MtkFtlCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        const u32 v = MapAt(m_BlockMap_p[s].span(), logical);
        if (v == kUnmapped) {
            physical[s] = m_dev_blocks - 1;
            dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logical), s);
        } else {
            physical[s] = v;
        }
    }
}

// The blocks held back are the room that skipping bad blocks needs at the top of the device.
u32 MtkFtlCore::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// Answers a partition only for the pages of its first block that hold its table; later pages of
// that block give -1. The entries per page (512 for a page size of 2048) must be the same figure
// WriteFields passes to WriteBlockTable, or the pages chosen and the entries written would not
// agree.
int MtkFtlCore::TablePartition(u32 block, u32 page) const
{
    const u32 per_page = m_page_size / 4;
    for (u32 i = 0; i < m_Codepart_num; ++i)
        if (m_parts.start[i] == block && m_parts.code_flag[i] == 1 && m_parts.mark_flag[i] == 1)
            return BlockTablePage(m_parts.size[i], page, per_page) ? static_cast<int>(i) : -1;
    return -1;
}

// The order of the tests is the precedence: the header wins on block 0 page 0, nothing but pattern
// pages is built from F on, and a list page wins over a block table on the same page. `table` is
// set only when the last test is reached, so callers start it at -1.
MtkFtlCore::Kind MtkFtlCore::PageKind(u32 block, u32 page, int& table) const
{
    const u32 f = m_FS_Start, patterns = m_FS_Start + m_logical_blk_num;
    const u32 last_page = m_pages_per_blk - 1;
    const bool lists = block == m_parts.start[1];
    if (block == 0 && page == 0)
        return Kind::Header;
    // With F = 100, M = 200 and R = 2, page 0 of logical blocks 300 and 301 are the pattern pages;
    // their other pages come from the image.
    if (block >= f)
        return page == 0 && block >= patterns && block - patterns < m_region_num ? Kind::Pattern : Kind::Image;
    if (lists && m_variant.list_pages == ListPages::PartitionTable && page == last_page)
        return Kind::PartitionTable;
    if (lists && m_variant.list_pages == ListPages::Fdm && (m_Feature & kFeaturePlainCode) && page == last_page)
        return Kind::ListA;
    if (lists && m_variant.list_pages == ListPages::Fdm && !(m_Feature & kFeaturePlainCode) && page < kHeaderPages) {
        static constexpr Kind kHeaders[kHeaderPages] = {Kind::Fota, Kind::Space, Kind::ListB};
        return kHeaders[page];
    }
    table = TablePartition(block, page);
    return table >= 0 ? Kind::BlockTable : Kind::Image;
}

bool MtkFtlCore::ImagePageReplaced(u32 block, u32 page)
{
    int table = -1;
    return PageKind(block, page, table) != Kind::Image;
}

bbm::PageReplacement MtkFtlCore::ImagePageReplacement(u32 block, u32 page)
{
    int table = -1;
    const Kind kind = PageKind(block, page, table);
    if (kind == Kind::Image)
        return {};
    bbm::PageReplacement r = bbm::PageReplacement::OwnPage();
    if (kind == Kind::Fota)
        r.Take(0, kFotaHeaderBytes - 1);
    return r;
}

// Serves both the programmed page and the trial pages of LayOwnPageAs, so map and count come in as
// arguments instead of being read from a socket's members.
void MtkFtlCore::WriteFields(Kind kind, int table, u32 page, Map map, u8* buf, u32 pattern_count) const
{
    switch (kind) {
    case Kind::Header:
        WriteBlock0Header(buf, map, m_parts.size[0], m_variant.header_stride);
        break;
    case Kind::PartitionTable:
        WritePartitionTable(buf, map, m_parts, m_Codepart_num);
        break;
    case Kind::ListA:
        WriteListPage(buf, map, m_parts, m_Codepart_num, 1);
        break;
    case Kind::ListB:
        WriteListPage(buf, map, m_parts, m_Codepart_num, 2);
        break;
    case Kind::Space:
        WriteSpacePage(buf, map, m_parts, m_Codepart_num);
        break;
    case Kind::Fota:
        WriteFotaHeader(buf);
        break;
    case Kind::BlockTable: {
        // `table` is a valid index only for this kind; for the others it may be -1.
        const std::size_t t = static_cast<std::size_t>(table);
        WriteBlockTable(buf, map, m_parts.start[t], m_parts.size[t], page, m_page_size / 4);
        break;
    }
    case Kind::Pattern:
        WritePatternPage(buf, pattern_count);
        break;
    case Kind::Image:
        break;
    }
}

// Must run after WriteFields, since the spare codes are computed over the main area as it then
// stands. Any version other than 2 gets layout 1, the only one of the two that is given the
// pattern count.
void MtkFtlCore::WriteSpare(Kind kind, u8* buf, u32 pattern_count, std::vector<bool>* written) const
{
    const u32 main_bytes = m_page_size * m_dev_word_size;
    const std::span<u8> spare(buf + main_bytes, m_page_sz_bytes - main_bytes);
    if (kind == Kind::Fota)
        return; // the FOTA header keeps the image's spare area
    if (m_version == kVersionLayout2)
        SpareLayout2(buf, m_page_size, spare, kind == Kind::Pattern, {}, written);
    else
        SpareLayout1(buf, m_page_size, spare, kind == Kind::Pattern, kind == Kind::Pattern ? pattern_count : 0, {},
                     written);
}

void MtkFtlCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u32 patterns = m_FS_Start + m_logical_blk_num;
    int table = -1;
    const Kind kind = PageKind(block, page, table);
    if (kind == Kind::Image)
        return;

    // Each socket has its own bad blocks and so its own map, which makes the built pages differ
    // between sockets.
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_PageBuf_p[s].get();
        // The page is built in a copy, so the image data behind data[s] stays unchanged. The copy
        // is reused for the next built page, which limits how long the returned pointer holds this
        // one.
        std::copy_n(data[s], m_page_sz_bytes, buf);
        u32 count = 0;
        if (kind == Kind::Pattern) {
            const u32 r = block - patterns;
            count = m_BadBlksInRegion[s][r] + kPatternCountBase;
            if (m_variant.debug_lines)
                dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s, static_cast<int>(r),
                          static_cast<int>(m_BadBlksInRegion[s][r]), static_cast<int>(count));
        }
        WriteFields(kind, table, page, m_BlockMap_p[s].span(), buf, count);
        WriteSpare(kind, buf, count);
        data[s] = buf;
    }
}

void MtkFtlCore::LayOwnPageAs(u32 logical, u32 page, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    int table = -1;
    const Kind kind = PageKind(logical, page, table);
    if (kind == Kind::Image)
        return;
    // Pages are cached by their row in the image, so each is read from the host once until
    // Initialize clears the cache.
    const u64 row = u64{logical} * m_pages_per_blk + page;
    auto cached = m_own_images.find(row);
    if (cached == m_own_images.end())
        cached = m_own_images
                     .emplace(row, bbm::ImagePage(*m_prog_api_p, logical, page, m_pages_per_blk, m_page_sz_bytes))
                     .first;
    std::vector<u8> built = cached->second;
    // Two maps and counts that differ in every byte.
    const std::array<std::vector<u32>, 2> maps = {std::vector<u32>(m_dev_blocks, 0),
                                                  std::vector<u32>(m_dev_blocks, 0x5A5A5A5A)};
    // The fields are written once from all-zero values and once from 0x5A5A5A5A, so a byte that
    // depends on the map or the count comes out differently in the two, while a byte the format
    // fixes comes out the same.
    PageBuild build;
    build.fields = [&](u8* buf, int set) {
        WriteFields(kind, table, page, maps[static_cast<std::size_t>(set)], buf, set == 0 ? 0 : 0x5A5A5A5A);
    };
    // The space page's sum covers image bytes as well: it holds for the bytes as built.
    if (kind == Kind::Space)
        build.sums = StoreSpaceSum;
    if (kind != Kind::Fota)
        build.spare = [&](u8* buf, std::vector<bool>* written) {
            // The count of a pattern page is taken from byte 64 of the page being laid, so the
            // spare area matches the count found there and not the one of the current job.
            WriteSpare(kind, buf, kind == Kind::Pattern ? load_le32(buf + 64) : 0, written);
        };
    LayOverDevice(built, device, m_page_size * m_dev_word_size, false, build);
    laid.push_back(std::move(built));
}

// Here `block` is a device block, while the pages are known by logical block, so each logical
// block whose built page could lie there is tried.
void MtkFtlCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    if (device.size() != m_page_sz_bytes || block >= m_dev_blocks || page >= m_pages_per_blk)
        return;
    if (block >= m_FS_Start) {
        // A pattern block stays within its region but can move up past bad blocks, so any block of
        // the region may hold it. With F = 1000, device block 1300 is in region 1 and stands for
        // logical block F + M + 1.
        const u32 r = (block - m_FS_Start) / kRegionBlocks;
        if (m_FS_Used && r < m_region_num)
            LayOwnPageAs(m_FS_Start + m_logical_blk_num + r, page, device, laid);
        return;
    }
    // The code area's own pages: the header on logical block 0, the lists on partition 2's
    // first block (whatever partition 2 is, where it lies in the code area), the block tables on
    // their partitions' first blocks.
    std::vector<u32> owners = {0, m_parts.start[1]};
    for (u32 i = 0; i < m_Codepart_num; ++i)
        owners.push_back(m_parts.start[i]);
    // Partitions may share a first block, and partition 2 is listed twice when it is a code
    // partition; without this step its page would be laid twice.
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    // A block skipped from block 0 lies at most as many blocks up as a socket may list bad.
    const auto laid_here = [&](u32 l) {
        // In a skipped run, logical block 50 with 20 bad blocks allowed can lie on device blocks
        // 50 to 70. The place of a fixed-base run follows its predecessor's, so no such limit is
        // applied to it.
        for (const CodeRun& run : m_code_runs)
            if (l >= run.first && l - run.first < run.count)
                return run.from_partition >= 0 || (block >= l && block - l <= m_blk_bad_max);
        return false;
    };
    // The test against m_FS_Start also drops the start value of an unused partition 2.
    for (const u32 l : owners)
        if (l < m_FS_Start && laid_here(l))
            LayOwnPageAs(l, page, device, laid);
}

MtkFtlCore::~MtkFtlCore()
{
    for (int s = 0; s < 4; ++s) {
        m_BlockMap_p[s].reset();
        m_PageBuf_p[s].reset();
        m_BadBlksInRegion[s].reset();
    }
}
