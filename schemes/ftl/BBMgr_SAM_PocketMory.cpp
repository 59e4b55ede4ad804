// Samsung PocketMory file system: the image is one bank's picture, laid onto each of one, two
// or four equal banks of the device. Per socket and bank a VFL context record lists the bad
// blocks of partitions 4 and 7 and the reserved blocks (partition 6) that replace them; the
// context page carries the record on the bank's first good slot of partition 5, and page 126
// of the bank's first block the slot flags. Partition 3 goes onto good block pairs and the TOC
// (partition 2) onto its first good block.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/pocketmory_map.h"
#include "schemes/ftl/pocketmory_pages.h"

using namespace pocketmory;

namespace {
constexpr const char* kFile = "..\\BBMgr_SAM_PocketMory";
constexpr u16 kLineKey = 139;
constexpr u16 kLineEndPastDevice = 143;
constexpr u16 kLineLayout = 152;
constexpr u16 kLineNoRoom = 153;
constexpr u16 kLinePageSize = 156;
constexpr u16 kLineNoMemory = 197;
constexpr u16 kLinePastImage = 231;

constexpr int SECTLIST_PROGRAM = 1; // the host's program list
constexpr u32 kFlagPageNo = 126;
constexpr u32 kSpareNeeded2k = 64, kSpareNeeded4k = 104;
} // namespace

class BBMgr_SAMSUNG_Pocketmory final : public BadBlockMgr {
public:
    BBMgr_SAMSUNG_Pocketmory(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                             u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                             u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                             u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                      dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                      bb_mark_offset)
    {
        dbgputs("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // The flag and context pages of each bank are written over the image's pages there; a
    // reserve block that a socket cannot receive is left out there.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Page 0 of a block of a bank: the bank's context page, the VFL context record (it changes
    // from job to job with the bad blocks: the field taken from the device page), zeros to the
    // end of the main area, and its spare data. The context page goes onto the bank's first good
    // slot of partition 5.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (page != 0 || device.size() != m_page_sz_bytes || MainBytes() < kCxtBytes)
            return;
        for (u32 b = 0; b < m_layout.banks; ++b) {
            if (block < m_layout.dev_start[b] || block - m_layout.dev_start[b] >= m_layout.bank_blocks)
                continue;
            const std::span<const u8> taken = device.Take(0, kCxtBytes);
            if (taken.size() != kCxtBytes)
                return;
            std::vector<u8> built(m_page_sz_bytes, 0xFF);
            BuildContextPage(built, MainBytes(), taken.first<kCxtBytes>());
            laid.push_back(std::move(built));
            return;
        }
    }
    // The context and flag pages are the scheme's own, per socket: the Stratoflux engine streams
    // only the image's pages.
    bool StreamedImageSupported() override { return false; }
    // The host memory goes back through the buffers' own destructors, right after this line.
    ~BBMgr_SAMSUNG_Pocketmory() override { dbgputs("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

    // Rebuilds the records and the maps of all sockets; true when a socket failed and the host
    // asked to stop. Sockets in `failed` (a mask) are not failed again for an image block left
    // on a bad block.
    bool MapBlocks(u32 failed);
    // Rebuilds the records of all sockets and banks; m_fits says which listed every bad block.
    void MakeVFLCxtLs();
    // 0 when `block` is in socket s's bad-block list, else 1.
    u32 CheckInitialBad(u32 block, int s) const { return bbm::listed(BadBlockList(s), block) ? 0 : 1; }

private:
    void ReadSettings();
    void SelectBlocks();
    void TakeBuffers();
    void RefuseLayoutWithoutRoom();
    std::span<u8, kCxtBytes> Record(int s, u32 b) const
    {
        return std::span<u8, kCxtBytes>(m_VFLCxt_p[s][b].get(), kCxtBytes);
    }
    // The bank whose flag page or context page is page `page` of image block `block`, if any;
    // `context` says which of the two.
    std::optional<u32> OwnPageBank(u32 block, u32 page, bool* context = nullptr) const;
    bool Taken(int s, u32 block) const
    {
        const std::vector<bool>& taken = m_reserve_taken[static_cast<std::size_t>(s)];
        return block < taken.size() && taken[block];
    }
    bool ReserveTaken(u32 block) const
    {
        return Taken(0, block) || Taken(1, block) || Taken(2, block) || Taken(3, block);
    }
    bool FailSocket(int s, const std::string& line);
    u32 MainBytes() const { return m_page_size * m_dev_word_size; }

    std::array<u32, kParts> m_dwPad{};
    std::array<HostBuffer<u32>, 4> m_BlockMap_p;
    std::array<std::vector<u8>, 4> m_PageBuf_p;
    std::vector<u8> m_BlankPage_p;
    Partitions m_parts; // m_dwPartStart, m_dwPartEnd, m_dwPartLength, m_dwPartOption
    std::array<std::array<HostBuffer<u8>, kMaxBanks>, 4> m_VFLCxt_p;
    Layout m_layout;    // m_dwBankDevStart, m_dwBankImgStart, m_dwTotBankNum
    std::array<std::string, kParts> m_PartLength_str, m_PartStart_str, m_PartEnd_str, m_PartOption_str;
    std::array<std::array<bool, kMaxBanks>, 4> m_fits{};
    // Per socket, by image block: the reserve blocks whose device block is bad or holds an image
    // block placed in its stead; their pages are not programmed in that socket.
    std::array<std::vector<bool>, 4> m_reserve_taken;
};

BB_SCHEME_UNIT(BBMgr_SAMSUNG_Pocketmory, "Samsung PocketMory Filesystem", kFile, 111)

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgputs("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    ReadSettings();
    m_layout = MakeLayout(m_parts, m_dev_blocks);
    dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_layout.banks));
    // The records and maps have room for these layouts only.
    if (!LayoutFits(m_layout, m_dev_blocks, m_img_blocks))
        ThrowError(553, kLineLayout, kFile, "PocketMory partition settings out of range");
    const u32 main = MainBytes();
    if ((main != 2048 || m_spare_sz_bytes < kSpareNeeded2k) && (main != 4096 || m_spare_sz_bytes < kSpareNeeded4k))
        ThrowError(553, kLinePageSize, kFile, "Only 2048 or 4096 byte pages supported");
    SelectBlocks();
    TakeBuffers();
    RefuseLayoutWithoutRoom();
}

// A layout that leaves one of its partitions no room on a device without bad blocks would fail
// every socket at power-up: it is refused before anything is erased.
void BBMgr_SAMSUNG_Pocketmory::RefuseLayoutWithoutRoom()
{
    std::vector<u32> map(m_dev_blocks, 0xFFFFFFFFu);
    std::vector<u8> bytes(std::size_t{m_layout.banks} * kCxtBytes, 0xFF);
    std::vector<std::span<u8, kCxtBytes>> records;
    std::array<bool, kMaxBanks> fits{};
    for (u32 b = 0; b < m_layout.banks; ++b) {
        records.emplace_back(bytes.data() + std::size_t{b} * kCxtBytes, kCxtBytes);
        fits[b] = CxtRecord(records.back()).Build(m_layout, b, [](u32) { return false; });
    }
    const std::vector<Shortage> shortages =
        MapSocket(map, m_layout, {}, records, std::span<const bool>(fits).first(m_layout.banks));
    if (shortages.empty())
        return;
    const Shortage& e = shortages.front();
    const u32 k = e.kind == Shortage::Toc ? 2 : e.kind == Shortage::Reserve ? 6 : e.partition;
    ThrowError(553, kLineNoRoom, kFile,
               strprintf("PocketMory partition settings leave partition %u no room on a device without bad blocks", k)
                   .c_str());
}

void BBMgr_SAMSUNG_Pocketmory::ReadSettings()
{
    for (u32 k = 1; k <= kParts; ++k) {
        const std::string n = "PocketMory " + std::to_string(k) + " ";
        m_PartStart_str[k - 1] = n + "Start";
        m_PartEnd_str[k - 1] = n + "End";
        m_PartLength_str[k - 1] = n + "Length";
        m_PartOption_str[k - 1] = n + "Option";
    }
    for (u32 i = 0; i < kParts; ++i) {
        SFValueGetPrivate(m_PartStart_str[i].c_str(), &m_parts.start[i], kLineKey, kFile);
        SFValueGetPrivate(m_PartEnd_str[i].c_str(), &m_parts.end[i], kLineKey, kFile);
        SFValueGetPrivate(m_PartLength_str[i].c_str(), &m_parts.length[i], kLineKey, kFile);
        SFValueGetPrivate(m_PartOption_str[i].c_str(), &m_parts.option[i], kLineKey, kFile);
        if (m_parts.end[i] > m_dev_blocks && m_parts.end[i] != 0xFFFFFFFFu)
            ThrowError(553, kLineEndPastDevice, kFile, "Partition End Address exceeds device size.");
    }
}

// Out of the program list: in every bank the blocks in front of each partition's start that the
// partition before leaves empty, and partition 7's blocks behind its data. The context blocks
// and block 0 stay in.
void BBMgr_SAMSUNG_Pocketmory::SelectBlocks()
{
    m_dwPad = Pads(m_parts);
    FlashProgAPI& host = *m_prog_api_p;
    for (u32 k = kParts; k >= 1; --k) {
        const u32 pad = m_dwPad[k - 1];
        const u32 r = k <= 6 ? m_parts.S(k) : m_parts.E(7) + 1;
        for (u32 b = 0; b < m_layout.banks; ++b) {
            const u32 start = m_layout.img_start[b];
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(b), static_cast<int>(start),
                      static_cast<int>(k - 1), static_cast<int>(pad));
            for (u32 j = 1; j <= pad; ++j)
                host.SectorSelectSet(SECTLIST_PROGRAM, start + r - j, false);
            host.SectorSelectSet(SECTLIST_PROGRAM, start + m_parts.S(5), true);
        }
        host.SectorSelectSet(SECTLIST_PROGRAM, 0, true);
    }
    host.SectorSelectCommit();
}

void BBMgr_SAMSUNG_Pocketmory::TakeBuffers()
{
    const auto refuse = [this] { ThrowError(545, kLineNoMemory, kFile, "No enough memory allocated\n"); };
    for (int s = 0; s < 4; ++s) {
        if (!m_BlockMap_p[s] && !m_BlockMap_p[s].reserve(m_prog_api_p, m_dev_blocks))
            refuse();
        m_BlockMap_p[s].fill(0xFFFFFFFFu);
        m_PageBuf_p[s].assign(m_page_sz_bytes, 0xFF);
        for (u32 b = 0; b < m_layout.banks; ++b) {
            if (!m_VFLCxt_p[s][b] && !m_VFLCxt_p[s][b].reserve(m_prog_api_p, kCxtBytes))
                refuse();
            m_VFLCxt_p[s][b].fill(0xFF);
        }
    }
    m_BlankPage_p.assign(m_page_sz_bytes, 0xFF);
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical >= m_img_blocks)
        ThrowError(40, kLinePastImage, kFile, "");
    for (int s = 0; s < 4; ++s)
        physical[s] = m_BlockMap_p[s][logical];
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    bool context = false;
    if (const std::optional<u32> b = OwnPageBank(block, page, &context)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s) {
            if (context)
                BuildContextPage(m_PageBuf_p[s], MainBytes(), Record(s, *b));
            else
                BuildFlagPage(m_PageBuf_p[s], MainBytes(), Record(s, *b));
            data[s] = m_PageBuf_p[s].data();
        }
    }
    if (mode == DATA_MODE_GANG && std::equal(m_BlankPage_p.begin(), m_BlankPage_p.end(), data[0]))
        data[0] = nullptr;
    if (mode != DATA_MODE_GANG || !data[0] || !ReserveTaken(block))
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s)
        if (Taken(s, block))
            data[s] = nullptr;
}

bool BBMgr_SAMSUNG_Pocketmory::ImagePageReplaced(u32 block, u32 page)
{
    return OwnPageBank(block, page).has_value() || ReserveTaken(block);
}

std::optional<u32> BBMgr_SAMSUNG_Pocketmory::OwnPageBank(u32 block, u32 page, bool* context) const
{
    // A later bank's page goes over an earlier one's at the same place.
    std::optional<u32> bank;
    for (u32 b = 0; b < m_layout.banks; ++b) {
        const bool flags = block == m_layout.img_start[b] && page == kFlagPageNo;
        const bool cxt = block == m_layout.img_start[b] + m_parts.S(5) && page == 0;
        if (!flags && !cxt)
            continue;
        bank = b;
        if (context)
            *context = cxt;
    }
    return bank;
}

bool BBMgr_SAMSUNG_Pocketmory::FailSocket(int s, const std::string& line)
{
    m_prog_api_p->EventLogPost(line.c_str());
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return true;
    u32 failed = 0;
    for (int s = 0; s < 4; ++s) {
        const int n = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        for (u32 b = 0; b < m_layout.banks; ++b) {
            const u32 system = m_layout.dev_start[b];
            if (CheckInitialBad(system, s) != 0)
                continue;
            failed |= 1u << s;
            r |= FailSocket(s, strprintf("System block is bad, %d bad block in socket %d \n", static_cast<int>(system), n));
        }
    }
    if (r)
        return true;
    return MapBlocks(failed);
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs()
{
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        for (u32 b = 0; b < m_layout.banks; ++b) {
            const u32 base = m_layout.dev_start[b];
            m_fits[s][b] = CxtRecord(Record(s, b)).Build(m_layout, b, [&](u32 x) { return bbm::listed(list, base + x); });
        }
    }
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 failed)
{
    MakeVFLCxtLs();
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        std::vector<std::span<u8, kCxtBytes>> records;
        for (u32 b = 0; b < m_layout.banks; ++b)
            records.push_back(Record(s, b));
        const std::vector<Shortage> shortages = MapSocket(m_BlockMap_p[s].span(), m_layout, BadBlockList(s), records,
                                                          std::span<const bool>(m_fits[s]).first(m_layout.banks));
        m_reserve_taken[static_cast<std::size_t>(s)] =
            ReserveBlocksTaken(std::span<const u32>(m_BlockMap_p[s].span()).first(m_img_blocks), m_dev_blocks, m_layout,
                               BadBlockList(s),
                               [this](u32 y) { return m_prog_api_p->SectorSelectGet(SECTLIST_PROGRAM, y) != 0; });
        const int n = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        for (const Shortage& e : shortages) {
            switch (e.kind) {
            case Shortage::Toc:
                stop |= FailSocket(s, strprintf("Not enough blocks in TOC on DUT%d \n", n));
                break;
            case Shortage::Reserve:
                stop |= FailSocket(s, strprintf("Not enough blocks in VFS reserved area on DUT%d \n", n));
                break;
            case Shortage::Partition:
                if (!(failed & (1u << s)))
                    stop |= FailSocket(s, strprintf("Not enough blocks in partition %d on DUT%d \n",
                                                    static_cast<int>(e.partition), n));
                break;
            }
        }
    }
    return stop;
}
