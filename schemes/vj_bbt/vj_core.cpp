#include "schemes/vj_bbt/vj_core.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bbm/image_data.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/Bch18.h"
#include "ecc/hamming256_word.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/vj_bbt/placement_report.h"

namespace vjbbt {

namespace {
constexpr int kProgramList = 1;

constexpr u16 kLineGeometry = 118;
constexpr u16 kLineNoMemory = 196;
constexpr u16 kLineOnePage = 203;
constexpr u16 kLineMissingKey = 214;
constexpr u16 kLineEndPastDevice = 222;
constexpr u16 kLineStartAboveEnd = 228;
constexpr u16 kLineStartInvalid = 236;
constexpr u16 kLineLengthInvalid = 240;
constexpr u16 kLineOverlap = 232;
constexpr u16 kLineNoPartition = 244;
constexpr u16 kLineNoMap = 251;
constexpr u16 kLineWorkSpace = 290;
constexpr u16 kLineDataPastSkip = 299;

constexpr const char* kGeometryText = "Not supported NAND GEOMETRY ";
constexpr const char* kWorkSpaceText = "Work Space not large enough, check Database !!!";
constexpr const char* kShortage = "Not enough blocks in partition %d on DUT%d \n";

constexpr u32 kSignature = 0x00544242; // "BBT" 00, little-endian
constexpr u32 kRunsPerPage = 8;        // parity words of the older format's spare area
// The spare bytes of a V2 table page that hold the second BCH-18 parity run.
constexpr u32 kV2ParityFrom = 32, kV2ParityTo = 64;

// Table words read back: as many as the table has bytes, never more than the main area.
u32 TableWords(u32 dev_blocks, u32 main_bytes)
{
    return std::min<u32>(main_bytes, dev_blocks / 4 + (dev_blocks % 4 != 0));
}
} // namespace

void VjTableScheme::Construct()
{
    m_main_bytes = m_mainarea_words * m_dev_word_size;
    m_spare_bytes = m_spare_words * m_dev_word_size;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    if (m_mainarea_words != kMainWords)
        Throw(553, kLineGeometry, kGeometryText);
    m_bb_mark_offset = kMarkOffset;
}

void VjTableScheme::Throw(u32 code, u16 line, const std::string& text) const
{
    ThrowError(code, line, m_variant.file, text.c_str());
}

VjTableScheme::~VjTableScheme()
{
    m_block_info.reset();
    for (HostBuffer<u32>& map : m_dwBlockMap)
        map.reset();
}

bool VjTableScheme::Active(int s) const
{
    return (theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) != 0;
}

void VjTableScheme::Initialize()
{
    FlashProgAPI& host = *m_prog_api_p;
    BadBlockMgr::Initialize();
    if (m_variant.format == Format::V2) {
        if (!m_block_info && !m_block_info.allocate(m_dev_blocks))
            Throw(553, kLineNoMemory, "Malloc is not successful.");
        if (u64{2} * m_dev_blocks / 8 > m_main_bytes) {
            const std::string text = strprintf("Current only support BBT 1 page,Device block is %d, page main area "
                                               "size is %d\n",
                                               static_cast<int>(m_dev_blocks), static_cast<int>(m_main_bytes));
            host.EventLogPost(text.c_str());
            Throw(553, kLineOnePage, text);
        }
        // The read-back takes table word j as table byte j, which holds only below the first parity
        // run (page byte 1024).
        if (m_dev_blocks > kV2MaxBlocks)
            Throw(553, kLineOnePage, kGeometryText);
    } else {
        SFValueGetPrivate("Hardware ECC", &m_hw_ecc, kLineMissingKey, m_variant.file);
        m_msg = strprintf("ECC config for BBT %d \n", static_cast<int>(m_hw_ecc));
        host.EventLogPost(m_msg.c_str());
    }
    if (m_variant.layout != Layout::Skip)
        ReadPartitions();
    else
        RefuseDataPastSkip();
    AllocateMaps();
    if (m_variant.layout == Layout::PartitionGaps) {
        DeselectGaps();
    } else if (m_variant.layout == Layout::PartitionOnly) {
        SelectPartitionsOnly();
    }
    if (m_variant.layout != Layout::Skip)
        CheckRanges();
    host.SectorSelectSet(kProgramList, m_dev_blocks - 1, true);
    host.SectorSelectSet(kProgramList, m_dev_blocks - 2, true);
    host.SectorSelectCommit();
    CheckWorkSpace();
    m_header_at.fill(kNoBlock);
}

void VjTableScheme::ReadPartitions()
{
    for (u32 p = 0; p < kSlots; ++p) {
        const int n = static_cast<int>(p + 1);
        SFValueGetPrivate(strprintf("QMP Partition %d Start", n).c_str(), &m_PartStart[p], kLineMissingKey,
                          m_variant.file);
        SFValueGetPrivate(strprintf("QMP Partition %d End", n).c_str(), &m_PartEnd[p], kLineMissingKey, m_variant.file);
        SFValueGetPrivate(strprintf("QMP Partition %d Length", n).c_str(), &m_PartLength[p], kLineMissingKey,
                          m_variant.file);
        SFValueGetPrivate(strprintf("QMP Partition %d Attribute", n).c_str(), &m_PartAttribute[p], kLineMissingKey,
                          m_variant.file);
        m_PartSize[p] = m_PartEnd[p] - m_PartStart[p] + 1;
        if (m_PartEnd[p] > m_dev_blocks && m_PartEnd[p] != kNoBlock) {
            partition::PostEndPastDevice(*m_prog_api_p, p + 1, std::to_string(m_PartEnd[p]));
            Throw(553, kLineEndPastDevice, "Partition End Address exceeds device size.");
        }
    }
    // Without a partition in use no image block has a device block: the job would erase the
    // devices and then stop at the first image block that holds data.
    if (std::none_of(m_PartStart.begin(), m_PartStart.end(), [](u32 start) { return start != kNoBlock; }))
        Throw(553, kLineNoPartition, "No partition is in use: every partition's Start is 0xFFFFFFFF.");
}

// A used partition is walked from its Start to its End, which must be a device block, and its data
// must lie within them: blocks of its data past its End would have no device block on any device.
void VjTableScheme::CheckRanges() const
{
    for (u32 p = 0; p < kSlots; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        if (m_PartEnd[p] >= m_dev_blocks) {
            partition::PostEndPastDevice(*m_prog_api_p, p + 1, std::to_string(m_PartEnd[p]));
            Throw(553, kLineEndPastDevice, "Partition End Address exceeds device size.");
        }
        if (m_PartStart[p] > m_PartEnd[p])
            Throw(553, kLineStartAboveEnd, "Partition Start address exceeds end address.");
        if (m_PartLength[p] > m_PartSize[p])
            Throw(553, kLineLengthInvalid, "Partition Length is invalid value.");
    }
    // Each partition's blocks take its good blocks from its Start on: two partitions sharing a
    // block would lay image blocks of both on one device block. They may come in any order.
    if (const auto shared =
            partition::FindSharedBlocks(m_PartStart, m_PartEnd, [this](u32 p) { return IsPartitionUsed(p); })) {
        m_prog_api_p->EventLogPost(
            partition::OverlapText(shared->index + 1, shared->other + 1, shared->first, shared->last).c_str());
        Throw(553, kLineOverlap, "Partition overlap.");
    }
}

// The skip layout maps the logical blocks below N - "BB: max allowed" and the two table blocks:
// image data between them has no device block on any device.
void VjTableScheme::RefuseDataPastSkip()
{
    const u32 mapped = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
    for (u32 l = mapped; l + 2 < m_dev_blocks; ++l) {
        if (!bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        Throw(553, kLineDataPastSkip,
              strprintf("Image block %d holds data, but only image blocks below %d (the device's %d blocks less "
                        "\"BB: max allowed\" = %d) and the table blocks %d and %d have a device block",
                        static_cast<int>(l), static_cast<int>(mapped), static_cast<int>(m_dev_blocks),
                        static_cast<int>(m_blk_bad_max), static_cast<int>(m_dev_blocks - 2),
                        static_cast<int>(m_dev_blocks - 1)));
    }
}

void VjTableScheme::AllocateMaps()
{
    for (HostBuffer<u32>& map : m_dwBlockMap)
        if (!map && !map.allocate(m_dev_blocks, kNoBlock))
            Throw(545, kLineNoMap, "No engoht memory for m_dwBlockMap\n");
}

// Partition 16 first, one commit after each: below a used partition the blocks down to the data end
// of the nearest used partition below it (block 0 for the first); behind the last used partition
// the device's tail. A tail is taken out only behind the last used partition: an unused slot
// between used ones must not take the data of the partitions above it out of list 1.
void VjTableScheme::DeselectGaps()
{
    FlashProgAPI& host = *m_prog_api_p;
    const auto data_end = [this](u32 p) { return u64{m_PartStart[p]} + m_PartLength[p]; };
    // A block of some used partition's data stays: below a partition that lies below the one
    // before it, the blocks down to that one's data end hold data of its own.
    const auto holds_data = [this](u32 b) {
        for (u32 q = 0; q < kSlots; ++q)
            if (IsPartitionUsed(q) && m_PartStart[q] <= b && b - m_PartStart[q] < m_PartLength[q])
                return true;
        return false;
    };
    // Blocks [lo, top) inside the device, from the highest down.
    const auto take_out = [&](u64 lo, u64 top) {
        for (u64 b = std::min<u64>(top, m_dev_blocks); b > lo;) {
            const auto block = static_cast<u32>(--b);
            if (!holds_data(block))
                host.SectorSelectSet(kProgramList, block, false);
        }
    };
    const auto used_above = [this](u32 p) {
        for (u32 q = p + 1; q < kSlots; ++q)
            if (IsPartitionUsed(q))
                return true;
        return false;
    };
    for (u32 p = kSlots; p-- > 0;) {
        if (IsPartitionUsed(p)) {
            if (p == kSlots - 1)
                take_out(data_end(p), m_dev_blocks);
            u64 lo = 0;
            for (u32 q = p; q-- > 0;)
                if (IsPartitionUsed(q)) {
                    lo = data_end(q);
                    break;
                }
            take_out(lo, m_PartStart[p]);
        } else if (p > 0 && IsPartitionUsed(p - 1) && !used_above(p)) {
            take_out(data_end(p - 1), m_dev_blocks);
        }
        host.SectorSelectCommit();
    }
}

void VjTableScheme::SelectPartitionsOnly()
{
    FlashProgAPI& host = *m_prog_api_p;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        host.SectorSelectSet(kProgramList, b, false);
    for (u32 p = 0; p < kSlots; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 start = m_PartStart[p];
        if (static_cast<s32>(start) < 0 || start > m_dev_blocks)
            Throw(553, kLineStartInvalid, "Partition Start Address is invalid value.");
        // A sum past 32 bits counts as past the device: its selection would never end.
        const u64 end = u64{start} + m_PartLength[p];
        if (static_cast<s32>(start + m_PartLength[p]) < 0 || end > m_dev_blocks)
            Throw(553, kLineLengthInvalid, "Partition Length is invalid value.");
        for (u32 b = start; b < end; ++b)
            host.SectorSelectSet(kProgramList, b, true);
    }
}

void VjTableScheme::CheckWorkSpace()
{
    void* start = nullptr;
    const u32 bytes = m_prog_api_p->WorkSpaceGet(&start);
    if (!start || bytes < u64{4} * kPageImages * m_page_bytes) {
        Throw(545, kLineWorkSpace, m_variant.format == Format::Older ? m_msg + kWorkSpaceText : kWorkSpaceText);
    }
    m_ws = static_cast<u8*>(start);
    m_ws_bytes = bytes;
}

std::span<u8> VjTableScheme::PageImage(int s, u32 i) const
{
    return {m_ws + RegionOffset(s) + std::size_t{i} * m_page_bytes, m_page_bytes};
}

u32 VjTableScheme::TableBlock(int s, u32 copy) const
{
    return m_dwBlockMap[static_cast<std::size_t>(s)][m_dev_blocks - 1 - copy];
}

void VjTableScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_dwBlockMap[s].size() ? m_dwBlockMap[s][logical] : kNoBlock;
}

void VjTableScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block < m_dev_blocks - 2 || block >= m_dev_blocks || page >= m_variant.table_pages) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 copy = m_dev_blocks - 1 - block;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s)
        data[s] = PageImage(s, 2 * copy + page % 2).data();
}

void VjTableScheme::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_taken.fill(0);
    const u32 zeros = HeaderZeroBytes(m_variant.format);
    for (int s = 0; s < 4; ++s)
        for (u32 copy = 0; copy < 2; ++copy) {
            u8* pair = PageImage(s, 2 * copy).data();
            std::fill_n(pair, 2 * std::size_t{m_page_bytes}, u8{0xFF});
            std::fill_n(pair, zeros, u8{0x00});
        }
}

bool VjTableScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (m_variant.layout == Layout::Skip)
        MapSkip();
    for (int s = 0; s < 4; ++s) {
        if (m_variant.layout != Layout::Skip)
            MapPartitions(s);
        const auto top = bbm::TwoHighestUnlisted(BadBlockList(s), m_dev_blocks);
        HostBuffer<u32>& map = m_dwBlockMap[static_cast<std::size_t>(s)];
        map[m_dev_blocks - 1] = top[0];
        map[m_dev_blocks - 2] = top[1];
        FailMisplacedImage(s);
    }
    for (int s = 0; s < 4; ++s)
        BuildTables(s);
    return false;
}

void VjTableScheme::MapPartitions(int s)
{
    const partition::MapRules rules{.shortage = kShortage};
    const partition::SlotTable table{m_PartStart, m_PartEnd, m_PartLength, m_PartSize};
    const auto socket = static_cast<std::size_t>(s);
    partition::MapSlots(*m_prog_api_p, m_variant.file, rules, table, kSlots, s, BadBlockList(s),
                        m_dwBlockMap[socket].span(), m_PartBadCnt[socket]);
}

void VjTableScheme::MapSkip()
{
    for (HostBuffer<u32>& map : m_dwBlockMap)
        map.fill(kNoBlock);
    for (u32 l = 0; m_blk_bad_max < m_dev_blocks && l < m_dev_blocks - m_blk_bad_max; ++l) {
        u32 physical[4];
        BBMgr_Skip::BlockNumTranslate(l, physical, 0);
        for (std::size_t s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = physical[s];
    }
}

// Two blocks the job writes on one device block would be programmed into each other, and a block
// without a device block would be lost: where a logical block of list 1 that holds image data meets
// a table block, another written block or no device block, the socket fails at power-up. A blank
// one is left out of the socket instead, so that neither program nor verify meets the pages of
// another block in its place.
void VjTableScheme::FailMisplacedImage(int s)
{
    if (!Active(s))
        return;
    HostBuffer<u32>& map = m_dwBlockMap[static_cast<std::size_t>(s)];
    const u32 n = m_dev_blocks;
    const auto table = [n](u32 l) { return l + 2 >= n; };
    const auto written = [&](u32 l) {
        return table(l) || (map[l] != kNoBlock && m_prog_api_p->SectorSelectGet(kProgramList, l) != 0);
    };
    const auto data = [&](u32 l) {
        return table(l) || bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes);
    };
    const std::optional<bbm::PlacementFault> fault = bbm::CheckPlacement(
        n, n, BadBlockList(s), written, [&map](u32 l) { return map[l]; }, data, [&map](u32 l) { map[l] = kNoBlock; });
    if (!fault)
        return;
    FailPlacement(*m_prog_api_p, s, *fault, table(fault->logical), SocketNumChange(static_cast<u32>(s) + 1));
}

void VjTableScheme::BuildTables(int s)
{
    const u32 region = RegionOffset(s);
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const u32 length = m_variant.format == Format::V2 ? static_cast<u32>(u64{2} * m_dev_blocks / 8) : kOlderTableLength;
    for (u32 copy = 0; copy < 2; ++copy) {
        const u32 header = region + 2 * copy * m_page_bytes;
        PutWordIntoWorkspace(kSignature, header);
        PutWordIntoWorkspace(0, header + 4);
        PutWordIntoWorkspace(copy, header + kHeaderCopyAt);
        PutWordIntoWorkspace(length, header + kHeaderLengthAt);
        PutWordIntoWorkspace(static_cast<u32>(list.size()), header + kHeaderCountAt);
    }
    for (const bbm::BadBlkTable& e : list)
        if (bbm::TwoBitByte(e.dwBadBlock) < m_main_bytes)
            SetMarkerInBBT0_and_BBT1(0, e.dwBadBlock, region + m_page_bytes);

    for (u32 i = 0; i < kPageImages; ++i) {
        const std::span<u8> image = PageImage(s, i);
        if (m_variant.format == Format::V2) {
            GenEccReConstruct(image);
        } else if (m_hw_ecc == 0) {
            const u32 run = m_main_bytes / kRunsPerPage;
            for (u32 c = 0; c < kRunsPerPage; ++c)
                NAND_m_Ecc1Calculate(image.data() + std::size_t{c} * run, image.data() + m_main_bytes + 2 * c,
                                     static_cast<u32>(ecc::kHamming256Bytes));
        }
    }
}

bool VjTableScheme::ImagePageReplaced(u32 block, u32 page)
{
    return block + 2 >= m_dev_blocks && block < m_dev_blocks && page < m_variant.table_pages;
}

bool VjTableScheme::OwnPageWithMarkByte(u32& block, u32& page)
{
    const u32 mark = m_mark_place.spare_byte;
    const bool parity = m_variant.format == Format::V2 ? mark >= kV2ParityFrom && mark < kV2ParityTo
                                                       : m_hw_ecc == 0 && mark < 2 * kRunsPerPage;
    if (!parity)
        return false;
    block = m_dev_blocks - 1;
    page = 0;
    return true;
}

bool VjTableScheme::OwnPageOnDevice(u32 block, u32 page, u32, std::span<const u8> bytes)
{
    // The tables go to the two highest blocks not listed bad, of which up to "BB: max allowed"
    // may be: the top SearchBlocks() + 1 blocks.
    if (block >= m_dev_blocks || block + SearchBlocks() + 1 < m_dev_blocks || page >= m_variant.table_pages ||
        bytes.size() != m_page_bytes || m_main_bytes < kHeaderCountAt + 4)
        return false;
    const std::optional<std::vector<u8>> image = TableImage(bytes);
    if (!image)
        return false;
    if (page % 2 != 0)
        return bbm::TwoBitTableInForm(*image, m_dev_blocks, 0);
    const u8* h = image->data();
    const u32 length = m_variant.format == Format::V2 ? static_cast<u32>(u64{2} * m_dev_blocks / 8) : kOlderTableLength;
    const u32 zeros = HeaderZeroBytes(m_variant.format);
    if (load_le32(h) != kSignature || load_le32(h + 4) != 0 || load_le32(h + kHeaderCopyAt) > 1 ||
        load_le32(h + kHeaderLengthAt) != length || load_le32(h + kHeaderCountAt) > m_dev_blocks)
        return false;
    for (std::size_t i = kHeaderCountAt + 4; i < image->size(); ++i)
        if ((*image)[i] != (i < zeros ? 0x00 : 0xFF))
            return false;
    return true;
}

bool VjTableScheme::OwnPageFromMainArea(u32 block, u32 page, u32 socket, std::span<const u8> bytes,
                                        std::vector<u8>& laid)
{
    if (bytes.size() != m_page_bytes || m_main_bytes < 2 * kBch18DataBytes)
        return false;
    laid.assign(bytes.begin(), bytes.end());
    std::fill(laid.begin() + m_main_bytes, laid.end(), u8{0xFF});
    if (m_variant.format == Format::V2) {
        if (laid.size() < kBch18PageBytes)
            return false;
        if (m_main_bytes < kBch18PageBytes) {
            constexpr std::size_t kSecondHalf = kBch18DataBytes + kBch18ParityBytes;
            Ecc_bch_1kIn_Out32Byte(std::span<const u8, kBch18DataBytes>(laid.data() + kSecondHalf, kBch18DataBytes),
                                   std::span<u8, kBch18ParityBytes>(laid.data() + kSecondHalf + kBch18DataBytes,
                                                                    kBch18ParityBytes));
        }
    } else if (m_hw_ecc == 0 && m_spare_bytes >= 2 * kRunsPerPage) {
        const u32 run = m_main_bytes / kRunsPerPage;
        for (u32 c = 0; c < kRunsPerPage; ++c)
            NAND_m_Ecc1Calculate(laid.data() + std::size_t{c} * run, laid.data() + m_main_bytes + 2 * c,
                                 static_cast<u32>(ecc::kHamming256Bytes));
    }
    return OwnPageOnDevice(block, page, socket, laid);
}

std::optional<std::vector<u8>> VjTableScheme::TableImage(std::span<const u8> bytes) const
{
    if (m_variant.format == Format::V2) {
        std::vector<u8> image = Bch18PageData(bytes);
        if (image.empty() || !std::all_of(bytes.begin() + kBch18PageBytes, bytes.end(), [](u8 v) { return v == 0xFF; }))
            return std::nullopt;
        return image;
    }
    const std::span<const u8> main = bytes.first(m_main_bytes), spare = bytes.subspan(m_main_bytes);
    const u32 parity_bytes = m_hw_ecc == 0 ? 2 * kRunsPerPage : 0;
    if (spare.size() < parity_bytes ||
        !std::all_of(spare.begin() + parity_bytes, spare.end(), [](u8 v) { return v == 0xFF; }))
        return std::nullopt;
    if (parity_bytes != 0) {
        std::array<u8, 2 * kRunsPerPage> parity{};
        const u32 run = m_main_bytes / kRunsPerPage;
        for (u32 c = 0; c < kRunsPerPage; ++c)
            NAND_m_Ecc1Calculate(main.data() + std::size_t{c} * run, parity.data() + 2 * c,
                                 static_cast<u32>(ecc::kHamming256Bytes));
        if (!std::equal(parity.begin(), parity.end(), spare.begin()))
            return std::nullopt;
    }
    return std::vector<u8>(main.begin(), main.end());
}

void VjTableScheme::PutWordIntoWorkspace(u32 value, u32 offset)
{
    store_le32(m_ws + offset, value);
}

void VjTableScheme::SetMarkerInBBT0_and_BBT1(u8 mark, u32 block, u32 offset)
{
    const std::span<u8> copy0(m_ws + offset, std::size_t{bbm::TwoBitByte(block)} + 1);
    bbm::SetTwoBitMark(copy0, block, mark);
    m_ws[offset + 2 * m_page_bytes + bbm::TwoBitByte(block)] = copy0.back();
}

u32 VjTableScheme::SwapDWORD(u32 value, bool swap)
{
    return swap ? swap32(value) : value;
}

void VjTableScheme::NAND_m_Ecc1Calculate(const u8* data, u8* parity, u32 bytes)
{
    for (u32 i = 0; i + ecc::kHamming256Bytes <= bytes; i += ecc::kHamming256Bytes, parity += 2)
        store_le16(parity,
                   ecc::hamming256_word(std::span<const u8, ecc::kHamming256Bytes>(data + i, ecc::kHamming256Bytes)));
}

void VjTableScheme::GenEccReConstruct(std::span<u8> page)
{
    ::GenEccReConstruct(page);
}

int VjTableScheme::BB_QueryStyle()
{
    return m_variant.format == Format::V2 ? BBMARK_TABLE : BadBlockMgr::BB_QueryStyle();
}

int VjTableScheme::BB_TableGetNumPages()
{
    return m_variant.format == Format::V2 ? static_cast<int>(2 * SearchBlocks()) : BadBlockMgr::BB_TableGetNumPages();
}

int VjTableScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    if (m_variant.format != Format::V2)
        return BadBlockMgr::BB_TableQueryPage(index, block, page);
    if (index < 0 || static_cast<u32>(index) >= 2 * SearchBlocks())
        return 0;
    block = static_cast<int>(m_dev_blocks - 1 - static_cast<u32>(index) / 2);
    page = index % 2;
    return 1;
}

int VjTableScheme::BB_InitialHandleBBMark()
{
    if (m_variant.format != Format::V2)
        return BadBlockMgr::BB_InitialHandleBBMark();
    m_last_index = -1;
    m_block_info.fill(0);
    m_header_at.fill(kNoBlock);
    return 1;
}

int VjTableScheme::BB_TableAnalyzeResult(int index, be16** words)
{
    if (m_variant.format != Format::V2)
        return BadBlockMgr::BB_TableAnalyzeResult(index, words);
    if (index < 0 || static_cast<u32>(index) >= 2 * SearchBlocks())
        return 0;
    // Header pages (page 0) at even indexes, bitmap pages (page 1) at odd ones, from the top
    // block down; a bitmap counts only behind its own block's header.
    const u32 block = m_dev_blocks - 1 - static_cast<u32>(index) / 2;
    static constexpr u16 kHeader[4] = {0x42, 0x42, 0x54, 0x00};
    for (int s = 0; s < 4; ++s) {
        if (!Active(s))
            continue;
        const auto socket = static_cast<std::size_t>(s);
        if (m_taken[socket] != 0)
            continue;
        // A bus word: the low byte of the read-back word on an 8-bit bus, all of it on a 16-bit
        // bus.
        const be16* w = words[s];
        const u32 bus_mask = m_dev_word_size == 1 ? 0xFFu : 0xFFFFu;
        const auto word = [w, bus_mask](u32 j) { return u16{w[j]} & bus_mask; };
        if (index % 2 == 0) {
            if (word(0) == kHeader[0] && word(1) == kHeader[1] && word(2) == kHeader[2] && word(3) == kHeader[3])
                m_header_at[socket] = block;
            continue;
        }
        if (m_header_at[socket] != block)
            continue;
        const u32 count = std::min(TableWords(m_dev_blocks, m_main_bytes), m_page_words);
        // Every entry counts, those of blocks N - 2 and N - 1 too: a table block is the highest
        // good block, so a 00 entry there is a bad block that no table may go on.
        bbm::ForEachTwoBitBad(count, m_dev_blocks, word,
                              [&](u32 b, u32) { m_block_info[b] = static_cast<u8>(m_block_info[b] | (1u << s)); });
        m_taken[socket] = block;
        m_last_index = index;
    }
    // The read-back goes on down while a socket in use has not shown its table.
    for (int s = 0; s < 4; ++s)
        if (Active(s) && m_taken[static_cast<std::size_t>(s)] == 0)
            return 1;
    return 0;
}

bool VjTableScheme::BB_GetBadBlockInfo(u8* info)
{
    if (m_variant.format != Format::V2)
        return BadBlockMgr::BB_GetBadBlockInfo(info);
    return bbm::HandOverTableInfo(*m_prog_api_p, info, m_block_info.span().first(m_dev_blocks), m_taken, m_last_index);
}

} // namespace vjbbt
