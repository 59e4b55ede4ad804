// Y3800 Multiple Partition style: the QMP partitions under "SMP Partition" keys, and the
// device's last logical block on each socket's highest good block, whose page 0 carries the
// signature page and page 1 the socket's bad-block table page (y3800_pages.h). A socket with
// four bad blocks in a row fails, and so does one whose table block lies below the last four.
#include <algorithm>
#include <array>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/bbt/slot_ends.h"
#include "schemes/bbt/y3800_pages.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr partition::SlotVariant kY3800{
    .file = "..\\BBMgr_Y3800_MPF_BBT",
    .start_key = "SMP Partition %u Start",
    .end_key = "SMP Partition %u End",
    .length_key = "SMP Partition %u Length",
    .descriptor = partition::DescriptorLength::SpareBytes,
    .main_sizes = partition::kMainSizesTo4096,
};
constexpr int kProgramList = 1;
constexpr u16 kLinePageSize = 171;
constexpr u32 kRun = 4;        // bad blocks in a row that fail a socket
constexpr u32 kTableRoom = 4;  // the table block must lie among the device's last four blocks
} // namespace

class BBMgr_Y3800_MPF_BBT final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Y3800_MPF_BBT(Args... args) : SlotPartitionScheme(kY3800, args...)
    {
        dbgputs("BBMgr_Y3800_MPF_BBT: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The signature and table pages, pages 0 and 1 of the last block.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == m_dev_blocks - 1 && page <= 1; }
    // Both whole pages, in every socket.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        return ImagePageReplaced(block, page) ? bbm::PageReplacement::OwnPage() : bbm::PageReplacement{};
    }
    // A slot's data stays within its End; the table block lies in no slot.
    u32 LastDeviceBlockOf(u32 block) override
    {
        for (u32 k = 0; k < m_slots.m_PartStart.size(); ++k)
            if (m_slots.IsPartitionUsed(k) && m_slots.m_PartStart[k] <= block && block < m_slots.DataEnd(k))
                return m_slots.m_PartEnd[k];
        return 0xFFFFFFFF;
    }
    // The pages of a socket's table block, as the scheme writes them: the signature page, and
    // the table page for the bad blocks of the job that wrote it (each entry read from the
    // device page as bad, FF 3F, or good), with the parity they give. An entry of a listed block
    // can land on the device's bad-block mark: there the page is laid both ways.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_Y3800_MPF_BBT() override
    {
        dbgputs("BBMgr_Y3800_MPF_BBT: dtor\n");
        m_signature.clear();
        for (std::vector<u8>& page : m_table)
            page.clear();
    }

private:
    void MapBlocks();
    // Socket s's table page from its bad-block list, in the bus's byte order.
    void MakeTablePage(int s);
    // The table block of socket s: its highest good block, failing the socket below the last
    // four blocks.
    void PlaceTableBlock(int s);
    void FailSocket(int s, const char* format) const;
    // Whether page `page` of device block `block` is where a socket's table page goes.
    bool TablePageAt(u32 block, u32 page) const
    {
        return page == 1 && block < m_dev_blocks && block >= m_dev_blocks - kTableRoom;
    }

    std::vector<u8> m_signature;
    std::array<std::vector<u8>, 4> m_table;
};

BB_SCHEME_UNIT(BBMgr_Y3800_MPF_BBT, "Y3800 Multiple Partition style", kY3800.file, 117)

void BBMgr_Y3800_MPF_BBT::Initialize()
{
    FlashProgAPI& host = *m_prog_api_p;
    BBMgr_Qualcomm::Initialize();
    dbgputs("BBMgr_Y3800_MPF_BBT: Initialize\n");
    // The pages are laid out over 2112 bytes: a shorter page cannot hold them.
    if (m_page_sz_bytes < bbt::y3800::kLaidOutBytes)
        host.ExceptionThrow(553, kLinePageSize, kY3800.file, "Page Size is not supported");
    if (m_signature.empty()) {
        m_signature.resize(m_page_sz_bytes);
        bbt::y3800::BuildSignaturePage(m_signature);
        dbgputs("Write the signature in the 1st page of the last block.\n");
        if (m_dev_word_size == 2)
            bbt::y3800::SwapEndianBuff(m_signature, m_page_sz_bytes);
    }
    for (int s = 0; s < 4; ++s)
        if (m_table[s].empty()) {
            m_table[s].resize(m_page_sz_bytes);
            bbt::y3800::BuildTablePage(m_table[s], {});
        }
    dbgputs("Write the signature in the 2nd page of the last block.\n");

    m_slots.ReadSlots(*this);
    if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
        host.ExceptionThrow(553, bbt::kLineEndPastDevice, kY3800.file, fault->c_str());
    m_slots.Deselect(host, m_dev_blocks);
    host.SectorSelectSet(kProgramList, m_dev_blocks - 1, true);
    host.SectorSelectCommit();
    m_slots.AllocateMaps(host, m_dev_blocks);
    m_slots.CheckPageSize(*this);
    m_slots.BuildDescriptor(*this);
}

void BBMgr_Y3800_MPF_BBT::FailSocket(int s, const char* format) const
{
    m_prog_api_p->EventLogPost(strprintf(format, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))).c_str());
}

bool BBMgr_Y3800_MPF_BBT::BadBlocksReadNotify()
{
    dbgputs("BBMgr_Y3800_MPF_BBT: BadBlocksReadNotify\n");
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    for (int s = 0; s < 4; ++s) {
        const std::span<const BadBlkTable> list = BadBlockList(s);
        if (list.size() < 2)
            continue;
        bool run = false;
        for (std::size_t i = 0; !run && i + kRun <= list.size(); ++i)
            run = list[i + kRun - 1].dwBadBlock - list[i].dwBadBlock == kRun - 1;
        if (!run)
            continue;
        FailSocket(s, "There are 4 bad blocks straight on SKT %d \n");
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    if (!r)
        MapBlocks();
    return r;
}

void BBMgr_Y3800_MPF_BBT::MapBlocks()
{
    dbgputs("BBMgr_Y3800_MPF_BBT: MapBlocks\n");
    for (int s = 0; s < 4; ++s) {
        MakeTablePage(s);
        m_slots.MapSocket(*m_prog_api_p, s, BadBlockList(s));
        PlaceTableBlock(s);
    }
}

void BBMgr_Y3800_MPF_BBT::MakeTablePage(int s)
{
    dbgputs("BBMgr_Y3800_MPF_BBT: PageDataGet : MakeSpare\n");
    std::vector<u8>& page = m_table[static_cast<std::size_t>(s)];
    bbt::y3800::BuildTablePage(page, BadBlockList(s));
    if (m_dev_word_size == 2)
        bbt::y3800::SwapEndianBuff(page, m_page_sz_bytes);
}

void BBMgr_Y3800_MPF_BBT::PlaceTableBlock(int s)
{
    const std::span<const BadBlkTable> list = BadBlockList(s);
    u32 block = m_dev_blocks - 1;
    for (std::size_t i = list.size(); i-- > 0 && list[i].dwBadBlock == block;) {
        --block;
        if (block < m_dev_blocks - kTableRoom) {
            FailSocket(s, "There is no block for the bad block table on SKT %d. \n");
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        }
    }
    m_slots.Map(s)[m_dev_blocks - 1] = block;
}

void BBMgr_Y3800_MPF_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != m_dev_blocks - 1)
        return;
    if (page == 0) {
        dbgputs("BBMgr_Y3800_MPF_BBT: PageDataGet : 1st page\n");
        std::fill_n(data, 4, m_signature.data());
    } else if (page == 1) {
        dbgputs("BBMgr_Y3800_MPF_BBT: PageDataGet : 2nd page\n");
        mode = DATA_MODE_PER_SOCKET;
        for (std::size_t s = 0; s < 4; ++s)
            data[s] = m_table[s].data();
    }
}

void BBMgr_Y3800_MPF_BBT::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                      std::vector<std::vector<u8>>& laid)
{
    if (!TablePageAt(block, 1) || page > 1 || device.size() != m_page_sz_bytes || m_signature.empty())
        return;
    if (page == 0) {
        laid.push_back(m_signature);
        return;
    }
    // Each entry's second byte as the device holds it: its bus exchanges the two bytes of a unit.
    const auto deviceByte = [this](u32 e) {
        return m_dev_word_size == 2 ? bbt::y3800::EntryByte(e) ^ 1u : bbt::y3800::EntryByte(e);
    };
    std::vector<bbm::BadBlkTable> listed;
    std::vector<u32> open;
    for (u32 e = 0; e < bbt::y3800::kTableEntries; ++e) {
        if (device.AtMark(deviceByte(e)))
            open.push_back(e);
        else if (device.Byte(deviceByte(e)) == 0x3F)
            listed.push_back({e, 0});
    }
    // More entries on the mark than a mark's few bytes: taken from the device as they are.
    if (open.size() > 3) {
        for (const u32 e : open)
            if (device.Byte(deviceByte(e)) == 0x3F)
                listed.push_back({e, 0});
        open.clear();
    }
    for (u32 v = 0; v < (1u << open.size()); ++v) {
        std::vector<bbm::BadBlkTable> list = listed;
        for (std::size_t k = 0; k < open.size(); ++k)
            if ((v >> k) & 1)
                list.push_back({open[k], 0});
        std::ranges::sort(list, {}, &bbm::BadBlkTable::dwBadBlock);
        std::vector<u8>& out = laid.emplace_back(m_page_sz_bytes);
        bbt::y3800::BuildTablePage(out, list);
        if (m_dev_word_size == 2)
            bbt::y3800::SwapEndianBuff(out, m_page_sz_bytes);
    }
}
