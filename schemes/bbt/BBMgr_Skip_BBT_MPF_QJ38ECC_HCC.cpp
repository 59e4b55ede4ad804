// Skip BBT MPF QJ38ECC HCC: the partitioned skip frame with a bad-block table in two whole blocks
// per device, the bitmap in the main area of page 0 and the signature ("Bbt0" main, "1tbB"
// mirror) with a version byte in its spare area, no parity. Every other block the job programs
// carries two marker words in spare bytes 12 to 19 of its page 0: an image block over its own
// bytes, a block the job left out on a page that holds nothing else. Image data the markers or
// the tables take the place of is named as not written.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/endian.h"
#include "schemes/bbt/image_data.h"
#include "schemes/bbt/partitioned_variants.h"

class BBMgr_Skip_BBT_MPF_QJ38ECC_HCC : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBT_MPF_QJ38ECC_HCC(Args... args) : PartitionedSkipFrame(vjframe::kHcc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The frame's table blocks and left-out blocks, and page 0 of an image block whose spare
    // bytes 12 to 19 hold data other than the markers.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The same told by socket, in every one: the table blocks written over, a block the job left
    // out left out (its page 0 carries the markers alone), and of page 0 of an image block the
    // marker bytes alone, whether or not the image holds data there.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // Page 0 as the scheme writes it: on a block the tables may lie on, a table page, either
    // copy, over the bitmap of the job that wrote it; on any block, the marker page of a block a
    // job left out; and the image's page 0 of each image block the skip may lay there, with the
    // markers over its spare bytes 12 to 19 (a block the job programs with its image).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

protected:
    void BuildTables() override;

private:
    u32 MarkerPage() const { return 8 * m_block_bytes; }
    void PutMarkers(u8* page) const;

    std::vector<u8> m_page0; // an image block's page 0 with the markers, the host's image untouched
};

namespace {
constexpr u32 kVersionAt = 16;
constexpr u8 kVersion = 1;
constexpr u32 kMarkerAt = 12; // spare bytes 12 .. 19: two words, most significant byte first
constexpr u32 kMarker0 = 0x85190320;
constexpr u32 kMarker1 = 0x08000000;
} // namespace

void BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::PutMarkers(u8* page) const
{
    store_be32(page + m_main_bytes + kMarkerAt, kMarker0);
    store_be32(page + m_main_bytes + kMarkerAt + 4, kMarker1);
}

bool BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::ImagePageReplaced(u32 block, u32 page)
{
    if (PartitionedSkipFrame::ImagePageReplaced(block, page))
        return true;
    if (page != 0 || block + 2 >= m_dev_blocks)
        return false;
    u8 markers[8];
    store_be32(markers, kMarker0);
    store_be32(markers + 4, kMarker1);
    return bbt::ImageBytesReplaced(*m_prog_api_p, block, 0, m_pages_per_blk, m_page_sz_bytes, m_main_bytes + kMarkerAt,
                                   markers);
}

void BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                                 std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || block >= m_dev_blocks || device.size() != m_page_bytes || m_spare_bytes < kMarkerAt + 8)
        return;
    // The tables lie on the two highest good blocks: below them at most as many blocks as a
    // socket that passes lists bad.
    if (u64{block} + 2 + m_blk_bad_max >= m_dev_blocks) {
        std::vector<u8> table(m_page_bytes, 0xFF);
        const u32 fields = std::min(m_main_bytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
        std::ranges::copy(device.Take(0, fields), table.begin());
        table[m_main_bytes + kVersionAt] = kVersion;
        for (const auto* signature : {&vjframe::kMainSignature, &vjframe::kMirrorSignature}) {
            std::copy_n(*signature, 4, table.begin() + m_main_bytes + vjframe::kSpareSignatureAt);
            laid.push_back(table);
        }
    }
    std::vector<u8> marker(m_page_bytes, 0xFF);
    PutMarkers(marker.data());
    laid.push_back(std::move(marker));
    // The skip lays an image block on its own block or past the bad blocks before it; a block
    // the job left out carries the markers alone. The markers are the scheme's whatever image
    // lies under them: the page is also laid over the main area an earlier job wrote there, its
    // spare bytes this job's.
    const u32 images = std::min(m_img_blocks, m_dev_blocks - 2);
    const std::span<const u8> written = device.Main(m_main_bytes);
    for (u32 l = block > m_blk_bad_max ? block - m_blk_bad_max : 0; l <= block && l < images; ++l) {
        if (m_host_selected[l] == 0)
            continue;
        std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, l, 0, m_pages_per_blk, m_page_sz_bytes);
        if (image.size() != m_page_bytes)
            continue;
        PutMarkers(image.data());
        laid.push_back(image);
        if (written.size() == m_main_bytes && !std::equal(written.begin(), written.end(), image.begin())) {
            std::ranges::copy(written, image.begin());
            laid.push_back(std::move(image));
        }
    }
}

bbm::PageReplacement BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    // The markers take spare bytes 12 to 19 of page 0 of every block the job programs with its
    // image, whatever the image holds there.
    const bool markers = page == 0 && block + 2 < m_dev_blocks && m_host_selected[block] != 0;
    if (block >= m_dev_blocks || (!markers && !ImagePageReplaced(block, page)))
        return r;
    if (block + 2 >= m_dev_blocks) {
        r.own = bbm::PageReplacement::kEverySocket;
    } else if (m_host_selected[block] == 0) {
        r.left_out = bbm::PageReplacement::kEverySocket;
    } else {
        r.own = bbm::PageReplacement::kEverySocket;
        r.Take(m_main_bytes + kMarkerAt, m_main_bytes + kMarkerAt + 7);
    }
    return r;
}

void BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::BuildTables()
{
    std::fill_n(At(0), m_variant.min_work_space, u8{0xFF});
    for (int s = 0; s < 4; ++s) {
        const u32 main = BlockImage(s, 0), mirror = BlockImage(s, 1);
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            SetMarkerInPrimBBT(0, e.dwBadBlock, main);
        std::copy_n(vjframe::kMainSignature, 4, At(main + m_main_bytes + vjframe::kSpareSignatureAt));
        *At(main + m_main_bytes + kVersionAt) = kVersion;
        std::copy_n(At(main), m_block_bytes, At(mirror));
        std::copy_n(vjframe::kMirrorSignature, 4, At(mirror + m_main_bytes + vjframe::kSpareSignatureAt));
    }
}

void BBMgr_Skip_BBT_MPF_QJ38ECC_HCC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                ImagePageInfo& info)
{
    PartitionedSkipFrame::PageDataGet(block, page, mode, data, info);
    if (block + 2 >= m_dev_blocks) {
        const u32 copy = m_dev_blocks - 1 - block;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = At(BlockImage(s, copy) + page * m_page_bytes);
        return;
    }
    const bool first_page = page % m_pages_per_blk == 0;
    if (m_host_selected[block] != 0) {
        if (first_page && data[0]) {
            m_page0.assign(data[0], data[0] + m_page_bytes);
            PutMarkers(m_page0.data());
            data[0] = m_page0.data();
        }
        return;
    }
    // A block the job left out: page 0 with the markers alone, where the socket's map names a
    // device block (entry 0 names block 0 for logical block 0 only).
    mode = DATA_MODE_PER_SOCKET;
    u8* marker = At(MarkerPage());
    PutMarkers(marker);
    for (int s = 0; s < 4; ++s) {
        const u32 b = MapOf(s, block);
        const bool named = b != vjframe::kNoBlock && (b != 0 || block == 0);
        data[s] = first_page && named ? marker : nullptr;
    }
}

BB_SCHEME_UNIT(BBMgr_Skip_BBT_MPF_QJ38ECC_HCC, "Skip BBT MPF QJ38ECC HCC", vjframe::kHcc.slot.file, 323)
