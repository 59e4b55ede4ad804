// BBM ZUR: sixteen partitions ("ZUR Partition %d Start/End/Size/ID") laid onto each socket's good
// blocks as the QMP partitions are, with three roles given by the ID: every block of the BBT
// partition (ID "MB") carries the socket's table page in its page 0 (zur_tables.h); the first two
// blocks of the partition behind it (the IPL) must be good; and from the start of the "SO"
// partition up to the SBT area (the partition behind the "RO" one) bad blocks among blocks 0 to
// 339 are not skipped but replaced by the good blocks of the SBT area.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/bbt/image_data.h"
#include "bbm/placement_check.h"
#include "schemes/bbt/slot_ends.h"
#include "schemes/bbt/zur_tables.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr partition::SlotVariant kZur{
    .file = "..\\BBMgr_BBM_ZUR",
    .start_key = "ZUR Partition %u Start",
    .end_key = "ZUR Partition %u End",
    .length_key = "ZUR Partition %u Size",
    .attribute_key = "ZUR Partition %u ID",
    .end_past_device = "Partition End Address exceeds device ID.",
};
constexpr int kProgramList = 1;
constexpr u16 kLineRole = 203, kLinePageSize = 230;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kIdBbt = 0x4D42, kIdReplaced = 0x534F, kIdBeforeSbt = 0x524F;
constexpr u32 kParityShare = 5; // a sector's share of the spare area holds its parity from byte 2
} // namespace

class BBMgr_BBM_ZUR final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_BBM_ZUR(Args... args)
        : SlotPartitionScheme(kZur, args...), m_pages{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                                                      HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // Page 0 of a BBT partition block: the table page GenBBTPage writes over the tables of the
    // job that wrote it, which are read back from the page's main area.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (m_bbt == kNone || block < Start(m_bbt) || block > m_slots.m_PartEnd[m_bbt] || page != 0 ||
            device.size() != m_mainarea_sz_bytes + m_spare_sz_bytes)
            return;
        std::vector<u8> table(device.size(), 0xFF);
        const std::span<const u8> tables = device.Take(bbt::zur::kBbtAt, bbt::zur::kDataLength - bbt::zur::kBbtAt);
        std::ranges::copy(tables, table.begin() + bbt::zur::kBbtAt);
        bbt::zur::GenBBTPage(table, m_mainarea_sz_bytes, m_spare_sz_bytes);
        laid.push_back(std::move(table));
    }
    // The BBT partition's blocks hold the tables: page 0 the table page, the others nothing.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return block >= Start(m_bbt) && block <= m_slots.m_PartEnd[m_bbt];
    }
    ~BBMgr_BBM_ZUR() override
    {
        dbgputs("BBMgr_BBM_ZUR: dtor\n");
        for (HostBuffer<u8>& page : m_pages)
            page.reset();
    }

private:
    void FindRoles();
    void CheckIPLIsBad();
    void MakeBBTSBTAndMap(int s);
    // Fails socket s (in use) whose map puts two blocks with data on one device block (a bad
    // block's replacement in the SBT area on an image block of the SBT area's own partition), or
    // data on a bad block; blank blocks there are left out. True when the answer asks to stop.
    bool FailSharedBlocks(int s);
    // Whether logical block l holds data: a table page, or the image's block.
    bool HoldsData(u32 l);
    u32 Start(u32 k) const { return m_slots.m_PartStart[k]; }

    std::array<HostBuffer<u8>, 4> m_pages;
    u32 m_bbt = kNone, m_ipl = kNone, m_replaced = kNone, m_sbt = kNone; // role indexes
    bbt::ImageData m_image_data;
    bbm::LeftOut m_left_out;
};

BB_SCHEME_UNIT(BBMgr_BBM_ZUR, "BBM ZUR", kZur.file, 300)

void BBMgr_BBM_ZUR::Initialize()
{
    FlashProgAPI& host = *m_prog_api_p;
    BBMgr_Qualcomm::Initialize();
    m_slots.ReadSlots(*this);
    if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
        host.ExceptionThrow(553, bbt::kLineEndPastDevice, kZur.file, fault->c_str());
    FindRoles();
    // The table page needs a main area that holds the tables and whole sectors, and a spare area
    // that holds the fields and each sector's parity.
    const u32 sectors = m_mainarea_sz_bytes / 512;
    if (m_mainarea_sz_bytes < bbt::zur::kDataLength || m_spare_sz_bytes < bbt::zur::kSpareBytesUsed ||
        m_spare_sz_bytes / sectors < kParityShare)
        host.ExceptionThrow(553, kLinePageSize, kZur.file, "Page Size is not supported");
    m_slots.Deselect(host, m_dev_blocks);
    m_slots.AllocateMaps(host, m_dev_blocks);
    for (HostBuffer<u8>& page : m_pages)
        if (!page)
            partition::RequireMemory(page.allocate(m_dev_page_sz_bytes, 0xFF), host, kZur.file, kZur.no_memory);
    for (u32 k = 16; k-- > 0;) {
        if (!m_slots.IsPartitionUsed(k))
            continue;
        for (u32 b = Start(k); b < m_slots.DataEnd(k); ++b)
            host.SectorSelectSet(kProgramList, b, true);
        host.SectorSelectCommit();
    }
    m_image_data.Reset(m_dev_blocks, m_pages_per_blk, m_page_sz_bytes);
}

// The first partition of each ID; a role that is missing, or an IPL partition behind the last
// slot, leaves the tables without their regions: the job is refused.
void BBMgr_BBM_ZUR::FindRoles()
{
    FlashProgAPI& host = *m_prog_api_p;
    m_bbt = m_ipl = m_replaced = m_sbt = kNone;
    for (u32 k = 0; k < 16 && (m_bbt == kNone || m_replaced == kNone || m_sbt == kNone); ++k) {
        const u32 id = m_slots.m_PartAttr[k];
        if (id == kIdBbt && m_bbt == kNone) {
            m_bbt = k;
        } else if (id == kIdReplaced && m_replaced == kNone) {
            m_replaced = k;
        } else if (id == kIdBeforeSbt && m_sbt == kNone) {
            if (k == 15) {
                host.EventLogPost("Please Add SBT area\n");
                break;
            }
            m_sbt = k + 1;
        }
    }
    if (m_bbt != kNone)
        m_ipl = m_bbt + 1;
    if (m_bbt == kNone || m_replaced == kNone || m_sbt == kNone)
        host.EventLogPost("Error : at least One of partition is incorrect\n");
    const char* missing = m_bbt == kNone        ? "No BBT partition (ID 0x4D42)."
                          : m_ipl >= 16         ? "No IPL partition behind the BBT partition."
                          : m_replaced == kNone ? "No partition with ID 0x534F."
                          : m_sbt == kNone      ? "No SBT area behind the partition with ID 0x524F."
                                                : nullptr;
    if (missing)
        host.ExceptionThrow(553, kLineRole, kZur.file, missing);
}

bool BBMgr_BBM_ZUR::BadBlocksReadNotify()
{
    const bool r = BadBlockMgr::BadBlocksReadNotify();
    for (HostBuffer<u8>& page : m_pages)
        page.fill(0xFF);
    CheckIPLIsBad();
    if (!r)
        MapBlocks();
    for (int s = 0; s < 4; ++s)
        MakeBBTSBTAndMap(s);
    for (HostBuffer<u8>& page : m_pages)
        bbt::zur::GenBBTPage(page.span(), m_mainarea_sz_bytes, m_spare_sz_bytes);
    m_left_out.Reset(m_dev_blocks);
    bool stop = false;
    if (!r)
        for (int s = 0; s < 4; ++s)
            stop = FailSharedBlocks(s) || stop;
    return r || stop;
}

bool BBMgr_BBM_ZUR::HoldsData(u32 l)
{
    if (l >= Start(m_bbt) && l <= m_slots.m_PartEnd[m_bbt])
        return true;
    return m_image_data.HoldsData(*m_prog_api_p, l);
}

bool BBMgr_BBM_ZUR::FailSharedBlocks(int s)
{
    FlashProgAPI& host = *m_prog_api_p;
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)))
        return false;
    const HostBuffer<u32>& map = m_slots.Map(s);
    const std::optional<bbm::PlacementFault> fault = bbm::CheckPlacement(
        m_dev_blocks, m_dev_blocks, BadBlockList(s),
        [&host](u32 l) { return host.SectorSelectGet(kProgramList, l) != 0; }, [&map](u32 l) { return map[l]; },
        [this](u32 l) { return HoldsData(l); },
        [this, s](u32 l) { m_left_out.Add(l, s); });
    if (!fault)
        return false;
    u32 part = 0;
    while (part < 16 && !(m_slots.IsPartitionUsed(part) && Start(part) <= fault->logical &&
                          fault->logical <= m_slots.m_PartEnd[part]))
        ++part;
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const int logical = static_cast<int>(fault->logical), block = static_cast<int>(fault->block);
    const int index = part < 16 ? static_cast<int>(part) : -1;
    std::string line;
    switch (fault->kind) {
    case bbm::PlacementFault::Shared:
        line = strprintf("Image block %d of partition %d lands on block %d, which image block %d takes, on SKT %d \n",
                         logical, index, block, static_cast<int>(fault->other), dut);
        break;
    case bbm::PlacementFault::OnBad:
        line = strprintf("Image block %d of partition %d lands on bad block %d on SKT %d \n", logical, index, block,
                         dut);
        break;
    case bbm::PlacementFault::Outside:
        line = strprintf("Image block %d of partition %d has no device block on SKT %d \n", logical, index, dut);
        break;
    }
    host.EventLogPost(line.c_str());
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

void BBMgr_BBM_ZUR::CheckIPLIsBad()
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 first = Start(m_ipl);
    u8 mask = 0;
    for (int s = 0; s < 4; ++s) {
        const std::span<const BadBlkTable> list = BadBlockList(s);
        if (std::any_of(list.begin(), list.end(),
                        [first](const BadBlkTable& e) { return e.dwBadBlock == first || e.dwBadBlock == first + 1; }))
            mask = static_cast<u8>(mask | 1u << s);
    }
    for (int s = 0; s < 4; ++s)
        if (mask & 1u << s)
            host.EventLogPost(strprintf("%d socket at least one of blk 27 or 28 is bad!!!\n",
                                        static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                  .c_str());
    if (mask)
        host.SocketFailReport(AlgorithmTypes::READ, mask, 0, 1);
}

void BBMgr_BBM_ZUR::MakeBBTSBTAndMap(int s)
{
    FlashProgAPI& host = *m_prog_api_p;
    const std::span<u8> main = m_pages[static_cast<std::size_t>(s)].span().first(m_mainarea_sz_bytes);
    const bbt::zur::Regions regions{Start(m_replaced), Start(m_sbt), m_slots.m_PartEnd[m_sbt]};
    for (u32 b : bbt::zur::MakeTables(main, BadBlockList(s), regions)) {
        host.EventLogPost(strprintf("Fetal error, unable find replacment for block: Dut %d blk %d => \n", socket_number(s),
                                    static_cast<int>(b))
                              .c_str());
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), b << 12, 0x11);
    }
    // The replaced region keeps its blocks in place, a replaced one on its replacement; a bad
    // block without one keeps the partition walk's block.
    const HostBuffer<u32>& map = m_slots.Map(s);
    for (u32 b = regions.replaced_start; b < regions.sbt_start && b < bbt::zur::kEntries && b < map.size(); ++b) {
        const u8 entry = bbt::zur::BbtEntry(main, b);
        if (entry == bbt::zur::kGood)
            map[b] = b;
        else if (entry == bbt::zur::kReplaced)
            map[b] = bbt::zur::SbtEntry(main, b);
    }
}

void BBMgr_BBM_ZUR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block >= Start(m_bbt) && block <= m_slots.m_PartEnd[m_bbt]) {
        if (page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (std::size_t s = 0; s < 4; ++s)
                data[s] = m_pages[s].get();
        } else {
            std::fill_n(data, 4, nullptr);
        }
    }
    m_left_out.Apply(block, mode, data);
}

// The table page's spare fields: each sector's parity, the marker, the zero pair, the data
// length and the checksum; a mark byte among them is written on page 0 of the BBT partition's
// first block.
bool BBMgr_BBM_ZUR::OwnPageWithMarkByte(u32& block, u32& page)
{
    const u32 mark = m_mark_place.spare_byte;
    const u32 sectors = m_mainarea_sz_bytes / 512;
    const u32 share = sectors ? m_spare_sz_bytes / sectors : 0;
    const bool parity = share && mark < share * sectors && mark % share >= 2 && mark % share < kParityShare;
    const bool fields = (mark >= 6 && mark < 10) || (mark >= 12 && mark < bbt::zur::kSpareBytesUsed) ||
                        mark + 2 >= m_spare_sz_bytes;
    if (!parity && !fields)
        return false;
    block = Start(m_bbt);
    page = 0;
    return true;
}
