// The WFRN partition scheme (id 237): up to 16 partitions on each socket's good blocks, and in
// pages 0 .. 3 of logical block 0 of every socket its bad-block list page (pages 0 .. 2) and its
// status page (page 3), rebuilt in the host's work space at every power-up. Nothing is read
// back from the device.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/controller_ecc/gmpf_layout.h"
#include "schemes/controller_ecc/wfrn_pages.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MPF_WFRN";

// The core's partitions with an attribute key per slot, read and kept.
constexpr partition::SlotVariant kVariant = [] {
    partition::SlotVariant v = partition::SelfSelected(kFile);
    v.attribute_key = "QMP Partition %u Attribute";
    return v;
}();

// The host's work space holds eight pages: each socket's list page and status page.
constexpr u32 kPagesInWorkSpace = 8;
constexpr u32 kMinWorkSpace = 0x4200; // eight pages of 2048 + 64 bytes
constexpr u32 kListPages = 3;         // pages 0 .. 2 of logical block 0 carry the list page
constexpr u32 kStatusPage = 3;

constexpr u16 kLinePageSize = 150;
constexpr u16 kLineMaxBad = 155;
constexpr u16 kLineEndPastDevice = 212;
constexpr u16 kLineStartInvalid = 227;
constexpr u16 kLineLengthInvalid = 232;
constexpr u16 kLineWorkSpace = 248;
} // namespace

class BBMgr_MPF_WFRN final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_MPF_WFRN(Args... args)
        : SlotPartitionScheme(kVariant, args...), m_page_main_bytes(m_page_size * m_dev_word_size),
          m_page_spare_bytes(m_spare_words * m_dev_word_size), m_page_bytes(m_page_main_bytes + m_page_spare_bytes)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // The list and status pages of block 0 are handed per socket, which the mass-storage
    // engine's stream cannot carry.
    bool StreamedImageSupported() override { return false; }
    // Pages 0 .. 3 of logical block 0 carry the list and status pages.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page <= kStatusPage; }
    // Pages 0 .. 3 of a block that logical block 0 may take (device block 0, or a good block
    // above it within the bad blocks allowed): the list or the status page, as an earlier job
    // wrote it for its own list, whose count and entries are taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_MPF_WFRN() override { dbgputs("BBMgr_MPF_WFRN: dtor\n"); }

protected:
    void SocketMapped(int s) override;

private:
    // Page `i` of the work space: socket s's list page is 2s, its status page 2s + 1.
    std::span<u8> WorkPage(u32 i) const { return {m_work_space_p + std::size_t{i} * m_page_bytes, m_page_bytes}; }

    const u32 m_page_main_bytes;
    const u32 m_page_spare_bytes;
    const u32 m_page_bytes;
    u32 m_work_space_size = 0;
    u8* m_work_space_p = nullptr;
};

BB_SCHEME_UNIT(BBMgr_MPF_WFRN, "Skip MPF WFRN", kFile, 237)

// The geometry the pages fit and a maximum of bad blocks the list page holds; the partitions
// (a Length beyond its partition refused); program list 1 with block 0 and each used
// partition's data blocks; the work space, large enough for the eight pages; the maps.
void BBMgr_MPF_WFRN::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    if (m_page_main_bytes != wfrn::kMainBytes || m_page_spare_bytes < wfrn::kMinSpareBytes)
        ThrowError(553, kLinePageSize, kFile, "Page Size is not supported");
    if (m_blk_bad_max > wfrn::kMaxListed)
        ThrowError(553, kLineMaxBad, kFile, "the value of 'BB: max allowed' is over range!");
    m_slots.ReadSlots(*this);
    for (u32 k = 0; k < kVariant.slots; ++k) {
        const u32 end = m_slots.m_PartEnd[k];
        if (IsPartitionUsed(k) && end != partition::kNoBlock &&
            s64{m_slots.m_PartLength[k]} > s64{end} - s64{m_slots.m_PartStart[k]} + 1)
            ThrowError(553, kLineLengthInvalid, kFile, "Partition Length is invalid value.");
    }
    const u32 block0[] = {0};
    m_slots.SelectDataBlocks(host, m_dev_blocks, kLineStartInvalid, kLineLengthInvalid, block0);
    // A used slot's End of 0xFFFFFFFF passes the checks, to stop the power-up at the map's
    // assertion.
    if (const std::string end = gmpf::UsedEndError(m_slots.m_PartStart, m_slots.m_PartEnd, m_dev_blocks); !end.empty())
        ThrowError(553, kLineEndPastDevice, kFile, end.c_str());

    void* start = nullptr;
    m_work_space_size = host.WorkSpaceGet(&start);
    m_work_space_p = static_cast<u8*>(start);
    if (!m_work_space_p || m_work_space_size < std::max<u64>(kMinWorkSpace, u64{kPagesInWorkSpace} * m_page_bytes))
        ThrowError(545, kLineWorkSpace, kFile, "Work Space not large enough, check Database !!!");
    m_slots.AllocateMaps(host, m_dev_blocks);
}

// Logical block 0 outside every partition stays on device block 0, where its pages go.
void BBMgr_MPF_WFRN::SocketMapped(int s)
{
    const HostBuffer<u32>& map = m_slots.Map(s);
    if (map.size() > 0 && map[0] == partition::kNoBlock)
        map[0] = 0;
}

// The base's evaluation and, when it passed, the maps; whatever it answered, the eight pages.
bool BBMgr_MPF_WFRN::BadBlocksReadNotify()
{
    const bool stop = SlotPartitionScheme::BadBlocksReadNotify();
    std::fill_n(m_work_space_p, m_work_space_size, u8{0xFF});
    for (u32 s = 0; s < 4; ++s) {
        const std::span<const bbm::BadBlkTable> listed = BadBlockList(static_cast<int>(s));
        // A list longer than the page holds belongs to a socket the evaluation failed: its list
        // page stays blank.
        wfrn::BuildListPage(WorkPage(2 * s), listed);
        wfrn::BuildStatusPage(WorkPage(2 * s + 1), static_cast<u32>(listed.size()));
    }
    return stop;
}

void BBMgr_MPF_WFRN::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                 std::vector<std::vector<u8>>& laid)
{
    if (block > m_blk_bad_max || page > kStatusPage || device.size() != m_page_bytes)
        return;
    const std::span<const u8> count_field = device.Take(wfrn::kCountOffset, 2);
    if (count_field.size() != 2)
        return;
    const u32 count = load_be16(count_field.data());
    std::vector<u8> own(m_page_bytes, u8{0xFF});
    if (page == kStatusPage) {
        wfrn::BuildStatusPage(own, count);
    } else {
        if (count > wfrn::kMaxListed)
            return;
        const std::span<const u8> entries = device.Take(wfrn::kEntriesOffset, 2 * std::size_t{count});
        if (entries.size() != 2 * std::size_t{count})
            return;
        std::vector<bbm::BadBlkTable> listed(count);
        for (u32 j = 0; j < count; ++j)
            listed[j].dwBadBlock = load_be16(&entries[2 * std::size_t{j}]);
        if (!wfrn::BuildListPage(own, listed))
            return;
    }
    laid.push_back(std::move(own));
}

void BBMgr_MPF_WFRN::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block != 0 || page > kStatusPage) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < 4; ++s)
        data[s] = WorkPage(page < kListPages ? 2 * s : 2 * s + 1).data();
}
