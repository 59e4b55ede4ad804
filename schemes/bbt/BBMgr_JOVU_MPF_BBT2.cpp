// The JOVU multiple-partition scheme (id 308): the QMP partitions with their bad blocks skipped,
// and a flash bad-block table per socket in page 0 of its highest good block ("Bbt0") and of
// the next good block below it ("1tbB"), in 540-byte chunks with Reed-Solomon parity. The
// table stands for logical blocks N - 1 and N - 2; it is not read back: the algorithm scans the
// marks through the scheme's mark descriptor.
#include <array>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "platform/strfmt.h"
#include "schemes/bbt/jovu_table.h"
#include "schemes/bbt/slot_ends.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_JOVU_MPF_BBT2";
constexpr u16 kLineTableFit = 380;
constexpr u16 kLineNoMemory = 390;
constexpr u16 kLineBlockRange = 696;
constexpr int kProgramList = 1;

constexpr partition::SlotLines kSlotLines{
    .start_key = 401,
    .end_key = 402,
    .length_key = 403,
    .attribute_key = 0,
    .end_past_device = 408,
    .width = 531,
    .assert_end = 815,
    .assert_start = 816,
};

// The partitions: the QMP keys, the layout checked, a mark descriptor entry per spare byte,
// main areas of 512, 2048 or 4096 bytes.
constexpr partition::SlotVariant kJovuSlots{
    .file = kFile,
    .descriptor = partition::DescriptorLength::SpareBytes,
    .main_sizes = partition::kMainSizesTo4096,
    .lines = &kSlotLines,
};
} // namespace

class BBMgr_JOVU_MPF_BBT2 final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_JOVU_MPF_BBT2(Args... args)
        : SlotPartitionScheme(kJovuSlots, args...), m_bbt_mirror_page{Buf(), Buf(), Buf(), Buf()},
          m_bbt_main_page{Buf(), Buf(), Buf(), Buf()}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_JOVU_MPF_BBT2() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The two table blocks: page 0 the table, the others not written.
    bool ImagePageReplaced(u32 block, u32) override { return block == m_main_log_blk || block == m_mirror_log_blk; }
    // Page 0 of a block the tables may lie on (the two highest good blocks: below them at most as
    // many blocks as a socket that passes lists bad): the table page, either copy, over the
    // fields of the job that wrote it. On an 8-bit bus, where the page is laid as it is built.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override;

private:
    HostBuffer<u8> Buf() { return HostBuffer<u8>(m_prog_api_p); }
    void AllocatePages();
    // Socket s's two table pages from its bad-block list.
    void BuildTables(int s);
    // Socket s's table blocks: the highest block its list does not name and the next below.
    void FindmainBBT(int s);
    // Fails socket s when one of its table blocks also receives an image block.
    void CheckTableBlocks(int s);
    void SwapEndianBuff(u8* buf, u32 length);

    std::array<HostBuffer<u8>, 4> m_bbt_mirror_page;
    std::array<HostBuffer<u8>, 4> m_bbt_main_page;
    std::array<u32, 4> m_location_mirror{};
    std::array<u32, 4> m_location_main{};
    u32 m_mirror_log_blk = 0;
    u32 m_main_log_blk = 0;
};

BB_SCHEME_UNIT(BBMgr_JOVU_MPF_BBT2, "JOVU Multiple Partition style", kFile, 308)

BBMgr_JOVU_MPF_BBT2::~BBMgr_JOVU_MPF_BBT2()
{
    for (std::size_t s = 0; s < 4; ++s) {
        m_bbt_mirror_page[s].reset();
        m_bbt_main_page[s].reset();
    }
}

void BBMgr_JOVU_MPF_BBT2::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    AllocatePages();
    FlashProgAPI& host = *m_prog_api_p;
    m_slots.ReadSlots(*this);
    if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
        ThrowError(553, kSlotLines.end_past_device, kFile, fault->c_str());
    m_slots.Deselect(host, m_dev_blocks);
    m_mirror_log_blk = m_dev_blocks - 2;
    m_main_log_blk = m_dev_blocks - 1;
    host.SectorSelectSet(kProgramList, m_mirror_log_blk, true);
    host.SectorSelectSet(kProgramList, m_main_log_blk, true);
    host.SectorSelectCommit();
    m_slots.AllocateMaps(host, m_dev_blocks);
    m_slots.CheckPageSize(*this);
    m_slots.BuildDescriptor(*this);
}

void BBMgr_JOVU_MPF_BBT2::AllocatePages()
{
    // The table's chunks must lie within one page.
    if (u64{jovutable::Chunks(m_dev_blocks)} * jovutable::kChunkBytes > m_page_sz_bytes)
        ThrowError(553, kLineTableFit, kFile, "Bad block table does not fit one page.");
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_bbt_mirror_page[s]) {
            if (!m_bbt_mirror_page[s].allocate(m_page_sz_bytes))
                ThrowError(553, kLineNoMemory, kFile, partition::kNoMemory);
            jovutable::ResetPage(m_bbt_mirror_page[s].span(), jovutable::Copy::Mirror);
        }
        if (!m_bbt_main_page[s]) {
            if (!m_bbt_main_page[s].allocate(m_page_sz_bytes))
                ThrowError(553, kLineNoMemory, kFile, partition::kNoMemory);
            jovutable::ResetPage(m_bbt_main_page[s].span(), jovutable::Copy::Main);
        }
    }
}

void BBMgr_JOVU_MPF_BBT2::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical != m_main_log_blk && logical != m_mirror_log_blk) {
        m_slots.Translate(logical, physical);
        return;
    }
    const std::array<u32, 4>& at = logical == m_main_log_blk ? m_location_main : m_location_mirror;
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = at[s];
}

void BBMgr_JOVU_MPF_BBT2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != m_mirror_log_blk && block != m_main_log_blk)
        return;
    if (page != 0) {
        std::fill_n(data, 4, nullptr);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s)
        data[s] = (block == m_mirror_log_blk ? m_bbt_mirror_page[s] : m_bbt_main_page[s]).get();
}

void BBMgr_JOVU_MPF_BBT2::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                      std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || block >= m_dev_blocks || u64{block} + 2 + m_blk_bad_max < m_dev_blocks ||
        m_dev_word_size != 1 || device.size() != m_page_sz_bytes ||
        u64{jovutable::Chunks(m_dev_blocks)} * jovutable::kChunkBytes > device.size())
        return;
    std::vector<u8> fields(device.size(), 0xFF);
    for (u32 c = 0; c < jovutable::Chunks(m_dev_blocks); ++c) {
        const u32 first = c * jovutable::kBlocksPerChunk;
        const u32 blocks = std::min(m_dev_blocks - std::min(first, m_dev_blocks), jovutable::kBlocksPerChunk);
        const u32 at = jovutable::kChunkBytes * c;
        std::ranges::copy(device.Take(at, blocks / 4 + (blocks % 4 != 0)), fields.begin() + at);
    }
    for (const jovutable::Copy copy : {jovutable::Copy::Main, jovutable::Copy::Mirror}) {
        std::vector<u8> own(device.size());
        jovutable::ResetPage(own, copy);
        for (u32 c = 0; c < jovutable::Chunks(m_dev_blocks); ++c) {
            const auto at = static_cast<std::ptrdiff_t>(jovutable::kChunkBytes * c);
            std::copy_n(fields.begin() + at, jovutable::kTableBytes, own.begin() + at);
        }
        jovutable::MakeSpare(own, m_dev_blocks);
        laid.push_back(std::move(own));
    }
}

bool BBMgr_JOVU_MPF_BBT2::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop)
        return stop;
    for (int s = 0; s < 4; ++s) {
        BuildTables(s);
        m_slots.MapSocket(*m_prog_api_p, s, BadBlockList(s));
        FindmainBBT(s);
        CheckTableBlocks(s);
    }
    return stop;
}

void BBMgr_JOVU_MPF_BBT2::BuildTables(int s)
{
    const auto socket = static_cast<std::size_t>(s);
    const std::span<u8> mirror = m_bbt_mirror_page[socket].span();
    const std::span<u8> main = m_bbt_main_page[socket].span();
    jovutable::ResetPage(mirror, jovutable::Copy::Mirror);
    jovutable::ResetPage(main, jovutable::Copy::Main);
    for (const bbm::BadBlkTable& e : BadBlockList(s)) {
        if (e.dwBadBlock >= jovutable::kMaxBlocks)
            ThrowError(553, kLineBlockRange, kFile,
                       "Can't find the location of Bad Block Marking in Bad Block Table. It would be exceeded the "
                       "range.");
        jovutable::MarkBad(mirror, e.dwBadBlock);
        jovutable::MarkBad(main, e.dwBadBlock);
    }
    jovutable::MakeSpare(mirror, m_dev_blocks);
    jovutable::MakeSpare(main, m_dev_blocks);
    if (m_dev_word_size == 2) {
        SwapEndianBuff(mirror.data(), m_page_sz_bytes);
        SwapEndianBuff(main.data(), m_page_sz_bytes);
    }
}

void BBMgr_JOVU_MPF_BBT2::FindmainBBT(int s)
{
    const auto socket = static_cast<std::size_t>(s);
    const std::array<u32, 2> top = bbm::TwoHighestUnlisted(BadBlockList(s), m_dev_blocks);
    m_location_main[socket] = top[0];
    m_location_mirror[socket] = top[1];
}

// The table blocks have no lower limit: with many bad blocks at the device's top they can fall
// on a block that receives an image block, and one would overwrite the other.
void BBMgr_JOVU_MPF_BBT2::CheckTableBlocks(int s)
{
    const auto socket = static_cast<std::size_t>(s);
    const HostBuffer<u32>& map = m_slots.Map(s);
    for (u32 k = 0; k < 16; ++k) {
        if (!m_slots.IsPartitionUsed(k))
            continue;
        const u64 end = std::min<u64>({m_slots.DataEnd(k), m_img_blocks, map.size()});
        for (u32 l = m_slots.m_PartStart[k]; l < end; ++l) {
            if (l == m_main_log_blk || l == m_mirror_log_blk)
                continue;
            if (map[l] != m_location_main[socket] && map[l] != m_location_mirror[socket])
                continue;
            bbm::FailImageOnTableBlock(*m_prog_api_p, s, l, map[l], SocketNumChange(static_cast<u32>(s) + 1));
            return;
        }
    }
}

void BBMgr_JOVU_MPF_BBT2::SwapEndianBuff(u8* buf, u32 length)
{
    for (u32 i = 0; i + 1 < length; i += 2)
        std::swap(buf[i], buf[i + 1]);
}
