/*
 * Places the blocks of a flash image on up to four sockets, working round the bad blocks of each
 * device. Initialize reads the layout from host settings and the image, refuses layouts that
 * cannot fit, and marks in the host's program list which image blocks to program. After a
 * bad-block scan, BadBlocksReadNotify runs the FMD 4.x or FMD 5 mapping, which fills one
 * logical-to-device map per socket and fails sockets whose blocks do not fit. BlockNumTranslate
 * then answers from those maps, so it needs a finished mapping. Both phases use the same partition
 * arrays, placement tables and FS region list.
 */
#include "schemes/ftl/mtk_jnv_core.h"

#include <algorithm>
#include <new>

#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/partition_order.h"

using namespace mtk;

namespace {
constexpr u32 kPartitions = 16;
// A partition start with this value means the partition holds no blocks: the overlap, size and run
// checks pass over it. It is a setting's value, while kUnmapped marks an empty map entry.
constexpr u32 kNotUsed = 0xFFFFFFFF;
constexpr u32 kMinMainBytes = 512;   // the layouts' fields and ECC sector lie in the first 512
constexpr u32 kMaxRegions = 255;     // a remap record names its region in one byte
constexpr int SECTLIST_PROGRAM = 1;  // the host's program list
// The low two bits of m_Feature choose the layout format. Format 1 finds its FS through partition
// attributes, the others through the file system settings.
constexpr u32 kFormatMask = 0x3;
} // namespace

void MtkJnvCore::Debug(const char* text) const
{
    if (m_variant.debug_lines)
        dbgputs(text);
}

// The later revision leaves out the commits between the steps that select blocks.
void MtkJnvCore::CommitStep()
{
    // Steps that must commit in both revisions call SectorSelectCommit directly instead of coming
    // through here.
    if (!m_variant.v306)
        m_prog_api_p->SectorSelectCommit();
}

// A missing setting reads as 0, so a caller cannot tell it from a setting of 0. Where that
// difference matters, as for the FS start block, the code calls SFValueGet itself.
u32 MtkJnvCore::Setting(const char* key) const
{
    u32 v = 0;
    if (!m_prog_api_p->SFValueGet(key, &v))
        return 0;
    return v;
}

// AllocateBuffers uses the buffer straight after this call, so it relies on the throw to leave the
// function.
void MtkJnvCore::NoMemory() const
{
    ThrowError(545, m_variant.lines.no_memory, m_variant.file, "No enough memory allocated\n");
}

// The block number goes to the event log first, because the thrown text is fixed and names no
// block. The fault argument is a verb phrase that completes the logged sentence.
void MtkJnvCore::HeaderError(u64 block, const char* fault) const
{
    m_prog_api_p->EventLogPost(strprintf("The FS region header at image block %llu %s.",
                                         static_cast<unsigned long long>(block), fault)
                                   .c_str());
    ThrowError(552, m_variant.lines.region_header, m_variant.file, "FS region header error");
}

// The order matters. ReadPartitions needs the format and FMD version from ReadSettings,
// CheckLayout needs the partitions, and CheckFsTable needs the table from ReadTables. SelectBlocks
// builds m_regions for FMD 5, which CheckGoodDevicePlacement then places, so that check comes
// last.
void MtkJnvCore::Initialize()
{
    BadBlockMgr::Initialize();
    m_own_images.clear();
    Debug(strprintf("%s: Initialize\n", m_variant.name).c_str());
    // This comes before the settings because ReadSettings may already read the image, and later
    // steps divide by the main area size to find pages.
    if (m_mainarea_sz_bytes < kMinMainBytes || m_spare_sz_bytes < SpareLayoutBytes(m_mainarea_sz_bytes))
        ThrowError(552, m_variant.lines.page_geometry, m_variant.file, "Page size not supported.");
    ReadSettings();
    ReadPartitions();
    CheckLayout();
    AllocateBuffers();
    ReadTables();
    CheckFsTable();
    SelectBlocks();
    CheckGoodDevicePlacement();
    Debug(strprintf("end of %s: Initialize\n", m_variant.name).c_str());
}

void MtkJnvCore::ReadSettings()
{
    m_fmd_version = Setting("FMD Version");
    m_ecc_version = Setting("ECC Version");
    m_Feature = Setting("Feature set");
    m_map_table_offset = Setting("Map Table Offset");
    Debug("m_Feature = 0x%4X\n", m_Feature);
    Debug("FMD Version = 0x%4X\n", m_fmd_version);
    m_has_fs = false;
    // Without an FS the code may run to the device's end, so this default serves as the upper
    // bound of the code area. Format 1 leaves through the early return below with it, and
    // ReadPartitions may lower it.
    m_FS_Start_L = m_dev_blocks;
    if ((m_Feature & kFormatMask) == 1) {
        const u32 ex = Setting("Ex-Header Block");
        // One setting carries both block numbers, the first in the low half: 0x00050004 gives 4
        // and 5.
        m_ex_header0 = static_cast<u16>(ex);
        m_ex_header1 = static_cast<u16>(ex >> 16);
        m_ex_addr = Setting("Ex-Header Addr");
        m_ex_header_buf.fill(0xFF);
        return;
    }
    // SFValueGet is called directly so that an absent start, which means no FS, is not taken for
    // an FS at block 0. An all-ones value means no FS as well.
    u32 fs = 0;
    if (!m_prog_api_p->SFValueGet("FielSystem Start Block", &fs) || fs == kNotUsed)
        return;
    m_has_fs = true;
    m_FS_Start_L = fs;
    // The table opens with a word that counts the FS blocks; the entries start four bytes later,
    // which is why the table readers add 4.
    m_logical_blk_num = ImageWord(m_map_table_offset);
    m_FS_Start_P = Setting("FielSystem Start Physical Block");
    m_FS_Blks_P = Setting("FileSystem Physical number of Blocks");
    // The region count sits in bits 8 to 23 of the setting: 0x00000300 gives 3 regions.
    m_region_num = (m_FS_Blks_P >> 8) & 0xFFFF;
}

void MtkJnvCore::ReadPartitions()
{
    const JnvLines& lines = m_variant.lines;
    const u32 format = m_Feature & kFormatMask;
    m_max_partitions = Setting("Max Partitions");
    if (m_max_partitions == 0)
        ThrowError(553, lines.no_partitions, m_variant.file, "Image Error: Number of Partitions set to 0.");
    if (m_max_partitions > kPartitions)
        ThrowError(553, lines.too_many_partitions, m_variant.file, "Max Partitions exceeds 16.");
    // Clears what an earlier initialization left. Entries past m_max_partitions can still be read
    // later, as TableEndLine does with start[3].
    m_parts = {};
    m_attr = {};
    // This is the count when no partition carries the first-FS attribute. For format 1 the earlier
    // revision then has no code partitions, while the later one takes them all as code. A marked
    // partition replaces the value in the loop below.
    m_num_code_partitions = format != 1 || m_variant.v306 ? m_max_partitions : 0;
    bool fs_found = false;
    for (u32 i = 0; i < m_max_partitions; ++i) {
        m_parts.start[i] = Setting(strprintf("MTK Partition %d Start", static_cast<int>(i)).c_str());
        m_parts.size[i] = Setting(strprintf("MTK Partition %d Size", static_cast<int>(i)).c_str());
        m_attr[i] = Setting(strprintf("MTK Partition %d Attribute", static_cast<int>(i)).c_str());
        m_parts.max_blocks[i] = Setting(strprintf("MTK Partition %d Max Blks", static_cast<int>(i)).c_str());
        // A start equal to m_dev_blocks still passes: on 1024 blocks, 1024 is accepted and 1025
        // refused. CheckLayout later bounds start plus size for code partitions that are not
        // empty.
        if (m_parts.start[i] != kNotUsed && m_parts.start[i] > m_dev_blocks) {
            // The event log names the setting beside the scheme's words.
            m_prog_api_p->EventLogPost(strprintf("\"MTK Partition %d Start\" = %u lies past the device's last block "
                                                 "%u.",
                                                 static_cast<int>(i), m_parts.start[i], m_dev_blocks - 1)
                                           .c_str());
            ThrowError(553, lines.start_beyond_device, m_variant.file, "Partition Address exceeds device size.");
        }
        // The first partition with this attribute divides the list, and later marks are ignored.
        // With the mark on partition 5 of 8, partitions 0 to 4 are code and 5 to 7 are FS.
        if (format == 1 && !fs_found && (m_attr[i] & kAttrFirstFs)) {
            fs_found = true;
            m_num_code_partitions = i;
            m_has_fs = true;
        }
        Debug("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(i), m_parts.max_blocks[i],
              m_attr[i] & kAttrMFlash);
    }
    // The blocks below partition 0 are header blocks, which SelectBlocks takes out of the program
    // list.
    m_header_blks = m_parts.start[0];
    m_num_fs_partitions = m_max_partitions - m_num_code_partitions;
    Debug("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
          static_cast<int>(m_max_partitions), static_cast<int>(m_num_code_partitions),
          static_cast<int>(m_num_fs_partitions));
    // In format 1 m_has_fs is set together with n, so n then indexes a partition that was read.
    // For FMD versions other than 5 the FS start stays at the device's end.
    const u32 n = m_num_code_partitions;
    if (format == 1 && m_has_fs && m_fmd_version == kFmd5)
        m_FS_Start_L = m_parts.start[n];
    if (format != 1)
        return;
    // Format 1: a U-Image closes the code partitions, or, in the later revision, stands
    // before a closing B-Image.
    m_uImageIdx = -1;
    // The test of n comes first because n - 1 would wrap to a huge index when there are no code
    // partitions.
    const bool closing_b = m_variant.v306 && n > 0 && (m_attr[n - 1] & kAttrBImage);
    // The line beside a refusal: the partition's Attribute and the last code partition.
    const auto name = [&](u32 i, const char* what) {
        m_prog_api_p->EventLogPost(strprintf("\"MTK Partition %u Attribute\" = 0x%X marks a %s, but MTK Partition %u "
                                             "is the last code partition.",
                                             i, m_attr[i], what, n - 1)
                                       .c_str());
    };
    // Visits the code partitions except the last one. Writing the bound as i + 1 < n keeps the
    // loop empty for n = 0, where n - 1 would wrap.
    for (u32 i = 0; i + 1 < n; ++i) {
        if (m_variant.v306 && (m_attr[i] & kAttrBImage)) {
            name(i, "B-Image");
            ThrowError(553, lines.b_image, m_variant.file, "B-Image is not the last code image");
        }
        if (m_attr[i] & kAttrUImage) {
            if (!closing_b) {
                name(i, "U-Image");
                ThrowError(553, lines.u_image, m_variant.file, "U-Image is not the last code image");
            }
            // Reached only when a B-Image closes the code partitions. A U-Image that is itself the
            // last one is not visited, so the index stays -1 for it.
            m_uImageIdx = static_cast<int>(i);
        }
    }
}

void MtkJnvCore::Refuse(u16 line, const std::string& text) const { ThrowError(553, line, m_variant.file, text.c_str()); }

// Map indexes the scheme would write at or past the device's end, logical blocks the program
// loop never reaches (it ends at D - M), FS regions past the device or too small for the FS
// blocks, and Max spans that cannot hold their partition.
void MtkJnvCore::CheckLayout()
{
    const JnvLines& lines = m_variant.lines;
    // Partition 0's start ends the header blocks: unused, it would leave every block out.
    if (m_parts.start[0] == kNotUsed)
        Refuse(lines.no_used_partition, "MTK Partition 0 is not used: every image block would be a header block.");
    // The code partitions are placed, and their blocks kept in the program list, one after the
    // other: one below or inside the partition before it would lose blocks of either.
    std::vector<ftl::PartitionSpan> spans;
    // Unused partitions stay out of the list, since their start value is a marker and not a
    // position that could overlap another.
    for (u32 i = 0; i < m_num_code_partitions; ++i)
        if (m_parts.start[i] != kNotUsed)
            spans.push_back({i, m_parts.start[i], m_parts.size[i]});
    if (const auto line = ftl::CrossedPartitionsLine("MTK Partition ", spans)) {
        m_prog_api_p->EventLogPost(line->c_str());
        Refuse(lines.start_beyond_device, "Partition overlap.");
    }
    const char* beyond = "Partition Address exceeds device size.";
    // Only this combination takes its region count, FS block count and physical start from the
    // settings. FMD 5 regions come from headers in the image, and MakeFSData bounds them there.
    const bool fmd4_fs = m_has_fs && m_fmd_version != kFmd5 && (m_Feature & kFormatMask) != 1;
    // The FS area's blocks, named beside the scheme's words.
    const auto fs_beyond = [&] {
        m_prog_api_p->EventLogPost(strprintf("The FS area from block %u (%u blocks and %u pattern blocks) reaches past "
                                             "the device's last block %u.",
                                             m_FS_Start_L, m_logical_blk_num, m_region_num, m_dev_blocks - 1)
                                       .c_str());
        ThrowError(553, lines.area_beyond_device, m_variant.file, beyond);
    };
    // The sum is made in 64 bits so that large settings cannot wrap below the device size. With
    // 1024 device blocks, a start of 900, 100 FS blocks and 25 pattern blocks make 1025 and are
    // refused.
    if (m_has_fs && m_fmd_version != kFmd5 &&
        u64{m_FS_Start_L} + m_logical_blk_num + m_region_num > m_dev_blocks)
        fs_beyond();
    if (m_has_fs && m_FS_Start_L > m_dev_blocks)
        fs_beyond();
    // This limit is tighter than the device's end, because the blocks allowed to be bad are held
    // back. The area may fit the device and still be refused here; an empty FS area, where fs_end
    // equals the start, is let through.
    const u32 programmed = NumBlocksProgGet();
    const u64 fs_end = u64{m_FS_Start_L} + m_logical_blk_num + m_region_num;
    if (fmd4_fs && fs_end > m_FS_Start_L && fs_end > programmed)
        Refuse(lines.past_program,
               strprintf("FS blocks and pattern blocks %d to %d reach past block %d, the last one programmed "
                         "(device blocks less BB: max allowed).",
                         static_cast<int>(m_FS_Start_L), static_cast<int>(fs_end - 1), static_cast<int>(programmed - 1)));
    // The earlier tests bound the logical FS blocks. This one bounds the device blocks the regions
    // occupy, which begin at a start of their own.
    if (fmd4_fs && u64{m_FS_Start_P} + u64{kRegionBlocks} * m_region_num > m_dev_blocks)
        Refuse(lines.regions_beyond,
               strprintf("FS regions from FielSystem Start Physical Block %d (%d regions of %d blocks) exceed device "
                         "size.",
                         static_cast<int>(m_FS_Start_P), static_cast<int>(m_region_num), static_cast<int>(kRegionBlocks)));
    // Each region takes kRegionCapacity FS blocks at most. FsAreaLine later subtracts the FS block
    // count from this capacity, and this refusal keeps that subtraction from wrapping for FMD 4.x.
    if (fmd4_fs && u64{m_logical_blk_num} > u64{kRegionCapacity} * m_region_num)
        Refuse(lines.fs_capacity,
               strprintf("FS area of %d blocks exceeds the %d blocks its %d regions hold.",
                         static_cast<int>(m_logical_blk_num), static_cast<int>(kRegionCapacity * m_region_num),
                         static_cast<int>(m_region_num)));
    const JnvCodeArea area = CodeArea();
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        const u32 start = m_parts.start[i], size = m_parts.size[i];
        // An empty or unused partition has no last block, so the ranges below would have no
        // meaning for it.
        if (start == kNotUsed || size == 0)
            continue;
        if (u64{start} + size > programmed)
            Refuse(lines.past_program,
                   strprintf("MTK Partition %d (blocks %d to %d) reaches past block %d, the last one programmed "
                             "(device blocks less BB: max allowed).",
                             static_cast<int>(i), static_cast<int>(start), static_cast<int>(u64{start} + size - 1),
                             static_cast<int>(programmed - 1)));
        // Max Blks matters only where partition i + 1 takes its base from it. With a size of 40
        // and a span of 32, the next partition would start 8 blocks before this one ends.
        if (MaxSpanSetsBase(area, m_parts, m_fmd_version == kFmd5, i + 1) && m_parts.max_blocks[i] < size)
            Refuse(lines.max_below_size,
                   strprintf("MTK Partition %d Max Blks %d is below its Size %d: partition %d would share its blocks.",
                             static_cast<int>(i), static_cast<int>(m_parts.max_blocks[i]), static_cast<int>(size),
                             static_cast<int>(i + 1)));
    }
}

// FMD 4.x: each FS block's placement value must name a position inside the regions.
void MtkJnvCore::CheckFsTable() const
{
    // Valid values run from 0 to capacity - 1. The table is empty for FMD 5 and without an FS, and
    // then there is nothing to refuse.
    const u64 capacity = u64{kRegionCapacity} * m_region_num;
    for (std::size_t j = 0; j < m_fs_table.size(); ++j)
        if (m_fs_table[j] >= capacity)
            Refuse(m_variant.lines.fs_capacity,
                   strprintf("FS block %d has the placement value %d, past the %d blocks its %d regions hold.",
                             static_cast<int>(j), static_cast<int>(m_fs_table[j]), static_cast<int>(capacity),
                             static_cast<int>(m_region_num)));
}

// Runs the same placement functions as the socket mapping, but with an empty bad-block list. A
// layout that fails even then would fail on every device, so it is refused before any socket is
// scanned.
void MtkJnvCore::CheckGoodDevicePlacement()
{
    const JnvLines& lines = m_variant.lines;
    const JnvCodeArea area = CodeArea();
    // Scratch maps local to this check; the per-socket maps stay untouched until the real mapping.
    std::vector<u32> map(m_dev_blocks, kUnmapped), positions(m_dev_blocks, kUnmapped);
    if (m_fmd_version == kFmd5) {
        if (JnvTableEnd ended; !PlaceJnvFmd5Code({}, area, m_parts, m_code_table, map, positions, &ended)) {
            m_prog_api_p->EventLogPost(TableEndLine(ended, positions).c_str());
            Refuse(lines.code_past_device,
                   "The code block table ends before every code block has its entry, on a device without bad blocks.");
        }
        std::vector<RemapRecord> records;
        for (std::size_t r = 0; m_has_fs && r < m_regions.size(); ++r)
            if (PlaceFmd5Region({}, m_regions[r], static_cast<u8>(r), map, records, m_blk_bad_max).out_of_blocks)
                Refuse(lines.code_past_device,
                       strprintf("FS region %d finds no map or reserve block, on a device without bad blocks.",
                                 static_cast<int>(r)));
    } else {
        // The result is the last device block the code takes, or nothing when no code was placed.
        // Ending exactly on the FS physical start is refused too, since the first pattern block
        // goes there. Format 1 is left out because it reads no such start.
        const std::optional<u32> last = PlaceJnvCode({}, area, m_parts, map);
        if (m_has_fs && area.format != 1 && last && *last >= m_FS_Start_P)
            Refuse(lines.code_reaches_fs,
                   strprintf("The code partitions end on block %d, on or past \"FielSystem Start Physical Block\" %d, "
                             "where the first FS region's pattern block goes, on a device without bad blocks.",
                             static_cast<int>(*last), static_cast<int>(m_FS_Start_P)));
        // A region that the placement table gives more FS blocks in a row than it holds fails
        // every socket alike.
        if (m_has_fs && area.format != 1) {
            // The per-region counts are local, so m_BadBlksInRegion keeps only figures from real
            // devices. CheckFsTable has already bounded each entry alone; this run finds entries
            // that are valid singly but overfill a region together.
            const FsArea fs{m_FS_Start_L, m_region_num, m_logical_blk_num, false, m_FS_Start_P};
            std::vector<u32> counts(m_region_num);
            FsStop at;
            if (PlaceFileSystem({}, fs, [this](u32 j) { return m_fs_table[j]; }, counts, map, &at) ==
                FsFault::PastRegion)
                Refuse(lines.fs_capacity,
                       RegionOverfullText(fs, at, m_map_table_offset / (m_page_sz_bytes * m_pages_per_blk)));
        }
    }
    // Looks only at the runs that get programmed, because a header or gap block may have no entry
    // in the map.
    if (const auto past = FirstPastDevice(map, ProgrammedRuns(), m_dev_blocks))
        Refuse(lines.code_past_device,
               strprintf("Block %d goes to block %d, past the device, on a device without bad blocks.",
                         static_cast<int>(past->logical), static_cast<int>(past->device)));
}

// The line beside that refusal: the image block without an entry, its partition, where the
// image's table lies, and the Max span that started the partition's entries, where one did.
std::string MtkJnvCore::TableEndLine(const JnvTableEnd& ended, std::span<const u32> positions) const
{
    // The offset counts main data only, so it is divided by the main area size and not by the full
    // page. With 2048-byte main areas and 64 pages per block, offset 393216 is page 192, which is
    // image block 3 page 0.
    const u32 table_page = m_map_table_offset / m_mainarea_sz_bytes;
    std::string line = strprintf("Image block %u of MTK Partition %u finds no entry in the code block table of %u "
                                 "entries (from image block %u page %u)",
                                 ended.block, ended.partition, static_cast<u32>(m_code_table.size()),
                                 table_page / m_pages_per_blk, table_page % m_pages_per_blk);
    // The partition before the one that failed. The subtraction wraps for partition 0, but the
    // test for 2 or more comes before p is used.
    const u32 p = ended.partition - 1;
    if (ended.partition >= 2 && m_parts.max_blocks[p] != 0) {
        // The failing partition's entries begin where partition p's first entry lies plus its Max
        // Blks. They begin kJnvPartition3Gap later still when partition p ends exactly at the
        // start of partition 3.
        u64 first = u64{MapAt(positions, m_parts.start[p])} + m_parts.max_blocks[p];
        if (u64{m_parts.start[p]} + m_parts.size[p] == m_parts.start[3])
            first += kJnvPartition3Gap;
        line += strprintf(": \"MTK Partition %u Max Blks\" = %u starts its entries at entry %llu", p,
                          m_parts.max_blocks[p], static_cast<unsigned long long>(first));
    }
    return line + ".";
}

// Buffers that exist are kept when Initialize runs again, so the fills here happen only on first
// reservation. Stale map entries are removed by ClearedMap at the start of each mapping instead.
void MtkJnvCore::AllocateBuffers()
{
    const bool fmd5 = m_fmd_version == kFmd5;
    for (int s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s]) {
            if (!m_dwBlockMap[s].reserve(m_prog_api_p, m_dev_blocks))
                NoMemory();
            m_dwBlockMap[s].fill(kUnmapped);
        }
        if (!m_page_buf[s]) {
            m_page_buf[s].reset(new (std::nothrow) u8[m_page_sz_bytes]);
            if (!m_page_buf[s])
                NoMemory();
            std::fill_n(m_page_buf[s].get(), m_page_sz_bytes, u8{0xFF});
        }
        // Only FMD 5 records which table entry each code block took, so the others leave this
        // buffer empty, and ClearedMap tests for that.
        if (fmd5 && !m_remap_idx[s]) {
            if (!m_remap_idx[s].reserve(m_prog_api_p, m_dev_blocks))
                NoMemory();
            m_remap_idx[s].fill(kUnmapped);
        }
    }
    if (!fmd5) {
        // The run of image bytes that ends where the block table starts.
        m_pattern_data.assign(m_page_sz_bytes, 0xFF);
        // With less than a full page before the table the subtraction would wrap, so the pattern
        // page stays all 0xFF. OwnPageWithMarkByte then finds no mark byte in it.
        if (m_map_table_offset >= m_page_sz_bytes) {
            ImagePageInfo dst;
            dst.beg_data_p = m_pattern_data.data();
            dst.buf_last = m_pattern_data.data() + m_pattern_data.size() - 1;
            m_prog_api_p->ImageBufGet(m_map_table_offset - m_page_sz_bytes, &dst, m_page_sz_bytes);
        }
        Debug("Make m_pattern_data : %4X\n", m_map_table_offset);
    }
}

void MtkJnvCore::ReadTables()
{
    m_code_table.clear();
    m_fs_table.clear();
    if (m_fmd_version == kFmd5) {
        // One entry per device block at most; none past the image's main data.
        const u64 main_data = ImageBytes() / m_page_sz_bytes * m_mainarea_sz_bytes;
        // The comparison guards the unsigned subtraction: a table at or past the end of the main
        // data gives no entries. With 4096 bytes of main data and an offset of 1024, (4096 - 1024
        // - 4) / 4 leaves room for 767.
        const u64 room = main_data > u64{m_map_table_offset} + 4 ? (main_data - m_map_table_offset - 4) / 4 : 0;
        const u32 entries = static_cast<u32>(std::min<u64>(room, m_dev_blocks));
        for (u32 t = 0; t < entries; ++t)
            m_code_table.push_back(GetBlkDataInFile(t));
    } else if (m_has_fs) {
        for (u32 j = 0; j < m_logical_blk_num; ++j)
            m_fs_table.push_back(GetPhyBlkForFS(m_map_table_offset, j));
    }
}

// Changes the host's program list and leaves the blocks it does not name as the host had them. FS
// selection comes before the code partitions because MakeFSData also builds the region list.
// Throws when nothing in the programmable range ends up selected.
void MtkJnvCore::SelectBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 d = m_dev_blocks, s0 = std::min(m_header_blks, d);
    for (u32 b = 0; b < s0; ++b) {
        host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
        Debug("header_blk = %d does not programmed\n", static_cast<int>(b));
    }
    CommitStep();
    if (m_has_fs) {
        if (m_fmd_version == kFmd5) {
            Debug("Make MakeFSData\n");
            MakeFSData();
        } else {
            // Pattern blocks follow the FS blocks in logical numbering, one per region. An FS
            // start of 500 with 300 blocks and 4 regions puts them at 800 to 803; they are always
            // selected, and blocks from 804 on are dropped.
            const u32 patterns = m_FS_Start_L + m_logical_blk_num;
            for (u32 r = 0; r < m_region_num; ++r) {
                host.SectorSelectSet(SECTLIST_PROGRAM, patterns + r, true);
                Debug("pattern block %d programmed\n", static_cast<int>(patterns + r));
            }
            CommitStep();
            for (u32 b = patterns + m_region_num; b < d; ++b)
                host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
            CommitStep();
        }
        Debug("Make m_dwReMapIndex\n");
        for (int s = 0; s < 4; ++s) {
            // Room for m_blk_bad_max records is enough, as the same number is passed to
            // PlaceFmd5Region as its limit. The per-region counters belong to FMD 4.x alone and
            // are left empty for FMD 5.
            m_remap_records[s].clear();
            m_remap_records[s].reserve(m_blk_bad_max);
            m_BadBlksInRegion[s].assign(m_fmd_version == kFmd5 ? 0 : m_region_num, 0);
        }
    }
    const u32 n = m_num_code_partitions;
    for (u32 i = 0; i < n; ++i) {
        if (m_parts.start[i] < d)
            host.SectorSelectSet(SECTLIST_PROGRAM, m_parts.start[i], true);
        Debug("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(m_parts.start[i]));
        // Drops the gap between this partition's end and the next start. With start 10, size 4 and
        // the next start at 20, block 10 is selected, 11 to 13 keep the host's choice and 14 to 19
        // are dropped. The 64-bit end cannot wrap.
        const u64 end = u64{m_parts.start[i]} + m_parts.size[i];
        const u64 next = std::min<u64>(i + 1 < n ? m_parts.start[i + 1] : m_FS_Start_L, d);
        for (u64 b = end; b < next; ++b)
            host.SectorSelectSet(SECTLIST_PROGRAM, static_cast<u32>(b), false);
        Debug("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end), static_cast<int>(next));
        host.SectorSelectCommit();
    }
    // CommitStep did nothing in this revision, and the loop above commits nothing when there are
    // no code partitions, so changes may still be pending here.
    if (m_variant.v306)
        host.SectorSelectCommit();
    DeselectUnmapped();
    // A layout that leaves no block to program holds no partition in use.
    const u32 programmed = NumBlocksProgGet();
    // Looks for the first selected block in the range the program loop covers. A selection beyond
    // that range would never be programmed and does not count.
    u32 b = 0;
    while (b < programmed && !host.SectorSelectGet(SECTLIST_PROGRAM, b))
        ++b;
    if (b == programmed)
        Refuse(m_variant.lines.no_used_partition, "No MTK Partition is used: no block would be programmed.");
}

// Code blocks that no placement maps would all land on the device's last block: they are
// not programmed.
void MtkJnvCore::DeselectUnmapped()
{
    // FS blocks are outside this check, so it stops at the FS start, or at the device's end when
    // there is no FS.
    const u32 end = std::min(m_FS_Start_L, m_dev_blocks);
    std::vector<bool> mapped(end, false);
    if (m_fmd_version == kFmd5) {
        // For FMD 5 the partition ranges alone decide which blocks count as mapped; the code table
        // is not consulted. The 64-bit counter keeps an unused start from wrapping, and since it
        // lies past end the loop does not run for it.
        for (u32 i = 0; i < m_num_code_partitions; ++i) {
            const u64 first = i == 0 ? m_header_blks : m_parts.start[i];
            for (u64 b = first; b < first + m_parts.size[i] && b < end; ++b)
                mapped[static_cast<std::size_t>(b)] = true;
        }
    } else {
        // Places the code with no bad blocks and keeps only whether each logical block received a
        // place. The format decides which blocks do.
        std::vector<u32> scratch(end, kUnmapped);
        PlaceJnvCode({}, CodeArea(), m_parts, scratch);
        for (u32 b = 0; b < end; ++b)
            mapped[b] = scratch[b] != kUnmapped;
    }
    // A code partition block that no placement maps would hold image data nowhere.
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        const u32 start = m_parts.start[i];
        if (start == kNotUsed)
            continue;
        // A block inside a partition must have a place, so a missing one stops the job here. The
        // unmapped blocks that remain are gaps between partitions, and the loop below merely
        // deselects them.
        for (u64 b = std::max(start, m_header_blks); b < u64{start} + m_parts.size[i] && b < end; ++b)
            if (!mapped[static_cast<std::size_t>(b)])
                Refuse(m_variant.lines.unplaced,
                       strprintf("Format %d of Feature set places no block of MTK Partition %d (blocks %d to %d).",
                                 static_cast<int>(m_Feature & kFormatMask), static_cast<int>(i), static_cast<int>(start),
                                 static_cast<int>(u64{start} + m_parts.size[i] - 1)));
    }
    bool changed = false;
    for (u32 b = std::min(m_header_blks, end); b < end; ++b)
        if (!mapped[b]) {
            m_prog_api_p->SectorSelectSet(SECTLIST_PROGRAM, b, false);
            changed = true;
        }
    if (changed)
        m_prog_api_p->SectorSelectCommit();
}

// Walks each FS disk as a chain of regions, each starting with its own header, whose block count
// tells where the next begins. Fills m_regions, drops the header blocks from the program list and
// selects the map blocks. Errors leave by throwing, with the regions so far already in the list.
void MtkJnvCore::MakeFSData()
{
    Debug(strprintf("%s: MakeFSData\n", m_variant.name).c_str());
    FlashProgAPI& host = *m_prog_api_p;
    struct Disk {
        u32 start, blocks;
    };
    std::vector<Disk> disks;
    // In format 1 each FS partition is a disk of its own; the other formats have one disk, given
    // by the FS settings.
    if ((m_Feature & kFormatMask) == 1) {
        for (u32 d = 0; d < m_num_fs_partitions; ++d)
            disks.push_back({m_parts.start[m_num_code_partitions + d], m_parts.size[m_num_code_partitions + d]});
    } else {
        disks.push_back({m_FS_Start_L, m_logical_blk_num});
    }
    Debug("disk_loop = %d\n", static_cast<int>(disks.size()));
    const u64 block_bytes = u64{m_page_sz_bytes} * m_pages_per_blk;
    m_regions.clear();
    for (std::size_t d = 0; d < disks.size(); ++d) {
        Debug("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(disks[d].start),
              static_cast<int>(disks[d].blocks));
        if (disks[d].start == kNotUsed)
            continue;
        // The counter advances by the size read from each header, so a disk at block 600 with 300
        // blocks and regions of 100 has its headers at 600, 700 and 800.
        for (u64 c = 0; c < disks[d].blocks;) {
            const u64 first = disks[d].start + c;
            std::array<u8, kRegionHeaderBytes> bytes{};
            if ((first + 1) * block_bytes > ImageBytes())
                HeaderError(first, "lies past the image's end");
            ReadImage(first * block_bytes, bytes);
            Fmd5Region region;
            region.header = ParseRegionHeader(bytes);
            const RegionHeader& h = region.header;
            const u64 table_at = first * block_bytes + kRegionHeaderBytes;
            // The table follows the header bytes directly. Its length is checked in 64 bits before
            // the buffer is sized, so a damaged count cannot wrap or ask for an enormous
            // allocation.
            if (table_at + 4 * u64{h.physical_blocks} > ImageBytes())
                HeaderError(first, strprintf("lists %u blocks, past the image's end", h.physical_blocks).c_str());
            std::vector<u8> raw(4 * std::size_t{h.physical_blocks});
            ReadImage(table_at, raw);
            for (u32 t = 0; t < h.physical_blocks; ++t)
                region.table.push_back(load_le32(&raw[4 * std::size_t{t}]));
            if (!RegionSound(region))
                HeaderError(first, "does not describe a region the scheme can lay out");
            // RegionBlocks returns an optional that is dereferenced untested, so this line depends
            // on RegionSound having accepted the region just before.
            const u32 blocks = *RegionBlocks(h);
            if (first + blocks > m_dev_blocks) {
                m_prog_api_p->EventLogPost(strprintf("The FS region at image block %llu (%u blocks) reaches past the "
                                                     "device's last block %u.",
                                                     static_cast<unsigned long long>(first), blocks, m_dev_blocks - 1)
                                               .c_str());
                ThrowError(553, m_variant.lines.area_beyond_device, m_variant.file,
                           "Partition Address exceeds device size.");
            }
            if (first + blocks > NumBlocksProgGet())
                Refuse(m_variant.lines.past_program,
                       strprintf("FS region at block %d (blocks %d to %d) reaches past block %d, the last one "
                                 "programmed (device blocks less BB: max allowed).",
                                 static_cast<int>(first), static_cast<int>(first), static_cast<int>(first + blocks - 1),
                                 static_cast<int>(NumBlocksProgGet() - 1)));
            // The upper 24 bits of an entry are the device block: 0x00012C05 names block 300.
            for (const u32 e : region.table)
                if (e >> 8 >= m_dev_blocks)
                    Refuse(m_variant.lines.regions_beyond,
                           strprintf("FS region at block %d names device block %d, past the device.",
                                     static_cast<int>(first), static_cast<int>(e >> 8)));
            // A region is refused when 255 are already held, so indexes run from 0 to 254 and
            // survive the cast to u8 at placement.
            if (m_regions.size() >= kMaxRegions)
                ThrowError(553, m_variant.lines.too_many_regions, m_variant.file, "Too many FS regions");
            for (u32 b = 0; b < h.header_blocks; ++b)
                host.SectorSelectSet(SECTLIST_PROGRAM, static_cast<u32>(first + b), false);
            CommitStep();
            // The map block comes right after the header blocks: a region at 600 with one header
            // block has it at 601.
            region.map_block = static_cast<u32>(first + h.header_blocks);
            region.first_disk = d == 0;
            host.SectorSelectSet(SECTLIST_PROGRAM, region.map_block, true);
            host.SectorSelectCommit();
            c += blocks;
            Debug("logical_blk_idx = %d \n", static_cast<int>(c));
            m_regions.push_back(std::move(region));
        }
    }
    // For FMD 5 the number of regions found in the image replaces the one taken from the settings.
    m_region_num = static_cast<u32>(m_regions.size());
    Debug("region_num = %d \n", static_cast<int>(m_region_num));
    for (std::size_t r = 0; r < m_regions.size(); ++r) {
        Debug("m_logical_remap_blk[%d].log_blk_num = %d \n", static_cast<int>(r),
              static_cast<int>(m_regions[r].map_block));
        Debug("m_logical_remap_blk[%d].mapping_table_size = %d \n", static_cast<int>(r),
              static_cast<int>(m_regions[r].header.mapping_table_size));
    }
}

// Counts spare bytes as well, since the image stores full pages. The first factor is widened so
// that the product is computed in 64 bits.
u64 MtkJnvCore::ImageBytes() const { return u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes; }

// The buffer is filled with 0xFF first, so bytes the host does not deliver look erased. Offsets
// beyond 32 bits are not requested at all, and such a read stays all 0xFF.
void MtkJnvCore::ReadImage(u64 offset, std::span<u8> out, bool exchange) const
{
    std::fill(out.begin(), out.end(), u8{0xFF});
    if (out.empty() || offset > 0xFFFFFFFFu)
        return;
    ImagePageInfo dst;
    dst.beg_data_p = out.data();
    dst.buf_last = out.data() + out.size() - 1;
    m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, static_cast<u32>(out.size()));
    // On 16-bit devices the bytes change places in pairs, 11 22 33 44 becoming 22 11 44 33; an odd
    // last byte stays where it is.
    if (exchange && m_dev_word_size == 2)
        for (std::size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
}

u32 MtkJnvCore::ImageWord(u64 offset) const
{
    std::array<u8, 4> bytes{};
    ReadImage(offset, bytes);
    return load_le32(bytes.data());
}

// Block-table entry t lies at main-data offset MTO + 4 + 4t: the image interleaves each
// page's spare bytes, which the offset does not count.
u32 MtkJnvCore::GetBlkDataInFile(u32 index) const
{
    const u64 o = u64{m_map_table_offset} + 4 + 4 * u64{index};
    // One spare area is added for each full main area before the entry. With 2048 main and 2112
    // total bytes, a table offset of 2040 puts entry 1 at 2048, which is page 1 and raw offset
    // 2112.
    const u64 p = o / m_mainarea_sz_bytes;
    return ImageWord(o + p * (m_page_sz_bytes - m_mainarea_sz_bytes));
}

// Here the base is a raw image offset, with no spare bytes added as GetBlkDataInFile does. Base
// 0x1000 and index 3 read the word at 0x1010.
u32 MtkJnvCore::GetPhyBlkForFS(u32 base, u32 index) const { return ImageWord(u64{base} + 4 + 4 * u64{index}); }

// Logs the line and reports the failure for one socket through a bit mask, so socket 2 becomes
// 0x04. True means the host answered 0, which callers take as the request to stop the whole job.
bool MtkJnvCore::FailSocket(int s, const std::string& line)
{
    m_prog_api_p->EventLogPost(line.c_str());
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

std::string MtkJnvCore::FsAreaLine(int s, u32 count) const
{
    const u32 allowed = kRegionCapacity * m_region_num - m_logical_blk_num;
    return strprintf("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", static_cast<int>(count),
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(allowed));
}

std::string MtkJnvCore::RemapLine(int s) const
{
    return strprintf("Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
}

// Tells whether the pattern page puts a byte other than 0xFF where the bad-block mark is read, and
// if so where that page goes: page 0 of the first pattern block, in logical numbering. When it
// returns false, block and page are left unchanged.
bool MtkJnvCore::OwnPageWithMarkByte(u32& block, u32& page)
{
    const std::size_t mark = std::size_t{m_mainarea_sz_bytes} + m_mark_place.spare_byte;
    if (!m_has_fs || m_fmd_version == kFmd5 || m_region_num == 0 || mark >= m_pattern_data.size() ||
        m_pattern_data[mark] == 0xFF)
        return false;
    block = m_FS_Start_L + m_logical_blk_num;
    page = 0;
    return true;
}

// The earlier revision clears the records too, but later and socket by socket, inside
// FMD5MapBlocks.
void MtkJnvCore::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // The later revision clears the records before each scan, so that the records of one
    // power-up never mix with those of the next.
    if (m_variant.v306 && m_fmd_version == kFmd5)
        for (auto& records : m_remap_records)
            records.clear();
}

// Returns true when the job must stop, either because the base class says so or because a reported
// socket failure was answered that way. A failed socket alone does not end the work; the others
// are still mapped.
bool MtkJnvCore::BadBlocksReadNotify()
{
    Debug(strprintf("%s: BadBlocksReadNotify\n", m_variant.name).c_str());
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    u32 failed = 0; // sockets failed here are not failed again for the same FS area
    const u32 format = m_Feature & kFormatMask;
    if (m_has_fs && format != 1) {
        const u32 allowed = kRegionCapacity * m_region_num - m_logical_blk_num;
        // The last block of the FS area, inclusive and held within 32 bits: a start of 500 with
        // 200 blocks of regions gives 699. With no regions there is no such range, so the count
        // below is set to 0 instead.
        const u64 last = std::min<u64>(u64{m_FS_Start_P} + u64{kRegionBlocks} * m_region_num, 0x100000000u) - 1;
        for (int s = 0; s < 4; ++s) {
            const u32 count =
                m_region_num == 0 ? 0 : BadBlocksIn(BadBlockList(s), m_FS_Start_P, static_cast<u32>(last));
            if (count <= allowed)
                continue;
            failed |= 1u << s;
            if (FailSocket(s, FsAreaLine(s, count)))
                stop = true;
        }
    }
    if (stop)
        return true;
    // FMD4MapBlocks receives the mask of sockets already failed, so that it does not report the
    // same FS area twice.
    stop = m_fmd_version == kFmd5 ? FMD5MapBlocks() : FMD4MapBlocks(failed);
    // Only the earlier revision builds these pages, and only after a mapping that did not stop the
    // job. GetExtBlkData runs first because its result is the input of MakeExHeaderPage.
    if (!stop && format == 1 && !m_variant.v306)
        for (int s = 0; s < 4; ++s) {
            GetExtBlkData(m_ex_header_data[s]);
            MakeExHeaderPage(m_ex_header_data[s], X(s));
        }
    return stop;
}

// Bundles the layout values the placement functions need, so that the checks and the mapping work
// from the same ones. The last field is a bit mask of rotated partitions: marks on 1 and 3 give
// 0xA. Partition 0 is never tested, and the earlier revision leaves the mask at 0.
JnvCodeArea MtkJnvCore::CodeArea() const
{
    JnvCodeArea area{m_Feature & kFormatMask, m_header_blks, m_num_code_partitions, m_FS_Start_L, 0};
    if (m_variant.v306)
        for (u32 j = 1; j < m_num_code_partitions; ++j)
            if (m_attr[j] & kAttrRotated)
                area.rotated |= 1u << j;
    return area;
}

// Mapping starts from empty entries, because a place left over from the previous device would pass
// for one given now. The returned span points into the member buffer, so writes through it change
// the socket's map.
std::span<u32> MtkJnvCore::ClearedMap(int s)
{
    m_dwBlockMap[s].fill(kUnmapped);
    if (m_remap_idx[s])
        m_remap_idx[s].fill(kUnmapped);
    return m_dwBlockMap[s].span();
}

std::string MtkJnvCore::FsStartLine(int s, u32 block) const
{
    return strprintf("FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start_P),
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(block));
}

// Searches the map backwards from device block to image block to name the culprit. If several code
// blocks share the device block, the highest logical one is named; if none matches, the line says
// 0.
std::string MtkJnvCore::CodeOnPatternBlockLine(int s, u32 last) const
{
    const std::span<const u32> map = m_dwBlockMap[s].span();
    u32 logical = 0;
    for (u32 l = 0; l < m_FS_Start_L && l < map.size(); ++l)
        if (map[l] == last)
            logical = l;
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (last == m_FS_Start_P)
        return strprintf("Image block %d, the last code block, goes to block %d on DUT%d: the first FS region's pattern "
                         "block (\"FielSystem Start Physical Block\" %d), which the code must end below.\n",
                         static_cast<int>(logical), static_cast<int>(last), dut, static_cast<int>(m_FS_Start_P));
    return strprintf("Image block %d, the last code block, goes to block %d on DUT%d, past block %d where the first FS "
                     "region starts with its pattern block (\"FielSystem Start Physical Block\"): the code must end "
                     "below it.\n",
                     static_cast<int>(logical), static_cast<int>(last), dut, static_cast<int>(m_FS_Start_P));
}

// Maps each socket in turn: code first, then the FS regions behind it. A socket that fails one
// step skips the rest of its steps, while the remaining sockets still get their maps. The failed
// mask holds the sockets already reported for their FS area.
bool MtkJnvCore::FMD4MapBlocks(u32 failed)
{
    Debug(strprintf("%s: FMD4MapBlocks\n", m_variant.name).c_str());
    bool stop = false;
    const JnvCodeArea area = CodeArea();
    for (int s = 0; s < 4; ++s) {
        const BadList bad = BadBlockList(s);
        const std::span<u32> map = ClearedMap(s);
        const std::optional<u32> last = PlaceJnvCode(bad, area, m_parts, map);
        if (!m_has_fs) {
            FailMisplaced(s, stop);
            continue;
        }
        // The first region's pattern block is its first good block from P0 on: the code
        // must end below P0.
        if (last && *last >= m_FS_Start_P) {
            // Format 1 reads no physical FS start: P0 is 0 there.
            if (area.format != 1)
                m_prog_api_p->EventLogPost(CodeOnPatternBlockLine(s, *last).c_str());
            stop |= FailSocket(s, FsStartLine(s, *last));
            continue;
        }
        if (area.format == 1) {
            stop |= FailSocket(s, "Format 3 does not use FMD4x \n");
            continue;
        }
        Debug("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", static_cast<int>(m_FS_Start_L),
              static_cast<int>(m_logical_blk_num), static_cast<int>(m_FS_Start_P));
        const FsArea fs{m_FS_Start_L, m_region_num, m_logical_blk_num, false, m_FS_Start_P};
        // Writes the FS part of the socket's map and its bad-block counts per region. The table
        // entries used here were checked against the capacity during Initialize.
        const FsFault fault = PlaceFileSystem(bad, fs, [this](u32 j) { return m_fs_table[j]; },
                                              m_BadBlksInRegion[s], map);
        if (fault != FsFault::None) {
            if (!(failed & (1u << s))) {
                const u64 last_fs =
                    std::min<u64>(u64{m_FS_Start_P} + u64{kRegionBlocks} * m_region_num, 0x100000000u) - 1;
                const u32 count = m_region_num == 0 ? 0 : BadBlocksIn(bad, m_FS_Start_P, static_cast<u32>(last_fs));
                stop |= FailSocket(s, FsAreaLine(s, count));
            }
            continue;
        }
        // A socket reported earlier is not tested again, so it does not collect a second failure
        // line.
        if (!(failed & (1u << s)))
            FailMisplaced(s, stop);
    }
    return stop;
}

// Lists the logical ranges that are programmed, as pairs with the end excluded: a partition at 10
// with 4 blocks gives (10, 14). The misplacement checks look only inside these ranges.
std::vector<std::pair<u64, u64>> MtkJnvCore::ProgrammedRuns() const
{
    std::vector<std::pair<u64, u64>> runs;
    for (u32 i = 0; i < m_num_code_partitions; ++i)
        if (m_parts.start[i] != kNotUsed)
            runs.emplace_back(m_parts.start[i], u64{m_parts.start[i]} + m_parts.size[i]);
    if (m_has_fs && m_fmd_version != kFmd5)
        runs.emplace_back(m_FS_Start_L, u64{m_FS_Start_L} + m_logical_blk_num + m_region_num);
    // A region's run begins at its map block and leaves out the header blocks, which are not
    // programmed. A map block at 601 with 98 data blocks gives (601, 700).
    for (const Fmd5Region& region : m_regions)
        runs.emplace_back(region.map_block, u64{region.map_block} + 1 + region.header.data_blocks);
    return runs;
}

// Checks a finished map for a partition outgrowing its Max Blks, a block past the device and two
// blocks on one place, in that order. It reports the first fault found and returns true, so a
// socket gets one line here. The stop flag is only ever raised, never cleared.
bool MtkJnvCore::FailMisplaced(int s, bool& stop)
{
    const bool fmd5 = m_fmd_version == kFmd5;
    const std::span<const u32> map = m_dwBlockMap[s].span();
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    // For FMD 5 the Max Blks spans are measured in code table entries, so the recorded entry
    // positions are tested; otherwise the device blocks themselves are.
    const std::span<const u32> positions = fmd5 ? std::span<const u32>(m_remap_idx[s].span()) : map;
    if (const auto over = FirstSpanOverrun(CodeArea(), m_parts, fmd5, positions)) {
        // For FMD 5 the overrun names a table entry, which is turned into its device block for the
        // message. An entry past the table's end has no block and shows as kUnmapped.
        const u32 block = !fmd5 ? over->last : over->last < m_code_table.size() ? m_code_table[over->last] : kUnmapped;
        stop |= FailSocket(s, strprintf("Partition %d needs block %d, past its %d Max Blks, on DUT%d \n",
                                        static_cast<int>(over->partition), static_cast<int>(block),
                                        static_cast<int>(m_parts.max_blocks[over->partition]), dut));
        return true;
    }
    const std::vector<std::pair<u64, u64>> runs = ProgrammedRuns();
    if (const auto past = FirstPastDevice(map, runs, m_dev_blocks)) {
        stop |= FailSocket(s, strprintf("Block %d lands on block %d, past the device, on DUT%d \n",
                                        static_cast<int>(past->logical), static_cast<int>(past->device), dut));
        return true;
    }
    if (const auto shared = FirstSharedBlock(map, runs)) {
        stop |= FailSocket(s, strprintf("Blocks %d and %d both land on block %d, on DUT%d \n",
                                        static_cast<int>(shared->first), static_cast<int>(shared->second),
                                        static_cast<int>(shared->device), dut));
        return true;
    }
    return false;
}

// Maps each socket from the code table and then places the regions found in the image. The regions
// are still placed after a code failure, so one socket may produce several lines, but the
// misplacement check runs only when none of these steps failed.
bool MtkJnvCore::FMD5MapBlocks()
{
    Debug(strprintf("%s: FMD5MapBlocks\n", m_variant.name).c_str());
    bool stop = false;
    const JnvCodeArea area = CodeArea();
    for (int s = 0; s < 4; ++s) {
        const BadList bad = BadBlockList(s);
        const std::span<u32> map = ClearedMap(s);
        bool failed = false;
        if (!PlaceJnvFmd5Code(bad, area, m_parts, m_code_table, map, m_remap_idx[s].span())) {
            stop |= FailSocket(s, RemapLine(s));
            failed = true;
        }
        if (!m_has_fs) {
            if (!failed)
                FailMisplaced(s, stop);
            continue;
        }
        // The records of all regions of a socket build up in one list, so it is cleared before the
        // region loop and not inside it.
        if (!m_variant.v306)
            m_remap_records[s].clear();
        for (std::size_t r = 0; r < m_regions.size(); ++r) {
            const Fmd5Region& region = m_regions[r];
            const Fmd5RegionPlacement placed =
                PlaceFmd5Region(bad, region, static_cast<u8>(r), map, m_remap_records[s], m_blk_bad_max);
            // Only regions of the first disk are held to the FS physical start. With a start of
            // 700, a first data block of 690 fails and 700 passes.
            if (region.first_disk && placed.first_data_block && m_FS_Start_P > *placed.first_data_block) {
                stop |= FailSocket(s, FsStartLine(s, *placed.first_data_block));
                failed = true;
            }
            if (placed.out_of_blocks) {
                stop |= FailSocket(s, RemapLine(s));
                failed = true;
            }
            Debug("FS map block : m_dwBlockMap[%d][%d] = %d  \n", s, static_cast<int>(region.map_block),
                  static_cast<int>(MapAt(map, region.map_block)));
        }
        if (!failed)
            FailMisplaced(s, stop);
    }
    return stop;
}

// A block without a place is sent to the device's last block, 1023 on a device of 1024.
// DeselectUnmapped exists to keep such code blocks out of the program list. The message is tied to
// socket 0 so that it appears once per call.
void MtkJnvCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        const u32 v = MapAt(m_dwBlockMap[s].span(), logical);
        physical[s] = v == kUnmapped ? m_dev_blocks - 1 : v;
        if (s == 0 && v == kUnmapped)
            Debug("unused %d blk has called\n", static_cast<int>(logical));
    }
}

// Holds back as many blocks as may be bad: 1024 device blocks with 20 allowed bad leave 1004, so
// logical blocks 0 to 1003 can be programmed. The layout checks use this same limit.
u32 MtkJnvCore::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// The entry positions are reserved only for FMD 5, so reset also has to cope with buffers that
// were never filled.
MtkJnvCore::~MtkJnvCore()
{
    for (int s = 0; s < 4; ++s) {
        m_dwBlockMap[s].reset();
        m_remap_idx[s].reset();
    }
}
