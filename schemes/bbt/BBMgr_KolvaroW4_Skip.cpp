// Kolvaro Bad Block Management: three fixed regions, boot and DMSS (blocks 0 .. 383), Data 1
// (384 .. 1023) and Data 2 (1024 on), each skip-laid from its own first block. Pages 0 .. 7 of
// block 0 receive a 16 KiB system block per socket: a version text, three constant parameter
// triples and, per region (drive), the bad blocks met while laying it. The system block is
// written in the target controller's page format: four 528-byte chunks per page, each with its
// 4-byte groups reversed and a Reed-Solomon parity over GF(2^10) in its last 8 bytes.
#include <algorithm>
#include <array>
#include <cstring>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "ecc/kolvaro_rs.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_KolvaroW4_Skip";
constexpr u16 kLineBoot = 118, kLineData1 = 121, kLineData2 = 124, kLineDevice = 127, kLineMaps = 133,
              kLineSystem = 186, kLineUnmapped = 352, kLineRange = 349;
constexpr const char* kMalloc = "Malloc is not successful.";
constexpr const char* kBeyondRegionOnDut = "Device Block in block map exceeds device FS start on DUT%d \n";

constexpr const char* m_sBootDMSSSize = "Kolvaro_Skip: Boot and DMSS Size (in blocks)";
constexpr const char* m_sData1Size = "Kolvaro_Skip: Data 1 Size (in blocks)";
constexpr const char* m_sData2Size = "Kolvaro_Skip: Data 2 Size (in blocks)";
constexpr char m_nand_nfs_id[] = "TIRVA1S0";
constexpr char m_TIRVA_SYS_VER[] = "TIRVA_SYS_FAT_100S";

constexpr u32 kData1Start = 384, kData2Start = 1024, kRegionEnd = 2047;
constexpr u32 kUnmapped = 0xFFFFFFFF;

// The system block and its device pages.
constexpr u32 kSystemBytes = 16384, kSystemPages = 8, kSlice = 2048, kImageBytes = 2112;
constexpr u32 kChunk = 528, kChunkData = 512, kCoded = 520;
constexpr u32 kListsAt = 0x0A00, kListBytes = 0x800, kListCountAt = 8, kListEntriesAt = 12, kListTailAt = 0x7F8;
constexpr u32 kListRoom = (kListTailAt - kListEntriesAt) / 4;
constexpr u32 kVersionAgainAt = 0x3E00;
// Pages 0 and 1 carry slice bytes 2000 .. 2003 in the first spare bytes of chunk 0.
constexpr u32 kMovedFrom = 2000, kMovedTo = 512, kMovedLeft = 2048, kMovedBytes = 4;

struct Constant {
    u32 at, value;
};
constexpr Constant kConstants[] = {{0x200, 3},          {0x204, 13},          {0x208, 11},
                                   {0x210, 0x00010001}, {0x214, 16},          {0x218, 6128},
                                   {0x2B4, 0x00010001}, {0x2B8, 6144},        {0x2BC, 10240},
                                   {0x358, 0x00010001}, {0x35C, 16384},       {0x360, 16384}};
} // namespace

class BBMgr_KolvaroW4_Skip : public BadBlockMgr {
public:
    BBMgr_KolvaroW4_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                         u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                         u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                      dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                      bb_mark_offset)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The system block's pages at the start of block 0 are not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The system block's pages, which every power-up builds, carry none of the image's bytes.
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override
    {
        return !(block == 0 && page < kSystemPages) &&
               BadBlockMgr::ImageSpareByte(block, page, spare_byte, image_offset);
    }
    // A system-block page on a block of the boot region, where the socket's first good block
    // lies: the bytes every system block holds, and the lists of the job that wrote it, each
    // list's count and entries read back where the page carries them.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_KolvaroW4_Skip() override;
    using BadBlockMgr::BBTable_Flexmemcpy;

private:
    void BMPBufferGenerate();
    void init_system_block(int s);
    void fill_w4_system_parameters(int s);
    // The bytes every system block holds: the version texts, the constants and the lists'
    // identifiers, each list empty.
    static void SystemParameters(u8* system);
    // Device page `p` (kImageBytes) of the system block slice `slice` (kSlice bytes).
    static void LaySystemPage(const u8* slice, u32 p, u8* image);
    // The byte of device page `page` that carries byte `i` of its slice.
    static u32 SliceByteOnPage(u32 page, u32 i);
    // Lays the three regions of socket s; false when a region's data run past the next
    // region's start.
    bool MapBlocks(int s);
    void gen_nand_system_block_image(int s);
    void add_bad_block(u32 drive, u32 block);
    static u32 getLogicalPartion(u32 block) { return block >= kData2Start ? 2 : block >= kData1Start ? 1 : 0; }
    // Lays logical blocks [first, end) of socket s on the good blocks from `physical` on,
    // recording the bad blocks it passes over; answers the block after the last one given.
    u32 Walk(int s, u32 first, u32 end, u32 physical);

    u32 m_boot = 0, m_data1 = 0, m_data2 = 0;
    std::array<HostBuffer<u32>, 4> m_map;
    std::array<HostBuffer<u8>, 4> m_system, m_pages;
    u8* m_current = nullptr; // the system block being filled
    std::array<u32, 3> m_entries{};
    std::array<bool, 4> m_beyond_region{}; // the socket's region data run past the next region
};

BB_SCHEME_UNIT(BBMgr_KolvaroW4_Skip, "Kolvaro Bad Block Management", kFile, 118)

void BBMgr_KolvaroW4_Skip::Initialize()
{
    m_boot = m_data1 = m_data2 = 0;
    m_prog_api_p->SFValueGet(m_sBootDMSSSize, &m_boot);
    m_prog_api_p->SFValueGet(m_sData1Size, &m_data1);
    m_prog_api_p->SFValueGet(m_sData2Size, &m_data2);
    if (m_boot > kData1Start)
        ThrowError(553, kLineBoot, kFile, "Too many bytes in Boot and DMSS Code");
    if (m_data1 > kData2Start - kData1Start)
        ThrowError(553, kLineData1, kFile, "Data 1 Size too large");
    if (m_data2 > kRegionEnd - kData2Start)
        ThrowError(553, kLineData2, kFile, "Data 2 Size too large");
    // The fixed regions reach block 2047, and each system-block page needs a 2048 + 64-byte page.
    if (m_dev_blocks <= kRegionEnd || m_mainarea_sz_bytes != kSlice || m_page_sz_bytes < kImageBytes)
        ThrowError(553, kLineDevice, kFile, "Device not supported by this BBM");
    for (HostBuffer<u32>& map : m_map) {
        if (map)
            continue;
        if (!map.reserve(m_prog_api_p, m_dev_blocks))
            ThrowError(553, kLineMaps, kFile, kMalloc);
        map.fill(kUnmapped);
    }
    // The system block goes into block 0, the boot region's first block, which an empty boot
    // region leaves without a device block.
    if (m_boot == 0)
        ThrowError(553, kLineBoot, kFile,
                   "Kolvaro_Skip: Boot and DMSS Size (in blocks) is 0: the system block needs block 0 of the boot "
                   "region.");
    for (u32 b = m_boot; b < kData1Start; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    for (u32 b = kData1Start + m_data1; b < kData2Start; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    for (u32 b = kData2Start + m_data2; b < kRegionEnd; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    m_prog_api_p->SectorSelectSet(1, 0, true);
    m_prog_api_p->SectorSelectCommit();
    BadBlockMgr::Initialize();
    dbgputs("Initialize Function Out\n");
}

bool BBMgr_KolvaroW4_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    BMPBufferGenerate();
    // A socket whose region data run past the next region's start fails with its line; the
    // others go on.
    bool stop = false;
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!m_beyond_region[static_cast<std::size_t>(s)] || !(active & (1 << s)))
            continue;
        m_prog_api_p->EventLogPost(
            strprintf(kBeyondRegionOnDut, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))).c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            stop = true;
    }
    return stop;
}

void BBMgr_KolvaroW4_Skip::BMPBufferGenerate()
{
    for (int s = 0; s < 4; ++s) {
        init_system_block(s);
        fill_w4_system_parameters(s);
        m_beyond_region[static_cast<std::size_t>(s)] = !MapBlocks(s);
        gen_nand_system_block_image(s);
    }
}

void BBMgr_KolvaroW4_Skip::init_system_block(int s)
{
    HostBuffer<u8>& system = m_system[static_cast<std::size_t>(s)];
    HostBuffer<u8>& pages = m_pages[static_cast<std::size_t>(s)];
    // Each page image takes a whole device page; the bytes past the image stay 0xFF.
    if (!system && !pages &&
        (!system.reserve(m_prog_api_p, kSystemBytes) || !pages.reserve(m_prog_api_p, kSystemPages * m_page_sz_bytes)))
        ThrowError(553, kLineSystem, kFile, kMalloc);
    system.fill(0xFF);
    pages.fill(0xFF);
}

void BBMgr_KolvaroW4_Skip::fill_w4_system_parameters(int s)
{
    m_current = m_system[static_cast<std::size_t>(s)].get();
    SystemParameters(m_current);
}

void BBMgr_KolvaroW4_Skip::SystemParameters(u8* system)
{
    std::memcpy(system, m_TIRVA_SYS_VER, sizeof m_TIRVA_SYS_VER);
    std::memcpy(system + kVersionAgainAt, m_TIRVA_SYS_VER, sizeof m_TIRVA_SYS_VER);
    for (const Constant& c : kConstants)
        store_le32(system + c.at, c.value);
    for (u32 d = 0; d < 3; ++d) {
        u8* list = system + kListsAt + kListBytes * d;
        std::memcpy(list, m_nand_nfs_id, 8);
        store_le32(list + kListCountAt, 0);
        std::memcpy(list + kListTailAt, m_nand_nfs_id, 8);
    }
}

void BBMgr_KolvaroW4_Skip::add_bad_block(u32 drive, u32 block)
{
    dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(drive), static_cast<int>(block));
    // A list holds as many entries as fit before its closing identifier.
    u32& n = m_entries[drive];
    if (n >= kListRoom)
        return;
    store_le32(m_current + kListsAt + kListBytes * drive + kListEntriesAt + 4 * n, 16 * block);
    ++n;
}

u32 BBMgr_KolvaroW4_Skip::Walk(int s, u32 first, u32 end, u32 physical)
{
    const auto list = BadBlockList(s);
    u32* map = m_map[static_cast<std::size_t>(s)].get();
    std::size_t i = 0;
    for (u32 logical = first; logical < end; ++logical) {
        while (i < list.size() && list[i].dwBadBlock < physical)
            ++i;
        while (i < list.size() && list[i].dwBadBlock == physical) {
            add_bad_block(getLogicalPartion(physical), physical);
            ++physical;
            ++i;
        }
        map[logical] = physical++;
    }
    return physical;
}

bool BBMgr_KolvaroW4_Skip::MapBlocks(int s)
{
    dbgprintf("MapBlocks Function In Socket Count = %d\n", s);
    m_entries = {};
    u32* map = m_map[static_cast<std::size_t>(s)].get();
    // A region whose data run past the next region's start leaves the socket short of room; its
    // maps are completed all the same, so that every logical block still names a device block.
    bool fits = Walk(s, 0, m_boot, 0) <= kData1Start;
    std::fill(map + m_boot, map + kData1Start, kUnmapped);
    fits = Walk(s, kData1Start, kData1Start + m_data1, kData1Start) <= kData2Start && fits;
    std::fill(map + kData1Start + m_data1, map + kData2Start, kUnmapped);
    Walk(s, kData2Start, NumBlocksProgGet(), kData2Start);
    for (u32 d = 0; d < 3; ++d)
        store_le32(m_current + kListsAt + kListBytes * d + kListCountAt, m_entries[d]);
    return fits;
}

void BBMgr_KolvaroW4_Skip::gen_nand_system_block_image(int s)
{
    const u8* system = m_system[static_cast<std::size_t>(s)].get();
    for (u32 p = 0; p < kSystemPages; ++p)
        LaySystemPage(system + kSlice * p, p, m_pages[static_cast<std::size_t>(s)].get() + std::size_t{m_page_sz_bytes} * p);
}

void BBMgr_KolvaroW4_Skip::LaySystemPage(const u8* slice, u32 p, u8* image)
{
    std::array<u8, kImageBytes> staging;
    staging.fill(0xFF);
    for (u32 c = 0; c < 4; ++c)
        std::copy_n(slice + kChunkData * c, kChunkData, staging.begin() + kChunk * c);
    if (p < 2) {
        std::copy_n(slice + kMovedFrom, kMovedBytes, staging.begin() + kMovedTo);
        std::fill_n(staging.begin() + kMovedLeft, kMovedBytes, u8{0xFF});
    }
    for (u32 c = 0; c < 4; ++c) {
        u8* chunk = image + kChunk * c;
        for (u32 i = 0; i < kCoded; i += 4)
            store_be32(chunk + i, load_le32(&staging[kChunk * c + i]));
        ecc::kolvaro_rs_parity(std::span<const u8, kCoded>(chunk, kCoded), std::span<u8, 8>(chunk + kCoded, 8));
    }
}

u32 BBMgr_KolvaroW4_Skip::SliceByteOnPage(u32 page, u32 i)
{
    if (page < 2 && i >= kMovedFrom && i < kMovedFrom + kMovedBytes)
        return kMovedTo + ((i - kMovedFrom) ^ 3u);
    // A chunk holds its bytes with each 4-byte group in reverse order.
    return kChunk * (i / kChunkData) + (i % kChunkData ^ 3u);
}

void BBMgr_KolvaroW4_Skip::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                       std::vector<std::vector<u8>>& laid)
{
    if (block >= kData1Start || page >= kSystemPages || device.size() != m_page_sz_bytes)
        return;
    std::vector<u8> system(kSystemBytes, 0xFF);
    SystemParameters(system.data());
    const u32 first = kSlice * page, last = first + kSlice;
    // A list's count and entries are little-endian words of the slice. Where the page carries a
    // list's count, the entries past it are 0xFF; where the count lies on an earlier page, every
    // entry the page carries is read back.
    const auto word = [&](u32 at) {
        u8 bytes[4];
        for (u32 k = 0; k < 4; ++k)
            bytes[k] = device.Byte(SliceByteOnPage(page, at - first + k));
        return load_le32(bytes);
    };
    for (u32 d = 0; d < 3; ++d) {
        const u32 list = kListsAt + kListBytes * d;
        const u32 from = std::max(first, list + kListEntriesAt), to = std::min(last, list + kListTailAt);
        if (from >= to)
            continue;
        u32 entries = kListRoom;
        if (list + kListCountAt >= first && list + kListCountAt < last) {
            const u32 count = word(list + kListCountAt);
            store_le32(&system[list + kListCountAt], count);
            entries = std::min(count, kListRoom);
        }
        for (u32 at = from; at < to && at < list + kListEntriesAt + 4 * entries; at += 4)
            store_le32(&system[at], word(at));
    }
    std::vector<u8> own(m_page_sz_bytes, 0xFF);
    LaySystemPage(system.data() + first, page, own.data());
    laid.push_back(std::move(own));
}

void BBMgr_KolvaroW4_Skip::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical >= m_dev_blocks)
        ThrowError(40, kLineRange, kFile, nullptr);
    for (std::size_t s = 0; s < 4; ++s) {
        physical[s] = m_map[s] ? m_map[s][logical] : kUnmapped;
        if (physical[s] == kUnmapped)
            ThrowError(553, kLineUnmapped, kFile, "A bad block (unused) padding sector is being translated.");
    }
}

void BBMgr_KolvaroW4_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
              static_cast<int>(page));
    if (block != 0 || page >= kSystemPages || !m_pages[0])
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        u8* image = m_pages[static_cast<std::size_t>(s)].get() + std::size_t{m_page_sz_bytes} * page;
        data[s] = image;
        dbgprintf("\n\n\n SKT num = %d\n\n", s);
        for (u32 i = 0; i < kImageBytes; ++i) {
            if (i % 16 == 0)
                dbgprintf("\n%08X :", static_cast<unsigned>(i));
            dbgprintf("%02X ", static_cast<unsigned>(image[i]));
        }
        dbgputs("\n");
    }
}

bool BBMgr_KolvaroW4_Skip::ImagePageReplaced(u32 block, u32 page)
{
    return block == 0 && page < kSystemPages && m_pages[0];
}

BBMgr_KolvaroW4_Skip::~BBMgr_KolvaroW4_Skip()
{
    dbgputs("BBMgr_KolvaroW4_Skip: dtor\n");
    for (std::size_t s = 0; s < 4; ++s) {
        m_system[s].reset();
        m_pages[s].reset();
        m_map[s].reset();
    }
}
