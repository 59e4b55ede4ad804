/*
 * Reads a partition table from the job's special features, gives each of four sockets its own
 * block map and builds the bootloader and information pages from both. Initialize sizes the
 * buffers by the number of partitions in each class, so attributes come before tables and tables
 * before partitions. BadBlocksReadNotify then fills m_dwBlockMap, the raw window and the rest area
 * from the sockets' bad-block lists and lays the pages afterwards. From there on BlockNumTranslate
 * answers out of the maps, while PageDataGet chooses between built pages, shifted bootloader pages
 * and the image.
 */
#include "schemes/boot_area/BBMgr_Mixed_KT4471.h"

#include <algorithm>
#include <string>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"

using namespace boot_area::kt4471;

namespace {
constexpr const char* kFile = "..\\BBMgr_Mixed_KT4471";
constexpr u16 kLineKey = 0;
constexpr u16 kLineTable = 0;
constexpr u16 kLineStartBlk = 0;
constexpr u16 kLineLargePages = 0;
constexpr u16 kLineReserve = 0;
constexpr u16 kLineMemory = 0;
constexpr u16 kLineRaw = 0;
constexpr u16 kLineRsc = 0;
constexpr u16 kLineDsp = 0;
constexpr u16 kLineHeaderVersion = 0;
constexpr u16 kLinePageRange = 0;

constexpr int kProgramList = 1;
constexpr u32 kSpareBytes = 64;
// Put in a map instead of a block number for a bad block among 0 to kBootBlocks; PageDataGet looks
// for it on the bootloader blocks and hands that socket a null pointer.
constexpr u32 kBadBootBlock = 0xFFFFFFFF;
constexpr u32 kAttrLowMask = 0x00FFFFFF;
constexpr const char* kKeyReserve = "MON: Number of Reserved blocks";

std::string PartitionKey(u32 n, const char* what) { return strprintf("KT4471 Partition %u %s", n, what); }
} // namespace

BBMgr_Mixed_KT4471::BBMgr_Mixed_KT4471(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_words, FlashProgAPI* api, u8 dev_width_bits,
                                       u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                                       u32 whole_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, api, dev_width_bits,
                  die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size, bb_mark_offset)
{
}

template <class T>
void BBMgr_Mixed_KT4471::Allocate(HostBuffer<T>& buffer, u32 count)
{
    // A class without partitions gets no buffer.
    if (count != 0 && !buffer.reserve(m_prog_api_p, count))
        ThrowError(553, kLineMemory, kFile, "No Enough memory allocated\n");
}

bbm::DeviceFit BBMgr_Mixed_KT4471::DeviceNeeds(const bbm::DeviceShape& device)
{
    if (device.spare_bytes != kSpareBytes || device.main_bytes < kInfoPageMinBytes)
        return bbm::DeviceRefusal{553, kLineLargePages, "Only Large page devices supportted by this BBM now",
                                  "64 spare bytes a page, main areas of 2048 bytes or more"};
    return std::nullopt;
}

void BBMgr_Mixed_KT4471::Initialize()
{
    BadBlockMgr::Initialize();
    ReadAttributes();
    AllocateTables();
    ReadPartitions();

    // The information page's marker stands at byte 2044 of the main area.
    bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
    ReadReserve();

    m_prog_api_p->SFValueGet("bootHeaderVersion", &m_bootHeaderVersion);
    m_prog_api_p->SFValueGet("StartBootAddr", &m_StartBootAddr);
    // The index counts from 0, unlike the partition keys, and the trailing space belongs to the
    // key.
    for (u32 j = 0; j < Count(PartClass::dsp); ++j)
        SFValueGetPrivate(strprintf("ARMDSP Checksum %u ", j).c_str(), &m_dwDSPChecksum[j], kLineKey, kFile);

    // ReadReserve has held the reserve to m_dev_blocks at most, so the difference cannot wrap. A
    // device of 1024 blocks with 20 in reserve passes 1004 and 20.
    reserved_area::DeselectProgramRange(*m_prog_api_p, m_dev_blocks - m_rsv_blocks, m_rsv_blocks);
    AllocateMapsAndPages();
}

// All 256 attributes are read and counted by class; the table must fit the scheme's model
// before any partition is stored by its index.
void BBMgr_Mixed_KT4471::ReadAttributes()
{
    m_class_count = {};
    m_part_attr = std::make_unique<u32[]>(kPartitionKeys);
    for (u32 n = 1; n <= kPartitionKeys; ++n)
        SFValueGetPrivate(PartitionKey(n, "Attribute").c_str(), &m_part_attr[n - 1], kLineKey, kFile);
    const std::span<const u32> attributes(m_part_attr.get(), kPartitionKeys);
    m_class_count = count_classes(attributes);
    if (!table_valid(attributes))
        ThrowError(553, kLineTable, kFile, "Partition table is not valid\n");
}

void BBMgr_Mixed_KT4471::AllocateTables()
{
    Allocate(m_boot_part, Count(PartClass::boot));
    Allocate(m_rsc_part, Count(PartClass::rsc));
    Allocate(m_dsp_part, Count(PartClass::dsp));
    Allocate(m_dsp2_part, Count(PartClass::dsp_companion));
    Allocate(m_dwDSPChecksum, Count(PartClass::dsp));
    Allocate(m_rsc_companion, kRscCompanionRecords);
    // Record buffers hold whole records back to back. Those for the DSP companions are sized by
    // the dsp count, since BuildInfoPage writes one companion record for each DSP partition.
    for (int s = 0; s < 4; ++s) {
        Allocate(m_RSCInfo_p[s], Count(PartClass::rsc) * u32{std::tuple_size_v<RscRecord>});
        Allocate(m_DSPInfo_p[s], Count(PartClass::dsp) * u32{std::tuple_size_v<DspRecord>});
        Allocate(m_DSP2Info_p[s], Count(PartClass::dsp) * u32{std::tuple_size_v<DspCompanionRecord>});
        Allocate(m_InfoPage_p[s], m_dev_page_sz_bytes);
    }
}

// Reads the three keys of partition n into `p` and lets derive_sizes work out the rest from the
// main-area bytes of a page and the pages of a block. The start is checked before anything is
// derived from it; a start equal to m_dev_blocks passes, and MapSocket leaves such an RSC or DSP
// partition unmapped.
void BBMgr_Mixed_KT4471::ReadPartition(u32 n, Partition& p, const char* over_device)
{
    SFValueGetPrivate(PartitionKey(n, "StartBlk").c_str(), &p.start_blk, kLineKey, kFile);
    if (p.start_blk > m_dev_blocks)
        ThrowError(553, kLineStartBlk, kFile, over_device);
    SFValueGetPrivate(PartitionKey(n, "StartPage").c_str(), &p.start_page, kLineKey, kFile);
    SFValueGetPrivate(PartitionKey(n, "SizeByte").c_str(), &p.size_bytes, kLineKey, kFile);
    derive_sizes(p, m_mainarea_sz_bytes, m_pages_per_blk);
}

void BBMgr_Mixed_KT4471::ReadPartitions()
{
    constexpr const char* kOverDevice = "Partition start block over the device size\n";
    // Partitions are filed by class: classify turns an attribute into a class and an index within
    // it, which must lie inside the buffers AllocateTables sized from the same attributes. The
    // walk stops at the first kEndOfTable.
    for (u32 n = 1; n <= kPartitionKeys; ++n) {
        const u32 attribute = m_part_attr[n - 1];
        if (attribute == kEndOfTable)
            break;
        const Classified c = classify(attribute);
        switch (c.cls) {
        case PartClass::boot:
            ReadPartition(n, m_boot_part[c.index], kOverDevice);
            break;
        case PartClass::raw:
            SFValueGetPrivate(PartitionKey(n, "StartBlk").c_str(), &m_RawCfgStartBlk, kLineKey, kFile);
            if (m_RawCfgStartBlk > m_dev_blocks)
                ThrowError(553, kLineStartBlk, kFile, "Partition RAW start block over the device size\n");
            // Defaults for the four sockets. MapSocket replaces them, but when a failed socket
            // stops the run the maps are not built, and BuildInfoPage still writes these values.
            std::fill_n(m_startRaw, 4, m_RawCfgStartBlk);
            std::fill_n(m_endRaw, 4, m_RawCfgStartBlk + kRawWindowBlocks - 1);
            break;
        case PartClass::rsc:
            ReadPartition(n, m_rsc_part[c.index], "Partition RSC start block over the device size\n");
            m_rsc_part[c.index].attr_low = attribute & kAttrLowMask;
            break;
        case PartClass::rsc_companion: {
            CompanionRecord& r = m_rsc_companion[c.index];
            SFValueGetPrivate(PartitionKey(n, "StartBlk").c_str(), &r.start_blk, kLineKey, kFile);
            SFValueGetPrivate(PartitionKey(n, "StartPage").c_str(), &r.start_page, kLineKey, kFile);
            SFValueGetPrivate(PartitionKey(n, "SizeByte").c_str(), &r.size_bytes, kLineKey, kFile);
            break;
        }
        case PartClass::dsp:
            ReadPartition(n, m_dsp_part[c.index], kOverDevice);
            break;
        case PartClass::dsp_companion:
            ReadPartition(n, m_dsp2_part[c.index], kOverDevice);
            break;
        case PartClass::none:
            break;
        }
    }
}

void BBMgr_Mixed_KT4471::ReadReserve()
{
    if (!m_prog_api_p->SFValueGet(kKeyReserve, &m_rsv_blocks))
        ThrowError(553, kLineReserve, kFile, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (m_rsv_blocks > m_dev_blocks)
        ThrowError(553, kLineReserve, kFile, "the value of 'MON: Number of Reserved blocks' is over range!");
    // The table takes 4 + 4 * reserve bytes and must stay below one page's main area: at 2048
    // bytes a reserve of 510 gives 2044 and passes, 511 gives 2048 and is refused. The sum is made
    // in 64 bits so that it cannot wrap to a small number.
    if (4 + 4 * u64{m_rsv_blocks} >= m_mainarea_sz_bytes)
        ThrowError(553, kLineReserve, kFile, "No Enough space for the BB table\n");
}

void BBMgr_Mixed_KT4471::AllocateMapsAndPages()
{
    for (auto& map : m_dwBlockMap)
        Allocate(map, m_dev_blocks);
    for (u32 k = 0; k < kBootBlocks; ++k) {
        Allocate(m_boot_hdr_p[k], kBootHeaderWords);
        Allocate(m_boot_page_p[k], m_page_sz_bytes);
    }
}

u32 BBMgr_Mixed_KT4471::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_rsv_blocks); }

u32 BBMgr_Mixed_KT4471::NumBlocksReadGet() { return NumBlocksProgGet(); }

// A block outside the map stands for itself, and a bad bootloader block comes back as
// kBadBootBlock, so the result is not in each case a block number.
u32 BBMgr_Mixed_KT4471::Physical(int s, u32 block) const
{
    const HostBuffer<u32>& map = m_dwBlockMap[s];
    return block < map.size() ? map[block] : block;
}

void BBMgr_Mixed_KT4471::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s)
        physical[s] = Physical(s, logical);
}

// Answers true when the run must stop. A socket with too many bad blocks, or with its three
// bootloader blocks bad, stops it only if FailSocket answers true; otherwise maps are built for
// all four sockets, the failed one included. The pages are built either way.
bool BBMgr_Mixed_KT4471::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        const u32 n = m_bad_blk_cnt[s];
        if (n > m_rsv_blocks) {
            const std::string line = strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                               static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)),
                                               static_cast<int>(m_rsv_blocks));
            if (reserved_area::FailSocket(*m_prog_api_p, s, line.c_str()))
                stop = true;
        } else if (list.size() >= kBootBlocks && list[0].dwBadBlock == 1 && list[1].dwBadBlock == 2 &&
                   list[2].dwBadBlock == 3) {
            if (reserved_area::FailSocket(*m_prog_api_p, s, "All three bootloader block are bad. Bad device \n"))
                stop = true;
        }
        // BuildInfoPage writes only its own fields, so the rest must be wiped here to hold 0xFF
        // and nothing from an earlier run.
        m_InfoPage_p[s].fill(0xFF);
    }
    if (!stop)
        MapBlocks();
    BuildPages();
    return stop;
}

void BBMgr_Mixed_KT4471::MapBlocks()
{
    for (int s = 0; s < 4; ++s)
        MapSocket(s);
    m_prog_api_p->SectorSelectCommit();
}

// Builds the map in layers: identity first, then the marks on bad blocks up to kBootBlocks, then
// the raw window, then the RSC and DSP areas, each overwriting what lies under it. A bad block
// outside those ranges keeps its own number.
void BBMgr_Mixed_KT4471::MapSocket(int s)
{
    const auto list = BadBlockList(s);
    const std::span<u32> map = m_dwBlockMap[s].span();
    for (u32 b = 0; b < map.size(); ++b)
        map[b] = b;
    for (const auto& e : list)
        if (e.dwBadBlock <= kBootBlocks && e.dwBadBlock < map.size())
            map[e.dwBadBlock] = kBadBootBlock;
    m_prog_api_p->SectorSelectSet(kProgramList, 0, true);

    const u32 dsp_count = Count(PartClass::dsp);
    // Without an ARM DSP partition there is no rest area to report.
    m_startRest[s] = dsp_count != 0 ? m_dsp_part[dsp_count - 1].start_blk + kDspAreaBlocks : 0xFFFFFFFF;
    m_endRest[s] = m_dev_blocks - 1;

    // The window ends on the first three consecutive good blocks at or above the configured
    // start; it must end below the first RSC partition.
    m_startRaw[s] = m_RawCfgStartBlk;
    m_endRaw[s] = m_RawCfgStartBlk + kRawWindowBlocks - 1;
    // The single pass relies on an ascending list. With a start of 10 and bad blocks 11 and 13,
    // the window moves from 10-12 to 12-14 and then to 14-16, so logical blocks 10, 11 and 12 go
    // to 14, 15 and 16.
    for (const auto& e : list)
        if (e.dwBadBlock >= m_startRaw[s] && e.dwBadBlock <= m_endRaw[s]) {
            m_startRaw[s] = e.dwBadBlock + 1;
            m_endRaw[s] = e.dwBadBlock + kRawWindowBlocks;
        }
    if (m_endRaw[s] >= m_rsc_part[0].start_blk)
        ThrowError(553, kLineRaw, kFile, "Too many bad blocks in RAW Persitence Partition\n");
    for (u32 i = 0; i < kRawWindowBlocks; ++i)
        map[m_RawCfgStartBlk + i] = m_startRaw[s] + i;
    // The window's first block carries the information page on its page 0, and its number can
    // differ from socket to socket.
    m_prog_api_p->SectorSelectSet(kProgramList, m_startRaw[s], true);

    for (u32 k = 0; k < Count(PartClass::rsc); ++k) {
        const u32 start = m_rsc_part[k].start_blk;
        if (start >= m_dev_blocks)
            continue;
        MapArea(s, start, kRscAreaBlocks);
        // Skipping pushes the partition's last block upwards; at start + kRscAreaBlocks or beyond
        // it has left its area, and the job is refused.
        if (Physical(s, m_rsc_part[k].end_blk) >= start + kRscAreaBlocks)
            ThrowError(553, kLineRsc, kFile, "Too many bad blocks in RSC Partition\n");
    }
    for (u32 k = 0; k < Count(PartClass::dsp); ++k) {
        const u32 start = m_dsp_part[k].start_blk;
        if (start >= m_dev_blocks)
            continue;
        MapArea(s, start, kDspAreaBlocks);
        // The limit is checked on the end block of the companion with the same index, not on the
        // DSP partition's own end.
        if (Physical(s, m_dsp2_part[k].end_blk) >= start + kDspAreaBlocks)
            ThrowError(553, kLineDsp, kFile,
                       strprintf("Too many bad blocks in ARM DSP instance %d Partition\n", static_cast<int>(k)).c_str());
    }
}

// Logical blocks [start, start + area_blocks) of socket s skip its bad blocks counted from
// `start`. An area that runs past the device keeps the skip translation's check of the
// sockets in use; only entries inside the map are stored.
void BBMgr_Mixed_KT4471::MapArea(int s, u32 start, u32 area_blocks)
{
    const std::span<u32> map = m_dwBlockMap[s].span();
    for (u32 b = start; b < start + area_blocks; ++b) {
        u32 physical[4];
        BlockNumTranslate_Skip(b, physical, start);
        if (b < map.size())
            map[b] = physical[s];
    }
}

void BBMgr_Mixed_KT4471::BuildPages()
{
    const u32 boot_count = Count(PartClass::boot);
    for (u32 k = 0; k < boot_count; ++k)
        m_boot_page_p[k].fill(0xFF);
    // Checked before LayBootPage, so a version above 2 does not reach fill_boot_header;
    // LayOwnPages makes the same test but returns without a page.
    if (m_bootHeaderVersion > 2)
        ThrowError(553, kLineHeaderVersion, kFile, "Not valid bootloader header version \n");
    for (u32 k = 0; k < boot_count; ++k)
        LayBootPage(k, m_boot_page_p[k].span());
    for (int s = 0; s < 4; ++s)
        BuildInfoPage(s);
}

// Serves both BuildPages, with the member page, and LayOwnPages, with a buffer of its own. Either
// way the words are composed in m_boot_hdr_p[k], which each call overwrites.
void BBMgr_Mixed_KT4471::LayBootPage(u32 k, std::span<u8> page)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    const BootHeader words(m_boot_hdr_p[k].get(), kBootHeaderWords);
    fill_boot_header(words, m_bootHeaderVersion, m_StartBootAddr, m_boot_part[k]);
    put_le_words(page, 0, words);
}

// Adds at most one page to `laid`: on page 0 of a bootloader block the header, on a later page the
// image page before it, so page 5 holds image page 4. Other blocks, another page size or a header
// version above 2 on page 0 add nothing and raise no error.
void BBMgr_Mixed_KT4471::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                     std::vector<std::vector<u8>>& laid)
{
    if (block < 1 || block > kBootBlocks || page >= m_pages_per_blk || device.size() != m_page_sz_bytes ||
        block >= NumBlocksProgGet())
        return;
    const u32 k = block - 1;
    if (page == 0) {
        if (k >= Count(PartClass::boot) || m_bootHeaderVersion > 2 || !m_boot_hdr_p[k])
            return;
        std::vector<u8> own(m_page_sz_bytes);
        LayBootPage(k, own);
        laid.push_back(std::move(own));
    } else if (bbm::JobUsesImage(*m_prog_api_p)) {
        laid.push_back(bbm::ImagePage(*m_prog_api_p, block, page - 1, m_pages_per_blk, m_page_sz_bytes));
    }
}

// Needs a page already filled with 0xFF and a finished map: start blocks are read through
// Physical, so the records tell where the data lies in this socket and not where the job placed
// it.
void BBMgr_Mixed_KT4471::BuildInfoPage(int s)
{
    const std::span<u8> page = m_InfoPage_p[s].span();
    const u32 raw_words[] = {m_startRaw[s], m_endRaw[s], m_startRest[s], m_endRest[s]};
    put_le_words(page, kRawWordsOffset, raw_words);

    const u32 rsc_count = Count(PartClass::rsc);
    for (u32 k = 0; k < rsc_count; ++k) {
        const Partition& p = m_rsc_part[k];
        const RscRecord r = rsc_record(p, m_rsc_companion[k], Physical(s, p.start_blk));
        std::copy(r.begin(), r.end(), m_RSCInfo_p[s].span().subspan(k * r.size(), r.size()).begin());
        put_le_words(page, kRscRecordOffset + kRscRecordBytes * k, r);
        const u32 count[] = {rsc_count};
        put_le_words(page, kRscCountOffset, count);
    }

    for (u32 k = 0; k < Count(PartClass::dsp); ++k) {
        const Partition& dsp = m_dsp_part[k];
        const Partition& companion = m_dsp2_part[k];
        const DspRecord d = dsp_record(dsp, Physical(s, dsp.start_blk), m_dwDSPChecksum[k]);
        const DspCompanionRecord c = dsp_companion_record(companion, Physical(s, companion.start_blk));
        std::copy(d.begin(), d.end(), m_DSPInfo_p[s].span().subspan(k * d.size(), d.size()).begin());
        std::copy(c.begin(), c.end(), m_DSP2Info_p[s].span().subspan(k * c.size(), c.size()).begin());
        put_le_words(page, kDspRecordStride * k, d);
        put_le_words(page, kDspRecordStride * k + kDspCompanionOffset, c);
        std::copy(kMarker.begin(), kMarker.end(), page.subspan(kMarkerOffset, kMarker.size()).begin());
    }
}

void BBMgr_Mixed_KT4471::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ThrowError(40, kLinePageRange, kFile, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // The base class has put the image page in data[0]. It is kept now because the cases below
    // overwrite `data`, and the RSC and DSP areas need it at the end.
    u8* const image_page = data[0];
    const auto info_pages = [&] {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_InfoPage_p[s].get();
    };
    const auto nothing = [&] {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, nullptr);
    };

    if (block == 0) {
        if (page == m_pages_per_blk - 1)
            info_pages();
        else
            nothing();
    }
    if (block >= 1 && block <= kBootBlocks) {
        // Each bootloader block holds its header, then the image's pages 0 to the last but one.
        u8* shifted = nullptr;
        // The second fetch goes into local variables, so `mode` and `data` are untouched by it,
        // but `info` is passed on and then belongs to the image page before this one.
        if (page != 0) {
            u8* image[4] = {};
            DATA_MODE_E image_mode = DATA_MODE_GANG;
            BadBlockMgr::PageDataGet(block, page - 1, image_mode, image, info);
            shifted = image[0];
        }
        // A bootloader block without a boot partition gets a null header, and a socket whose block
        // is bad gets null on each page of it.
        const u32 k = block - 1;
        u8* const header = k < Count(PartClass::boot) ? m_boot_page_p[k].get() : nullptr;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = Physical(s, block) == kBadBootBlock ? nullptr : page == 0 ? header : shifted;
    }
    if (block == m_RawCfgStartBlk) {
        if (page == 0)
            info_pages();
        else
            nothing();
    }

    bool in_area = Count(PartClass::rsc) != 0 && block >= m_rsc_part[0].start_blk &&
                   block <= m_rsc_part[0].start_blk + kRscAreaBlocks;
    for (u32 k = 0; k < Count(PartClass::dsp); ++k)
        in_area = in_area || (block >= m_dsp_part[k].start_blk && block <= m_dsp_part[k].start_blk + kDspAreaBlocks);
    // All four sockets share one image page here; what differs between them is the physical block,
    // which BlockNumTranslate supplies.
    if (in_area) {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, image_page);
    }
}

void BBMgr_Mixed_KT4471::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, dest, info);
}

BB_SCHEME_UNIT(BBMgr_Mixed_KT4471, "BBM Mixed KT4471", "..\\BBMgr_Mixed_KT4471", 287)
