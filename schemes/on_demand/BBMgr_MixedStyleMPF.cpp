// "Mixed style Multiple Partition": up to 16 partitions, each with its own style: 0 in place
// (bad blocks left unwritten in their socket), 1 skip up from the first block, 2 a bad-block map
// partition with skip down from the last block, 3 a map partition in place. The first pages of
// each block of a map partition carry each socket's bad-block map (mixed_map_page.h); with such a
// partition the power-up reads the maps back in place of the mark scan, and the map block is
// programmed first by swapping it with block 0 while programming. No block maps: every
// translation is worked out from the current bad-block lists.
#include <algorithm>
#include <string>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "ecc/ReedSolomonECC.h"
#include "platform/build_stamp.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/on_demand/bad_count.h"
#include "schemes/on_demand/mixed_map_page.h"
#include "schemes/on_demand/partition_keys.h"
#include "schemes/partition/slot_partition.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MixedStyleMPF";
constexpr const char* kUnitTime = __TIME__;
constexpr u16 kLineEndPastDevice = 356;
constexpr u16 kLineNoUsedPartition = 362;
constexpr u16 kLineOverlap = 359;
constexpr u16 kLineInfoMemory = 416;
constexpr u16 kLineReverseRange = 573;
constexpr u16 kLineNoPartition = 620;
constexpr u16 kLineStyle = 640;
constexpr u16 kLinePageMemory = 279;
constexpr u16 kLineMapBlockRead = 748;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPartitions = 16;
constexpr int kCurOpProgram = 3;
constexpr int kCurOpProgramVerify = 10;

bool IsMapStyle(u32 style) { return style == 2 || style == 3; }
} // namespace

class BBMgr_MixedStyleMPF final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MixedStyleMPF(Args... args) : BadBlockMgr(args...), m_rs(520, 512, 4, BinaryGaloisField(10))
    {
        std::fill_n(m_table_page_found, 4, -1);
        dbgputs("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The first pages of a map partition's blocks carry each socket's map over the image's.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // A block of a partition in place (style 0 or 3) is left out of each socket where its device
    // block is bad; the map pages of the other sockets carry the map over the image's.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // Logical block 0 and the map block, which change places while the host programs, are not
    // taken as the image's; elsewhere the image's pages but the map pages.
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override
    {
        return Swapped(block) == block && BadBlockMgr::ImageSpareByte(block, page, spare_byte, image_offset);
    }
    bool BadBlocksReadNotify() override;
    // A map page as BuildMapPages lays it over the image's page where an image block may lie on
    // the device block: the map of the bad blocks its map bytes name (fields, the blocks of the
    // job that wrote it), the signature of the block's place, the 0x01 and each sector's
    // parity; the image's bytes it keeps read as fields.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    int BBMDisturbBlankCheck() override;
    // Partitions in place (styles 0 and 3) leave a socket out of the pages of its bad blocks,
    // and a map partition hands each socket its own map pages and block 0 from the map block's
    // place: the Stratoflux engine can do neither, and such a layout is refused at Initialize
    // where the engine would run.
    bool StreamedImageSupported() override;
    int BB_QueryStyle() override { return MapPartition() < kPartitions ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MixedStyleMPF() override { dbgputs("BBMgr_MixedStyleMPF: dtor\n"); }
    // Counts `block` down from `last` past the listed bad blocks of each socket.
    virtual void Skip_Rev(u32 block, u32 physical[4], u32 last);

    // The partition that holds logical block `block`; kPartitions when none.
    u32 FindPartition(u32 block) const;
    bool IsPartitionUsed(u32 i) const
    {
        return m_part_start[i] != kNone && m_part_length[i] != 0 && m_part_length[i] != kNone;
    }

    u32 m_part_data_start[kPartitions] = {};
    u32 m_part_start[kPartitions] = {};
    u32 m_part_end[kPartitions] = {};
    u32 m_part_length[kPartitions] = {};
    u32 m_part_style[kPartitions] = {};
    u32 m_part_max_bb[kPartitions] = {};
    HostBuffer<u8> m_skt_page_p[4];
    u32 m_BBTablepages = 0;
    u32 m_BBTablepagesPerBlock = 0;
    int m_table_page_found[4];
    HostBuffer<u8> m_BadBlockInfo_p;
    ReedSolomonECC m_rs;
    u32 m_bb_mark_location = 0;
    u16 m_bbmarkmask = 0;
    int m_bbmap_block = -1;
    HostBuffer<u8> m_image_page_p;

private:
    // The first used partition of style 2 or 3; kPartitions when none.
    u32 MapPartition() const
    {
        for (u32 i = 0; i < kPartitions; ++i)
            if (IsPartitionUsed(i) && IsMapStyle(m_part_style[i]))
                return i;
        return kPartitions;
    }
    // Whether page `page` of a block of partition p carries the map.
    bool MapPage(u32 p, u32 page) const
    {
        return IsMapStyle(m_part_style[p]) && u64{page} * 4 * m_mainarea_sz_bytes < m_dev_blocks;
    }
    // Two used partitions whose blocks [Start, End] (an End not given: up to the last block
    // number) share a block are refused, with a line that names both: a block then belongs to
    // the first of them alone, and the other's skip would lay its data onto blocks the first
    // holds. Partitions may come in any order.
    void CheckApart() const;
    // Logical block 0 and the map block change places while the host programs.
    u32 Swapped(u32 block) const;
    u32 DevicePosition(u32 p, u32 block) const { return block - m_part_data_start[p] + m_part_start[p]; }
    void ReadSwappedPage(u32 block, u32 page);
    void BuildMapPages(u32 device_block, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // The image blocks whose map page `page` a job whose socket's bad blocks are `bad` lays on
    // device block `block`.
    std::vector<u32> ImageBlocksLaidOn(u32 block, u32 page, std::span<const BadBlkTable> bad) const;

    int m_disturb_answer = -1; // the answer of BBMDisturbBlankCheck, fixed by its first call
};

BB_SCHEME_UNIT(BBMgr_MixedStyleMPF, "Mixed style Multiple Partition", kFile, 156)

void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******VuvAraz was built at %s*******************\n", build::stamp_time(kUnitTime));
    BadBlockMgr::Initialize();
    m_bbmap_block = -1;
    // Buffers are taken only while missing, so a second Initialize keeps them.
    for (HostBuffer<u8>& b : m_skt_page_p)
        if (!b.reserve(m_prog_api_p, m_dev_page_sz_bytes))
            ThrowError(553, kLinePageMemory, kFile, "Malloc is not successful.");
    if (!m_image_page_p.reserve(m_prog_api_p, m_dev_page_sz_bytes))
        ThrowError(553, kLinePageMemory, kFile, "Malloc is not successful.");

    bool no_padding[kPartitions] = {};
    for (u32 i = 0; i < kPartitions; ++i) {
        const auto key = [i](const char* what) { return strprintf("QMP Partition %u %s", i + 1, what); };
        const auto read = [this](const std::string& k, u32& v) { return m_prog_api_p->SFValueGet(k.c_str(), &v) != 0; };
        u32 v = 0;
        m_part_start[i] = read(key("Start"), v) ? v : kNone;
        m_part_end[i] = read(key("End"), v) ? v : kNone;
        m_part_length[i] = read(key("Length"), v) ? v : 0;
        m_part_data_start[i] = m_part_start[i];
        u32 attribute = 0, style_key = 0, max_key = 0;
        const bool has_attribute = read(key("Attribute"), attribute);
        if (read(key("Style"), style_key) && style_key == kNone) {
            m_part_style[i] = kNone;
        } else if (has_attribute && (attribute & 0xFF) != 0xFF) {
            m_part_style[i] = attribute & 0x7F;
            no_padding[i] = (attribute & 0x80) != 0;
        } else {
            m_part_style[i] = 1;
        }
        if (read(key("maxBB"), max_key) && max_key == kNone)
            m_part_max_bb[i] = kNone;
        else if (has_attribute && (attribute >> 16) != 0xFFFF)
            m_part_max_bb[i] = attribute >> 16;
        else if (m_part_style[i] == 0)
            m_part_max_bb[i] = m_part_end[i] - m_part_start[i];
        else if (m_part_style[i] == 3)
            m_part_max_bb[i] = m_part_end[i] == m_part_start[i] ? 0 : m_part_end[i] - m_part_start[i] - 1;
        else if (u64{m_part_length[i]} > u64{m_part_end[i]} - m_part_start[i] + 1)
            // A Length past the partition's size leaves it no spare block: a bad block in it
            // would push its data past End.
            m_part_max_bb[i] = 0;
        else
            m_part_max_bb[i] = m_part_end[i] - m_part_start[i] - m_part_length[i] + 1;
    }
    // The spare blocks of a NO PADDING partition are not in the image: later partitions' data
    // begin that much earlier.
    for (u32 j = 0; j < kPartitions; ++j) {
        if (!IsPartitionUsed(j) || !no_padding[j])
            continue;
        const u32 gap = m_part_end[j] - m_part_start[j] - m_part_length[j] + 1;
        for (u32 k = 0; k < kPartitions; ++k)
            if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[j])
                m_part_data_start[k] -= gap;
    }
    for (u32 j = 0; j < kPartitions; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        if (m_part_end[j] > m_dev_blocks && m_part_end[j] != kNone) {
            partition::PostEndPastDevice(*m_prog_api_p, j + 1, std::to_string(m_part_end[j]));
            ThrowError(553, kLineEndPastDevice, kFile, "Partition End Address exceeds device size.");
        }
        std::string text = strprintf("Partition#%d: ", static_cast<int>(j));
        text += strprintf("start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ", m_part_start[j],
                          m_part_end[j], m_part_length[j], static_cast<int>(m_part_data_start[j]));
        if (no_padding[j])
            text += "NO PADDING ";
        text += strprintf("style = 0x%X, maxBB = #%d [IN BLOCK]\n", m_part_style[j], static_cast<int>(m_part_max_bb[j]));
        m_prog_api_p->EventLogPost(text.c_str());
    }
    CheckApart();
    bool used = false;
    for (u32 j = 0; j < kPartitions && !used; ++j)
        used = IsPartitionUsed(j);
    if (!used && bbm::JobUsesImage(*m_prog_api_p))
        ThrowError(553, kLineNoUsedPartition, kFile, on_demand::kNoUsedPartition);
    m_prog_api_p->EventLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
    for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
        const u32 p = FindPartition(b);
        if (p >= kPartitions) {
            m_prog_api_p->SectorSelectSet(1, b, false);
            m_prog_api_p->SectorSelectCommit();
        } else if (IsMapStyle(m_part_style[p])) {
            m_bbmap_block = static_cast<int>(b);
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
            m_prog_api_p->SectorSelectSet(1, b, true);
            m_prog_api_p->SectorSelectCommit();
        }
    }
    // The map block is programmed first by taking block 0's turn; with block 0 in no partition
    // there is no turn to take, and the map block is programmed in its own.
    if (FindPartition(0) >= kPartitions)
        m_bbmap_block = -1;
    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.reserve(m_prog_api_p, m_dev_blocks))
        ExcErrorMsg(32, kLineInfoMemory, kFile, "assert failed: m_BadBlockInfo_p");
    m_bbmarkmask = 0xFF00;
    m_bb_mark_location = m_dev_page_sz_bytes / on_demand::kMapSectorBytes * on_demand::kMapSectorBytes - 15;
    if (m_dev_word_size == 2)
        m_prog_api_p->EventLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                   "remapping function under 16bit mode.\n");
    const u32 per_map_page = 4 * m_mainarea_sz_bytes;
    m_BBTablepagesPerBlock = (m_dev_blocks + per_map_page - 1) / per_map_page;
    const u32 map = MapPartition();
    m_BBTablepages = map < kPartitions ? m_BBTablepagesPerBlock * m_part_length[map] : 0;
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
              static_cast<int>(m_BBTablepages));
    m_prog_api_p->EventLogPost(strprintf("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                                         static_cast<int>((m_bb_mark_location - m_mainarea_words) / m_dev_word_size),
                                         0xFF00u)
                                   .c_str());
}

void BBMgr_MixedStyleMPF::CheckApart() const
{
    const auto shared =
        partition::FindSharedBlocks(m_part_start, m_part_end, [this](u32 i) { return IsPartitionUsed(i); });
    if (!shared)
        return;
    m_prog_api_p->EventLogPost(
        partition::OverlapText(shared->index + 1, shared->other + 1, shared->first, shared->last).c_str());
    ThrowError(553, kLineOverlap, kFile, "Partition overlap.");
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const
{
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        // The block's place on the device, so that a partition whose data a NO PADDING
        // partition shifted down holds all of its data blocks.
        const u32 e = DevicePosition(i, block);
        if (e < m_part_start[i] || e > m_part_end[i])
            continue;
        // Style 2 keeps its data in the last Length blocks (e > End - Length, without the wrap
        // of a partition from block 0 with no spare block).
        if (m_part_style[i] == 2 ? u64{e} + m_part_length[i] > m_part_end[i]
                                 : m_part_data_start[i] <= block && block - m_part_data_start[i] < m_part_length[i])
            return i;
    }
    return kPartitions;
}

u32 BBMgr_MixedStyleMPF::Swapped(u32 block) const
{
    if (m_bbmap_block < 0)
        return block;
    const int op = m_prog_api_p->CurrentOperationGet()[0];
    if (op != kCurOpProgram && op != kCurOpProgramVerify)
        return block;
    const u32 map = static_cast<u32>(m_bbmap_block);
    return block == 0 ? map : block == map ? 0 : block;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logical, u32 physical[4])
{
    logical = Swapped(logical);
    const u32 p = FindPartition(logical);
    if (p >= kPartitions)
        ThrowError(40, kLineNoPartition, kFile, nullptr);
    const u32 e = DevicePosition(p, logical);
    std::fill_n(physical, 4, e);
    switch (m_part_style[p]) {
    case 0:
    case 3: return;
    case 1: BlockNumTranslate_Skip(e, physical, m_part_start[p]); return;
    case 2: Skip_Rev(e, physical, m_part_end[p]); return;
    default: ThrowError(40, kLineStyle, kFile, nullptr);
    }
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 block, u32 physical[4], u32 last)
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        physical[s] = on_demand::count_down(BadBlockList(s), block, last);
        if (physical[s] >= m_dev_blocks && (active & (1 << s)))
            ThrowError(40, kLineReverseRange, kFile, nullptr);
    }
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (int s = 0; s < 4; ++s) {
        u32 count[kPartitions] = {};
        for (const BadBlkTable& e : BadBlockList(s))
            for (u32 j = 0; j < kPartitions; ++j)
                if (IsPartitionUsed(j) && m_part_start[j] <= e.dwBadBlock && e.dwBadBlock <= m_part_end[j]) {
                    ++count[j];
                    break;
                }
        for (u32 j = 0; j < kPartitions; ++j) {
            if (!IsPartitionUsed(j) || count[j] <= m_part_max_bb[j])
                continue;
            m_prog_api_p->EventLogPost(
                strprintf("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(count[j]), static_cast<int>(j), socket_number(s),
                          static_cast<int>(m_part_max_bb[j]))
                    .c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::OP_BB_DETECT, static_cast<u8>(1u << s), 0, 1) == 0)
                return true;
        }
    }
    return false;
}

void BBMgr_MixedStyleMPF::ReadSwappedPage(u32 block, u32 page)
{
    const u64 offset = (u64{page} + (block == 0 ? u64{static_cast<u32>(m_bbmap_block)} * m_pages_per_blk : 0)) *
                       m_page_sz_bytes;
    ImagePageInfo destination;
    destination.beg_data_p = m_image_page_p.get();
    destination.buf_last = m_image_page_p.get() + m_image_page_p.size() - 1;
    const u32 length = std::min(m_page_sz_bytes, m_image_page_p.size());
    if (offset > 0xFFFFFFFFu || m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &destination, length) != length)
        ThrowError(552, kLineMapBlockRead, kFile, "Image Error: map block could not be read.");
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    const u32 swapped = Swapped(block);
    if (swapped != block) {
        mode = DATA_MODE_GANG;
        ReadSwappedPage(block, page);
        std::fill_n(data, 4, m_image_page_p.get());
        block = swapped;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }
    const u32 p = FindPartition(block);
    if (p >= kPartitions)
        return;
    const u32 e = DevicePosition(p, block);
    const u32 style = m_part_style[p];
    if (style == 0 || style == 3)
        for (int s = 0; s < 4; ++s)
            if (bbm::listed(BadBlockList(s), e)) {
                mode = DATA_MODE_PER_SOCKET;
                data[s] = nullptr;
            }
    if (MapPage(p, page)) {
        mode = DATA_MODE_PER_SOCKET;
        BuildMapPages(e, page, mode, data);
    }
}

bool BBMgr_MixedStyleMPF::ImagePageReplaced(u32 block, u32 page)
{
    const u32 p = FindPartition(block);
    return p < kPartitions && MapPage(p, page);
}

bbm::PageReplacement BBMgr_MixedStyleMPF::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    const u32 p = FindPartition(block);
    if (p >= kPartitions)
        return r;
    const u32 style = m_part_style[p];
    if (style == 0 || style == 3)
        for (int s = 0; s < 4; ++s)
            if (bbm::listed(BadBlockList(s), DevicePosition(p, block)))
                r.left_out = static_cast<u8>(r.left_out | (1u << s));
    if (MapPage(p, page))
        r.either = static_cast<u8>(bbm::PageReplacement::kEverySocket & ~r.left_out);
    return r;
}

void BBMgr_MixedStyleMPF::BuildMapPages(u32 device_block, u32 page, DATA_MODE_E&, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        if (!data[s])
            continue;
        HostBuffer<u8>& buffer = m_skt_page_p[s];
        std::copy_n(data[s], std::min(m_dev_page_sz_bytes, buffer.size()), buffer.get());
        BBMgr_SwapEndian(buffer.get(), 0, nullptr, 0);
        on_demand::BuildMapPage(buffer.span(), page * 4 * m_mainarea_sz_bytes, BadBlockList(s),
                                device_block == m_dev_blocks - 1, m_rs);
        BBMgr_SwapEndian(buffer.get(), 0, nullptr, 0);
        data[s] = buffer.get();
    }
}

void BBMgr_MixedStyleMPF::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                      std::vector<std::vector<u8>>& laid)
{
    bool partition = false;
    for (u32 i = 0; i < kPartitions && !partition; ++i)
        partition = IsPartitionUsed(i) && MapPage(i, page);
    if (!partition || device.size() != m_dev_page_sz_bytes || m_dev_page_sz_bytes < on_demand::kMapSectorBytes)
        return;
    // The map bytes of the sectors that describe device blocks, whole bus words of them, in the
    // scheme's byte order.
    const u32 first = page * 4 * m_mainarea_sz_bytes;
    std::vector<u8> shown(m_dev_page_sz_bytes, 0xFF);
    for (u32 k = 0; k < m_dev_page_sz_bytes / on_demand::kMapSectorBytes; ++k) {
        const u64 j = u64{first} + u64{k} * on_demand::kMapBlocksPerSector;
        if (j >= m_dev_blocks)
            break;
        const u32 bytes = static_cast<u32>(std::min<u64>(on_demand::kMapBytes, (m_dev_blocks - j + 7) / 8 * 2));
        const u32 at = k * on_demand::kMapSectorBytes;
        const std::span<const u8> field = device.Take(at, bytes);
        std::copy(field.begin(), field.end(), shown.begin() + at);
    }
    BBMgr_SwapEndian(shown.data(), 0, nullptr, 0);
    std::vector<BadBlkTable> bad;
    for (u32 k = 0; k < m_dev_page_sz_bytes / on_demand::kMapSectorBytes; ++k)
        on_demand::ForEachMapBad(
            std::span<const u8>(shown).subspan(std::size_t{k} * on_demand::kMapSectorBytes, on_demand::kMapBytes),
            u64{first} + u64{k} * on_demand::kMapBlocksPerSector, m_dev_blocks,
            [&bad](u32 b) { bad.push_back(BadBlkTable{b, 0}); });
    if (ImageBlocksLaidOn(block, page, bad).empty())
        return;
    // The image's bytes that the map page keeps, from the device, in runs of whole bus words
    // (where the device's words are swapped, a byte keeps its word); the map, signature, 0x01
    // and parity computed over them. So the page is told whatever image an earlier job laid.
    const u32 wide = m_dev_word_size == 2 ? 1u : 0u;
    const auto kept = [&](u32 at) { return on_demand::ImageByteOfMapPage(at ^ wide, m_dev_page_sz_bytes); };
    std::vector<u8> own(m_dev_page_sz_bytes, 0xFF);
    for (u32 at = 0; at < m_dev_page_sz_bytes;) {
        if (!kept(at)) {
            ++at;
            continue;
        }
        u32 end = at;
        while (end < m_dev_page_sz_bytes && kept(end))
            ++end;
        const std::span<const u8> image = device.Take(at, end - at);
        std::copy(image.begin(), image.end(), own.begin() + at);
        at = end;
    }
    BBMgr_SwapEndian(own.data(), 0, nullptr, 0);
    on_demand::BuildMapPage(own, first, bad, block == m_dev_blocks - 1, m_rs);
    BBMgr_SwapEndian(own.data(), 0, nullptr, 0);
    laid.push_back(std::move(own));
}

std::vector<u32> BBMgr_MixedStyleMPF::ImageBlocksLaidOn(u32 block, u32 page, std::span<const BadBlkTable> bad) const
{
    // A map partition in place lays image block l on its device position; a skip-down one
    // counts the position down past the bad blocks, below its Start where they outnumber its
    // spare blocks.
    std::vector<u32> images;
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i) || !MapPage(i, page))
            continue;
        if (m_part_style[i] != 2) {
            if (block >= m_part_start[i] && block <= m_part_end[i])
                images.push_back(block - m_part_start[i] + m_part_data_start[i]);
            continue;
        }
        for (u32 e = std::max(block, m_part_start[i]); e <= m_part_end[i] && e < m_dev_blocks; ++e)
            if (on_demand::count_down(bad, e, m_part_end[i]) == block)
                images.push_back(e - m_part_start[i] + m_part_data_start[i]);
    }
    return images;
}

bool BBMgr_MixedStyleMPF::StreamedImageSupported()
{
    for (u32 i = 0; i < kPartitions; ++i)
        if (IsPartitionUsed(i) && (m_part_style[i] == 0 || m_part_style[i] == 3 || IsMapStyle(m_part_style[i])))
            return false;
    return true;
}

int BBMgr_MixedStyleMPF::BBMDisturbBlankCheck()
{
    if (m_disturb_answer < 0) {
        m_disturb_answer = 0;
        for (u32 i = 0; i < kPartitions; ++i)
            if (IsPartitionUsed(i) && (m_part_style[i] == 0 || m_part_style[i] == 3))
                m_disturb_answer = 1;
    }
    return m_disturb_answer;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark()
{
    std::fill_n(m_table_page_found, 4, -1);
    if (m_BadBlockInfo_p)
        m_BadBlockInfo_p.fill(0);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || static_cast<u32>(index) >= m_BBTablepages)
        return 0;
    const u32 i = static_cast<u32>(index);
    page = static_cast<int>(i % m_BBTablepagesPerBlock);
    const u32 n = i / m_BBTablepagesPerBlock;
    const u32 map = MapPartition();
    if (m_part_style[map] == 3)
        block = static_cast<int>(m_part_start[map] + n);
    else
        block = static_cast<int>(m_part_end[map] - m_BBTablepages / m_BBTablepagesPerBlock + n + 1);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index < 0 || static_cast<u32>(index) >= m_BBTablepages)
        return 0;
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    const u32 page = static_cast<u32>(index) % m_BBTablepagesPerBlock;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)) || !words[s])
            continue;
        HostBuffer<u8>& buffer = m_skt_page_p[s];
        buffer.fill(0xFF);
        BBTable_Flexmemcpy(buffer.get(), words[s], std::min(m_page_words, buffer.size() / m_dev_word_size), 0);
        BBMgr_SwapEndian(buffer.get(), 0, nullptr, 0);
        const on_demand::MapCheck check =
            on_demand::ReadMapPage(buffer.span(), page * 4 * m_mainarea_sz_bytes, m_dev_blocks, m_rs,
                                   [&](u32 b) { m_BadBlockInfo_p[b] |= static_cast<u8>(1u << s); });
        if (check == on_demand::MapCheck::Signature) {
            dbgputs("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            continue;
        }
        if (check == on_demand::MapCheck::Parity) {
            dbgputs("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            continue;
        }
        m_table_page_found[s] = std::max(m_table_page_found[s], static_cast<int>(page));
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info)
{
    if (!info)
        return false;
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s)
        if ((active & (1 << s)) && m_table_page_found[s] < static_cast<int>(m_BBTablepagesPerBlock) - 1)
            return false;
    std::copy_n(m_BadBlockInfo_p.get(), m_dev_blocks, info);
    return true;
}
