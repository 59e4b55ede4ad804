// The QMP partition scheme with a flash bad-block table page (id 160): up to 16 partitions on
// each socket's good blocks, in ascending order from partition 1 on, and page 0 of every block
// from the last used partition's Start on carrying the socket's 2-bit table in the first
// 528-byte chunk, main-table signature and the i.MX NFC Reed-Solomon parity in the chunk's
// spare; the image's page 0 of those blocks is not written. Nothing is read back from the
// device.
#include <algorithm>
#include <array>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "ecc/NfcReedSolomon.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/controller_ecc/flash_bbt.h"
#include "schemes/controller_ecc/gmpf_layout.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_NFC_GMPF_LinBBT";
constexpr const char* kNoMemory = "No Enough memory allocated\n";

// The mark code on spare word 0 and 53 (8-bit bus) or 0 and 5 (16-bit bus), the end code
// behind, in a list of 64 entries.
constexpr u32 kMarks8[] = {0, 53};
constexpr u32 kMarks16[] = {0, 5};
constexpr partition::FixedMarks kMarks{
    .bus8 = {
        .entries = 55,
        .allocated = 64,
        .marks = kMarks8,
    },
    .bus16 = {
        .entries = 7,
        .allocated = 64,
        .marks = kMarks16,
    },
};

// The core's partitions with the fixed mark list.
constexpr partition::SlotVariant kVariant = [] {
    partition::SlotVariant v = partition::SelfSelected(kFile);
    v.descriptor = partition::DescriptorLength::Fixed;
    v.fixed = &kMarks;
    v.no_memory = kNoMemory;
    return v;
}();

// The table fills the first chunk's 512 main bytes: two bits for each of 2048 blocks.
constexpr u32 kTableBytes = flashbbt::kChunkMainBytes;
constexpr u32 kMaxBlocks = 4 * kTableBytes;
// Chunk 0's spare data on a 16-bit bus: "Bbt0" and the version with each word's bytes swapped.
constexpr std::array<u8, 6> kSpare16{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01};
constexpr u32 kSpare8Bytes = 5; // "Bbt0" and version 1

constexpr u16 kLineWidth = 193;
constexpr u16 kLineFormat = 260;
constexpr u16 kLineStartInvalid = 319;
constexpr u16 kLineLengthInvalid = 321;
constexpr u16 kLineOrder = 323;
constexpr u16 kLineTranslate = 676;
constexpr u16 kLinePageRange = 924;
} // namespace

class BBMgr_NFC_GMPF_LinBBT final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_NFC_GMPF_LinBBT(Args... args) : SlotPartitionScheme(kVariant, args...)
    {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ThrowError(553, kLineWidth, kFile, "device data width specified niether 16 nor 8!?");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { BlockNumTranslate(logical, physical, 0); }
    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGetRead(block, page, dest, info);
    }
    bool BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    // Page 0 of every block from the table's first block on carries the table page.
    bool ImagePageReplaced(u32 block, u32 page) override { return page == 0 && block >= m_bbt_block; }
    // Page 0 of a block from the table's first block on: the table page as BuildTablePage
    // writes it, its table bytes (an earlier job's entries) taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The table page is handed per socket, which the mass-storage engine's stream cannot carry.
    bool StreamedImageSupported() override { return m_bbt_block >= m_dev_blocks; }
    ~BBMgr_NFC_GMPF_LinBBT() override { dbgputs("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

private:
    // The used partitions in slot order from partition 1 on, each ending within the device.
    void CheckOrder() const;
    void BuildTablePage(int s);
    // The table page into `page`: 0xFF throughout, chunk 0's spare data, the table bytes
    // `entries` writes, chunk 0's parity; answers the parity.
    template <class F>
    std::array<u8, kNfcParityBytes> LayTablePage(std::span<u8> page, F&& entries) const;

    // The first logical block whose page 0 carries the table page; m_dev_blocks: none does.
    u32 m_bbt_block = 0;
    std::array<HostBuffer<u8>, 4> m_bbt_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                                              HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)};
};

BB_SCHEME_UNIT(BBMgr_NFC_GMPF_LinBBT, "Multi-Partition w NFC an BBT", kFile, 160)

// The partitions, program list 1 (every block out, each used partition's data in, left
// uncommitted), the table's first block, the maps, the table pages and the mark list. The table
// has two bits for at most 2048 blocks and lives in a 528-byte chunk: a device with more blocks
// or smaller pages is refused.
void BBMgr_NFC_GMPF_LinBBT::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    if (m_dev_blocks > kMaxBlocks || m_dev_page_sz_bytes < flashbbt::kChunkBytes)
        ThrowError(553, kLineFormat, kFile, "BBTable format is wrong.");
    m_slots.ReadSlots(*this);
    m_slots.SelectDataBlocks(host, m_dev_blocks, kLineStartInvalid, kLineLengthInvalid, {}, false);
    CheckOrder();
    m_bbt_block = m_dev_blocks;
    u32 last = 0;
    for (u32 k = 0; k < kVariant.slots; ++k)
        if (IsPartitionUsed(k)) {
            m_bbt_block = m_slots.m_PartStart[k];
            last = k;
        }
    if (m_bbt_block == m_slots.m_PartStart[0])
        m_bbt_block = m_dev_blocks;
    // Only the data blocks of the last used partition are programmed from its Start on: without
    // any, the job writes no table, and says so.
    if (m_bbt_block < m_dev_blocks && m_slots.m_PartLength[last] == 0)
        host.EventLogPost(strprintf("Partition %u has a Length of 0: no bad block table page is written, as the "
                                    "table goes into page 0 of that partition's data blocks.",
                                    last + 1)
                              .c_str());
    m_slots.AllocateMaps(host, m_dev_blocks, [this, &host](int s) {
        HostBuffer<u8>& page = m_bbt_page_p[static_cast<std::size_t>(s)];
        if (!page)
            partition::RequireMemory(page.allocate(m_dev_page_sz_bytes, 0xFF), host, kFile, kNoMemory);
    });
    m_slots.BuildDescriptor(*this);
}

// The table page goes from the last used partition's Start to the device's end, and partition
// 1 carries none: the partitions must follow each other in slot order, partition 1 first, for
// the table page to stay off the other partitions' data. An End of 0xFFFFFFFF (which passes the
// End check) would stop the power-up at the map's assertion.
void BBMgr_NFC_GMPF_LinBBT::CheckOrder() const
{
    const partition::SlotPartitions& slots = m_slots;
    if (const std::string end = gmpf::UsedEndError(slots.m_PartStart, slots.m_PartEnd, m_dev_blocks); !end.empty())
        ThrowError(553, kLineOrder, kFile, end.c_str());
    for (u32 k = 0; k < kVariant.slots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        if (k > 0 && !IsPartitionUsed(k - 1))
            ThrowError(553, kLineOrder, kFile,
                       strprintf("Partition %u is used behind an unused partition.", k + 1).c_str());
        if (k > 0 && slots.m_PartStart[k] < slots.m_PartStart[k - 1])
            ThrowError(553, kLineOrder, kFile,
                       partition::DescendingText(k + 1, std::to_string(slots.m_PartStart[k]), k,
                                                 std::to_string(slots.m_PartStart[k - 1]))
                           .c_str());
    }
}

// Every socket's entry for the logical block; error 40 when a socket in use has no device
// block there. A socket out of use (failed at power-up for its partition's shortage) keeps its
// entry past the device, where nothing is written.
void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32 physical[4], u32)
{
    m_slots.Translate(logical, physical);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s)
        if (physical[s] >= m_dev_blocks && (active & (1 << s)))
            ThrowError(40, kLineTranslate, kFile, nullptr);
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    partition::RequirePageInRange(*this, block, page, kLinePageRange, kFile);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block < m_bbt_block || page != 0)
        return;
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s)
        data[s] = m_bbt_page_p[s].get();
}

// The base's evaluation; then per socket the table page, or the socket failed when it lists
// more bad blocks than allowed; then the maps.
bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()
{
    dbgputs("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop)
        return true;
    dbgputs("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    FlashProgAPI& host = *m_prog_api_p;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (m_bad_blk_cnt[socket] > m_blk_bad_max) {
            host.EventLogPost(strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                        static_cast<int>(m_bad_blk_cnt[socket]),
                                        static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                                        static_cast<int>(m_blk_bad_max))
                                  .c_str());
            if (host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            continue;
        }
        BuildTablePage(s);
    }
    dbgputs("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    dbgputs("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    MapBlocks();
    return stop;
}

void BBMgr_NFC_GMPF_LinBBT::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                        std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || block < m_bbt_block || block >= m_dev_blocks || device.size() != m_page_sz_bytes ||
        m_page_sz_bytes < flashbbt::kChunkBytes)
        return;
    // The entries of the device's blocks, from page byte 0 on.
    const u32 entries = std::min(kTableBytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
    const std::span<const u8> table = device.Take(0, entries);
    if (table.size() != entries)
        return;
    std::vector<u8> own(m_page_sz_bytes);
    LayTablePage(own, [&table](std::span<u8> buf) { std::copy(table.begin(), table.end(), buf.begin()); });
    laid.push_back(std::move(own));
}

template <class F>
std::array<u8, kNfcParityBytes> BBMgr_NFC_GMPF_LinBBT::LayTablePage(std::span<u8> page, F&& entries) const
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    if (m_dev_word_size == 1)
        std::copy_n(flashbbt::kMainSpare.begin(), kSpare8Bytes, page.begin() + flashbbt::kSpareOffset);
    else if (m_dev_word_size == 2)
        std::copy(kSpare16.begin(), kSpare16.end(), page.begin() + flashbbt::kSpareOffset);
    else
        dbgputs("Not Supportted !!! \n");
    entries(page);
    std::array<u8, kNfcParityBytes> parity{};
    ComputeNFC_ECC_IMX35(page, parity, 0);
    std::copy(parity.begin(), parity.end(), page.begin() + kNfcParityOffset);
    return parity;
}

// 0xFF throughout; chunk 0's spare data; the two bits of each listed block cleared (block b at
// byte b div 4, block 0 in the low bits); the parity of chunk bytes 0 .. 518 at 519 .. 527.
void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(int s)
{
    const std::array<u8, kNfcParityBytes> parity =
        LayTablePage(m_bbt_page_p[static_cast<std::size_t>(s)].span(), [this, s](std::span<u8> page) {
            for (const bbm::BadBlkTable& e : BadBlockList(s))
                flashbbt::MarkBlockBad(page, e.dwBadBlock, flashbbt::Layout::Contiguous, kTableBytes);
        });
    dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    for (u8 b : parity)
        dbgprintf("%02X ", b);
    dbgputs("\n");
}
