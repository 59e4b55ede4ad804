// Skip in Partitions with Table (id 183): blocks used in pairs, a bad block costing its whole
// pair. Partition 0 (blocks 0 up to partition 1, out of the program list), partition 1 and the
// free area at the end of the device are each laid pair by pair onto the good pairs. The image's
// table pages, in the first eight blocks of partition 1, are handed out per socket with that
// socket's device blocks and counts and the parity of their changed sectors; reads see the
// image's pages.
#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/smp/smp_partition.h"
#include "schemes/patched_boot/pair_table.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition_Table";
constexpr u16 kLinePageSize = 96;
constexpr u16 kLineNoMemory = 104;
constexpr u16 kLineOddPartition = 131;
constexpr u16 kLineOverRange = 137;

constexpr const char* kKeyTableStart = "SPWT:Table Partition Start Block";
constexpr const char* kKeyTableLength = "SPWT:Table Partition Block Number";
constexpr const char* kKeyDataStart = "SPWT:Data Partition Start Block";
constexpr const char* kKeyFreeBlocks = "SPWT:Free Block Numer";
} // namespace

class BBMgr_Skip_Partition_Table final : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // The table reaches main byte 3291 and 16 spare bytes per sector.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        // Both quotients round down. A 4096-byte main area has eight 512-byte sectors, so 128
        // spare bytes pass (128 / 16 = 8), while 127 give 7 and are refused.
        if (device.main_bytes < patched_boot::kTableMainBytes ||
            device.spare_bytes / patched_boot::kSectorSpare < device.main_bytes / patched_boot::kSectorBytes)
            return bbm::DeviceRefusal{553, kLinePageSize, "Page Size is not supported",
                                      "main areas of 4096 bytes or more, 16 spare bytes a 512-byte sector"};
        return std::nullopt;
    }

    // The page buffers and maps, the settings, partition 0 out of program list 1.
    void Initialize() override;
    // The entry of each socket's map.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - free area).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // A table page: each socket's patched copy; any other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    // The base evaluation, then the maps and the counts of the table.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    void MapBlocks();

private:
    static std::array<HostBuffer<u32>, 4> NoMaps(FlashProgAPI* host)
    {
        return {HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host)};
    }
    static std::array<HostBuffer<u8>, 4> NoPages(FlashProgAPI* host)
    {
        return {HostBuffer<u8>(host), HostBuffer<u8>(host), HostBuffer<u8>(host), HostBuffer<u8>(host)};
    }
    void RequireMemory(bool obtained) const
    {
        if (!obtained)
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    }
    [[noreturn]] void OverRange(const char* key) const
    {
        ThrowError(553, kLineOverRange, kFile, strprintf("the value of '%s' is over range!", key).c_str());
    }
    // Refuses settings whose partitions straddle pairs, or whose maps or table entries would
    // lie outside the device's map or the table page.
    void SettingsCheck() const;

    // One map per socket, indexed by logical block and holding the device block. kNoBlock marks a
    // logical block that has none.
    std::array<HostBuffer<u32>, 4> m_dwBlockMap = NoMaps(m_prog_api_p);
    std::array<HostBuffer<u8>, 4> m_PageBuf_p = NoPages(m_prog_api_p);
    // Index 0 is partition 0, whose start and length stay 0; only the values at index 1 are read
    // from the settings.
    std::array<u32, 2> m_dwDevPartitionSt{0, 64};
    std::array<u32, 2> m_dwDevPartitionLen{0, 3776};
    u32 m_dwDataStartBlk = 112;
    u32 m_dwFreeBlkNum = 208;
    std::array<u32, 4> m_dwGoodBlkCnt{};
    std::array<u32, 4> m_dwBadBlkCnt{};
    // Pairs laid in the free area. The count stays 0 for a socket whose partition 1 did not fit.
    std::array<u32, 4> m_dwFreePairCnt{};
};

BB_SCHEME_UNIT(BBMgr_Skip_Partition_Table, "Skip in Partitions with Table", kFile, 183)

void BBMgr_Skip_Partition_Table::Initialize()
{
    bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
    for (std::size_t s = 0; s < 4; ++s) {
        // Buffers already obtained are kept, so a second Initialize does not allocate them again.
        if (!m_PageBuf_p[s])
            RequireMemory(m_PageBuf_p[s].allocate(m_dev_page_sz_bytes));
        if (!m_dwBlockMap[s])
            RequireMemory(m_dwBlockMap[s].allocate(m_dev_blocks, patched_boot::kNoBlock));
    }

    // The defaults are put back before the keys are read, so that a setting from an earlier
    // Initialize cannot carry over into this one.
    m_dwDevPartitionSt = {0, 64};
    m_dwDevPartitionLen = {0, 3776};
    m_dwDataStartBlk = 112;
    m_dwFreeBlkNum = 208;
    m_prog_api_p->SFValueGet(kKeyTableStart, &m_dwDevPartitionSt[1]);
    m_prog_api_p->SFValueGet(kKeyTableLength, &m_dwDevPartitionLen[1]);
    m_prog_api_p->SFValueGet(kKeyDataStart, &m_dwDataStartBlk);
    m_prog_api_p->SFValueGet(kKeyFreeBlocks, &m_dwFreeBlkNum);

    for (std::size_t i = 0; i < 2; ++i)
        m_prog_api_p->EventLogPost(
            strprintf("Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                      static_cast<int>(i), m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_dwFreeBlkNum,
                      m_dwDataStartBlk)
                .c_str());
    // Comes after the log, so that refused settings still appear there, and before the program
    // list is touched.
    SettingsCheck();

    // Partition 0 carries no image data.
    for (s64 b = s64{m_dwDevPartitionSt[0]} + m_dwDevPartitionLen[0]; b < s64{m_dwDevPartitionSt[1]}; ++b)
        m_prog_api_p->SectorSelectSet(1, static_cast<u32>(b), false);
    m_prog_api_p->SectorSelectCommit();

    BadBlockMgr::Initialize();
}

void BBMgr_Skip_Partition_Table::SettingsCheck() const
{
    const u32 start = m_dwDevPartitionSt[1];
    // Blocks are mapped two at a time, so each boundary must fall between pairs: 64, 3776 and 208
    // pass, a start of 65 is refused.
    if (start % 2 != 0 || m_dwDevPartitionLen[1] % 2 != 0 || m_dwFreeBlkNum % 2 != 0)
        ThrowError(553, kLineOddPartition, kFile, "Partition Length is invalid value.");
    if (start > m_dev_blocks)
        OverRange(kKeyTableStart);
    // The sum is taken in 64 bits: start 64 with length 0xFFFFFFFE would wrap to 62 in 32 bits and
    // pass.
    if (u64{start} + m_dwDevPartitionLen[1] > m_dev_blocks)
        OverRange(kKeyTableLength);
    // Keeps m_dev_blocks - m_dwFreeBlkNum from wrapping in MapBlocks and NumBlocksProgGet.
    if (m_dwFreeBlkNum > m_dev_blocks)
        OverRange(kKeyFreeBlocks);
    const patched_boot::TableReach reach = patched_boot::table_reach({start, m_pages_per_blk});
    // The highest logical block a data entry looks up. Each table page index moves the entries on
    // by kDataBlocksPerPage, and within a page they step two blocks, one entry per pair. The
    // result must be an index inside the map.
    const u64 last_data_entry = u64{m_dwDataStartBlk} + u64{patched_boot::kDataBlocksPerPage} * reach.highest_index +
                                2 * (patched_boot::kDataCount - 1);
    if (last_data_entry >= m_dev_blocks)
        OverRange(kKeyDataStart);
    // The last table page holds one entry per free pair: the default 208 blocks need 104 entries,
    // which must end within the main area. If the table has no last page, there is nothing to fit.
    if (reach.has_last_page &&
        patched_boot::kFreeEntries + u64{patched_boot::kEntryBytes} * (m_dwFreeBlkNum / 2) > m_mainarea_sz_bytes)
        OverRange(kKeyFreeBlocks);
}

void BBMgr_Skip_Partition_Table::MapBlocks()
{
    // end bounds the mapping of each partition; limit is the first device block the partition must
    // not reach. With 4096 blocks and the default settings, end is 3888 for partition 1, while bad
    // pairs may push its blocks up to device block 4095.
    const u32 end[2] = {m_dwDevPartitionSt[1], m_dev_blocks - m_dwFreeBlkNum};
    const u32 limit[2] = {m_dwDevPartitionSt[1], m_dev_blocks};
    for (int i = 0; i < 4; ++i) {
        const std::span<const BadBlkTable> list = BadBlockList(i);
        const std::span<u32> map = m_dwBlockMap[static_cast<std::size_t>(i)].span();
        m_dwFreePairCnt[static_cast<std::size_t>(i)] = 0;
        // The maps are rebuilt for each set of bad block lists, so entries left from the devices
        // before must go first.
        std::fill(map.begin(), map.end(), patched_boot::kNoBlock);
        patched_boot::PairCursor at{};
        for (std::size_t p = 0; p < 2; ++p) {
            const u32 start = m_dwDevPartitionSt[p];
            // Each partition starts afresh at its own first block, so bad pairs in partition 0 do
            // not shift partition 1. After the loop the cursor stands where partition 1 stopped,
            // and the free area goes on from there.
            at = patched_boot::map_pairs(map, list, {start, start}, end[p]);
            // An empty partition has no last block to test: start + 0 - 1 would name the block
            // before it. Partition 0 always leaves here.
            if (m_dwDevPartitionLen[p] == 0)
                continue;
            // Pairs are laid in rising order, so testing the last block is enough: if it fits,
            // those before it do too. With the default settings it is logical block 64 + 3776 - 1
            // = 3839.
            const u32 end_block = start + m_dwDevPartitionLen[p] - 1;
            const u32 entry = patched_boot::map_entry(map, end_block);
            if (entry >= limit[p]) {
                dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(end_block),
                          static_cast<int>(m_dev_blocks), static_cast<int>(entry));
                dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                          static_cast<int>(start + m_dwDevPartitionLen[p]));
                partition::smp::ReportShortage(*m_prog_api_p, "Not enough blocks in partition %d on DUT%d \n",
                                               static_cast<u32>(p), i);
            }
        }
        // A socket whose partition 1 ran off the device has no free area.
        const u32 len = m_dwDevPartitionLen[1];
        // The zero length is tested first, because the lookup of the last block only makes sense
        // for a partition that has one.
        if (len == 0 || patched_boot::map_entry(map, u64{m_dwDevPartitionSt[1]} + len - 1) < m_dev_blocks)
            m_dwFreePairCnt[static_cast<std::size_t>(i)] = patched_boot::map_free_pairs(map, list, at);
    }
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    // The base class must go first, since the mapping and the counts work from the bad block
    // lists. If it returns true, the maps and counts stay as they were.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    MapBlocks();
    for (std::size_t i = 0; i < 4; ++i) {
        m_dwBadBlkCnt[i] = patched_boot::paired_bad_count(BadBlockList(static_cast<int>(i)), m_dwDevPartitionSt[1]);
        // Counts only the blocks from partition 1 on: with 4096 blocks, start 64 and a paired bad
        // count of 2, it gives 4096 - 64 - 2 = 4030.
        m_dwGoodBlkCnt[i] = m_dev_blocks - m_dwDevPartitionSt[1] - m_dwBadBlkCnt[i];
    }
    return false;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // A plain lookup in what MapBlocks laid down. Until the first bad block evaluation the entries
    // are still the kNoBlock that Initialize filled in.
    for (std::size_t i = 0; i < 4; ++i)
        physical[i] = patched_boot::map_entry(m_dwBlockMap[i].span(), logical);
}

// With 4096 device blocks and 208 free ones, a longer image is cut to 3888 blocks, so the free
// area is never programmed from the image.
u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_dwFreeBlkNum); }

u32 BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const patched_boot::TableGeometry geometry{m_dwDevPartitionSt[1], m_pages_per_blk};
    const std::optional<u32> n = patched_boot::table_page_index(geometry, block, page);
    if (!n)
        return;
    const bool last = patched_boot::is_last_table_page(geometry, block, page);
    // Kept before the loop, because the first pass replaces data[0] with socket 0's copy and the
    // other sockets still need the image's page.
    const u8* source = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s) {
        const std::span<u8> copy = m_PageBuf_p[s].span();
        // The whole page is copied afresh on each request, so no entries of another table page or
        // of earlier devices remain in the buffer.
        std::copy_n(source, m_dev_page_sz_bytes, copy.begin());
        patched_boot::write_table_entries(copy,
                                          {m_dwBlockMap[s].span(), m_dwDataStartBlk, m_dwFreeBlkNum, m_dwFreePairCnt[s],
                                           m_dwGoodBlkCnt[s], m_dwBadBlkCnt[s]},
                                          block, page, *n, last);
        // Must follow the entries, since the parity is computed over the sectors they have just
        // changed.
        patched_boot::stamp_sector_parity(copy, m_mainarea_sz_bytes,
                                          patched_boot::table_sectors(page, last, m_mainarea_sz_bytes));
        // The pointer leads into this object's own buffer, which the next table page request
        // overwrites.
        data[s] = copy.data();
    }
}

void BBMgr_Skip_Partition_Table::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, dest, info);
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    dbgputs("BBMgr_Skip_Partition_Table: dtor\n");
    for (std::size_t s = 0; s < 4; ++s) {
        m_dwBlockMap[s].reset();
        m_PageBuf_p[s].reset();
    }
}
