// The UBI partition scheme for 2048 + 64-byte pages with a boot record: its template pages carry
// the UBI erase-counter header in UBI's own byte order and BCH-8 parity of every 512-byte main
// chunk; page 0 of device block 0 (logical block 0) receives in every socket that socket's own
// boot record, whose two page numbers count the socket's bad blocks in front of the partitions
// of table entries 1 and 2.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/ubi/ubi_core.h"

namespace {
constexpr ubi::UbiVariant kVt4417kUbi{.file = "..\\BBMgr_VT4410K_MICRON_UBI",
                                      .template_stride = 0,
                                      .clip_blank_range = false,
                                      .header_deselected = 2,
                                      .tail_deselected = false,
                                      .block0_selected = true};
constexpr u16 kLinePageSize = 104;
constexpr u32 kPageBytes = 2112;           // the only page this scheme builds pages for
constexpr u64 kImageBlockBytes = 135168;   // 64 pages of 2112 bytes
constexpr u32 kBootPagesPerBlock = 64;     // the boot record's pages per block
} // namespace

class BBMgr_VT4417K_MICRON_UBI final : public ubi::UbiPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_VT4417K_MICRON_UBI(Args... args) : UbiPartitionScheme(kVt4417kUbi, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // 2112-byte pages with room for every main chunk's BCH-8 parity.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        if (device.page_bytes() != kPageBytes || !ubi::ParityChunks(device.main_bytes, device.spare_bytes, ubi::kBch8First,
                                                                   ubi::kBch8Group, ubi::kBch8Parity))
            return bbm::DeviceRefusal{553, kLinePageSize, "Page Size is not supported", "2048 + 64-byte pages"};
        return std::nullopt;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Logical block 0 carries the boot record and nothing else, the blocks behind the blank
    // ranges nothing; the others as the core lays them.
    bool ImagePageReplaced(u32 block, u32 page) override
    {
        return block == m_BootLogBlk || block >= m_tot_img_blks || UbiPartitionScheme::ImagePageReplaced(block, page);
    }
    ~BBMgr_VT4417K_MICRON_UBI() override { dbgputs("BBMgr_VT4417K_MICRON_UBI: dtor\n"); }

    std::span<const u8> boot_page(int s) const { return m_BootPage_p[s].span(); }
    // Page 0 of device block 0: the boot record page, its two page numbers (an earlier job's,
    // counted from its bad blocks) taken from the device page; elsewhere the core's pages.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

protected:
    void CheckPageSize() override { bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kVt4417kUbi.file); }
    void BuildTemplate(u32 i, std::span<u8> page) override;
    void AllocateExtras() override
    {
        for (HostBuffer<u8>& boot : m_BootPage_p)
            Reserve(boot, kPageBytes);
    }
    void MapSocketBefore(int s) override;
    void MapSocketAfter(int s) override { m_dwBlockMap[s][m_BootLogBlk] = 0; }

private:
    // The first page of the partition of table entry `entry` on socket s: its PStart moved on by
    // the socket's bad blocks in front of it, in pages of 64; PStart 0 for a missing entry.
    u32 BootPageOf(int s, u32 entry) const;
    // The boot record page: 0xFF, the record, the spare data.
    void LayBootPage(std::span<u8> page, std::span<const u8, ubi::kBootRecordBytes> record) const
    {
        std::fill(page.begin(), page.end(), u8{0xFF});
        std::copy(record.begin(), record.end(), page.begin());
        SpareData(page);
    }
    void SpareData(std::span<u8> page) const
    {
        ubi::Bch8Spare(page.first(m_mainarea_sz_bytes), page.subspan(m_mainarea_sz_bytes));
    }

    HostBuffer<u8> m_BootPage_p[4];
    std::array<std::array<u8, ubi::kBootRecordBytes>, 4> m_BootRecord{};
    const u32 m_BootLogBlk = 0;
};

BB_SCHEME_UNIT(BBMgr_VT4417K_MICRON_UBI, "VORPA VT4417K Ubi Style", kVt4417kUbi.file, 253)

void BBMgr_VT4417K_MICRON_UBI::BuildTemplate(u32 i, std::span<u8> page)
{
    ubi::StoreEcHeaderBE(page.first<ubi::kEcHeaderBytes>(), ReadImageSeq(i, kImageBlockBytes));
    SpareData(page);
    if (m_dev_word_size == 2)
        ubi::SwapPairs(page);
}

u32 BBMgr_VT4417K_MICRON_UBI::BootPageOf(int s, u32 entry) const
{
    const u32 pstart = entry < m_parts_used ? m_UbiPart[entry].PStart : 0;
    return kBootPagesPerBlock * (pstart + ubi::CountBad(BadBlockList(s), 0, pstart));
}

void BBMgr_VT4417K_MICRON_UBI::MapSocketBefore(int s)
{
    m_BootRecord[s] = ubi::BootRecord(BootPageOf(s, 1), BootPageOf(s, 2));
    LayBootPage(m_BootPage_p[s].span(), m_BootRecord[s]);
}

void BBMgr_VT4417K_MICRON_UBI::LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                                           std::vector<std::vector<u8>>& laid)
{
    if (block != 0 || page != 0) {
        UbiPartitionScheme::LayOwnPages(block, page, socket, device, laid);
        return;
    }
    if (device.size() != kPageBytes)
        return;
    const std::span<const u8> entry1 = device.Take(ubi::kBootPageEntry1At, 4);
    const std::span<const u8> entry2 = device.Take(ubi::kBootPageEntry2At, 4);
    if (entry1.size() != 4 || entry2.size() != 4)
        return;
    std::vector<u8> own(kPageBytes);
    LayBootPage(own, ubi::BootRecord(load_le32(entry1.data()), load_le32(entry2.data())));
    laid.push_back(std::move(own));
}

void BBMgr_VT4417K_MICRON_UBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block == m_BootLogBlk) {
        if (page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < 4; ++s)
                data[s] = m_BootPage_p[s].get();
        } else {
            data[0] = nullptr;
        }
        return;
    }
    // Selected blocks behind the last blank range carry nothing of the image's partitions.
    if (block >= m_tot_img_blks) {
        data[0] = nullptr;
        return;
    }
    PartitionPageData(block, page, mode, data);
}
