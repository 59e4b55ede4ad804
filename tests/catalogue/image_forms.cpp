/*
 * Turns a flat buffer of pages, each its main bytes followed by its spare bytes, into the content
 * one scheme expects. Places are worked out from the test device's geometry, not from the image,
 * so the buffer must consist of whole blocks of that geometry and reach the highest block written.
 * The i.MX forms that carry a template blank the boot area first and lay the template page in it
 * second; the other way round the blanking would wipe the template. mtk_v310_im differs from the
 * rest: it keeps only the block count and replaces the buffer.
 */
#include "catalogue/image_forms.h"

#include <algorithm>
#include <span>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "tests/schemes/ftl/mtk_v310_image.h"
#include "tests/schemes/imx_boot/dbbt_model.h"
#include "tools/job/SampleImage.h"
#include "tools/job/JobInput.h"

namespace catalogue {
namespace {

const sim::NandGeometry& geometry()
{
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing.
    static const sim::NandGeometry g = nandjob::device_geometry(build_device());
    return g;
}

} // namespace

void blank_spare_head(std::vector<u8>& image)
{
    const std::size_t page = geometry().page_bytes(), main = geometry().main_bytes();
    for (std::size_t at = 0; at + page <= image.size(); at += page)
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + main), 8, u8{0xFF});
}

void blank_main_byte0(std::vector<u8>& image)
{
    const std::size_t page = geometry().page_bytes();
    for (std::size_t at = 0; at + page <= image.size(); at += page)
        image[at] = 0xFF;
}

void blank_spare(std::vector<u8>& image)
{
    const std::size_t page = geometry().page_bytes(), main = geometry().main_bytes();
    for (std::size_t at = 0; at + page <= image.size(); at += page)
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(at + main),
                  image.begin() + static_cast<std::ptrdiff_t>(at + page), u8{0xFF});
}

void table_signature_in_last_block(std::vector<u8>& image)
{
    const std::size_t block = std::size_t{geometry().pages} * geometry().page_bytes();
    const u8 signature[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    // One block back from the end is page 0 of the last block only if the image is a whole number
    // of blocks, at least one.
    std::copy(std::begin(signature), std::end(signature), image.end() - static_cast<std::ptrdiff_t>(block));
}

void jorvane_image(std::vector<u8>& image)
{
    blank_spare(image);
    const std::size_t table = std::size_t{63} * geometry().page_bytes();
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(table + 1024), 512, u8{0xFF});
}

void mtk_placement(std::vector<u8>& image)
{
    const std::size_t at = std::size_t{34} * geometry().pages * geometry().page_bytes();
    for (u32 l = 0; l < 20; ++l)
        store_le32(&image[at + 4 * l], l < 10 ? l : 300);
}

void jnv_map_table(std::vector<u8>& image)
{
    // Block 27 page 1 is page 27 * 64 + 1 = 1729 of the image; at 2176 bytes a page, spare
    // included, that is byte 3762304.
    const std::size_t at = std::size_t{27} * geometry().pages * geometry().page_bytes() + geometry().page_bytes();
    store_le32(&image[at], 10);
    for (u32 j = 0; j < 10; ++j)
        store_le32(&image[at + 4 + 4 * j], j);
}

namespace {

constexpr u32 kFcbMarker = 2018; // where the BCH-4 layout puts page byte 2048

u8* page_at(std::vector<u8>& image, u32 block, u32 page)
{
    return image.data() + (std::size_t{block} * geometry().pages + page) * geometry().page_bytes();
}

// Blocks [first, last) blank, then each FCB copy's page 0 the FCB page.
void imx_boot_area(std::vector<u8>& image, u32 fcb_copies, u32 fw_start, bool fcb)
{
    const std::size_t block = std::size_t{geometry().pages} * geometry().page_bytes();
    // The blanking has to come before the FCB copies, which lie in the same blocks.
    std::fill_n(image.begin(), fw_start * block, u8{0xFF});
    if (!fcb)
        return;
    const imxmodel::Page page = imxmodel::fcb_page(geometry().page_bytes(), kFcbMarker, kFcbMarker);
    for (u32 c = 0; c < fcb_copies; ++c)
        std::copy(page.begin(), page.end(), page_at(image, c, 0));
}

// A template page: sample bytes with `head` at `at`, and with `erased_to` its last chunk
// erased from byte 1585.
void dbbt_template(std::vector<u8>& image, u32 block, std::span<const u8> head, std::size_t at, std::size_t erased_to)
{
    // The sample is made block + 1 blocks long so that its last block is `block` itself; page 0 of
    // that block brings back what the boot area's blanking erased.
    const std::vector<u8> sample = nandjob::sample_image(build_device(), block + 1);
    u8* page = page_at(image, block, 0);
    std::copy_n(sample.end() - static_cast<std::ptrdiff_t>(std::size_t{geometry().pages} * geometry().page_bytes()),
                geometry().page_bytes(), page);
    std::copy(head.begin(), head.end(), page + at);
    // An erased_to of 0 leaves the last chunk as sampled; 2136 clears bytes 1585 to 2135 and 2097
    // stops at 2096. The signature ends far below 1585, so it survives.
    if (erased_to > 1585)
        std::fill(page + 1585, page + erased_to, u8{0xFF});
}

constexpr u8 kDbbt[] = {'D', 'B', 'B', 'T'};
constexpr u8 kDbbtVersion1[] = {'D', 'B', 'B', 'T', 0, 0, 0, 1};

} // namespace

void imx_bch4(std::vector<u8>& image)
{
    imx_boot_area(image, 4, 8, true);
}

void imx_j5(std::vector<u8>& image)
{
    imx_boot_area(image, 8, 16, true);
    dbbt_template(image, 8, kDbbtVersion1, 16, 0);
}

void imx_v3(std::vector<u8>& image)
{
    imx_boot_area(image, 4, 8, true);
    dbbt_template(image, 4, kDbbt, 14, 2136);
}

void imx_v3_full(std::vector<u8>& image)
{
    imx_boot_area(image, 4, 8, true);
    dbbt_template(image, 4, kDbbt, 14, 0);
}

void imx_g6(std::vector<u8>& image)
{
    imx_boot_area(image, 4, 8, false);
    dbbt_template(image, 0, kDbbt, 14, 2097);
}

void imx_g6_full(std::vector<u8>& image)
{
    imx_boot_area(image, 4, 8, false);
    dbbt_template(image, 0, kDbbt, 14, 0);
}

void jnv_v306_image(std::vector<u8>& image)
{
    const std::size_t main = geometry().main_bytes(), spare = geometry().page_bytes() - main;
    constexpr u32 kTable = 4096;
    for (u32 t = 0; t < 2048; ++t) {
        const std::size_t o = kTable + 4 + 4 * std::size_t{t};
        // o counts main bytes only, so one spare area is added for each main area passed. With
        // 2048 main and 128 spare bytes, t = 0 has o = 4100, passes two and lands at 4356; t = 511
        // has o = 6144 and opens the next page.
        store_le32(&image[o + o / main * spare], t < 4 ? t : 40 + 2 * t);
    }
    u8* region = page_at(image, 13, 0);
    const u32 header[12] = {1, 2, 16, 10, 0, 10, 0, 64, 0, 0, 0, 0};
    for (u32 w = 0; w < 12; ++w)
        store_le32(region + 4 * w, header[w]);
    const u32 groups[6] = {0, 1, 0, 1, 0, 0};
    // Entry 3 is 103 << 8 | 1 = 0x6701. From i = 10 the group comes from the list above, so entry
    // 12 is 112 << 8 | 0 = 0x7000.
    for (u32 i = 0; i < 16; ++i)
        store_le32(region + 48 + 4 * i, i < 10 ? (100 + i) << 8 | (i & 1) : (100 + i) << 8 | groups[i - 10]);
}

void mtk_v310_im(std::vector<u8>& image)
{
    v310test::Geo g;
    g.blocks = static_cast<u32>(image.size() / (std::size_t{geometry().pages} * geometry().page_bytes()));
    g.pages = geometry().pages;
    v310test::ImSpec spec = v310test::StandardSpec();
    // One block's main bytes and 100 more, so the region's data runs into a second block.
    spec.regions[0].second.data_bytes = geometry().main_bytes() * geometry().pages + 100;
    image = v310test::BuildIm(g, spec);
}

void tolbrixan_image(std::vector<u8>& image)
{
    const std::size_t block = std::size_t{geometry().pages} * geometry().page_bytes();
    const u32 data[] = {1, 5, 65, 66, 70, 78, 81, 85};
    for (u32 b = 0; b * block < image.size(); ++b)
        if (std::find(std::begin(data), std::end(data), b) == std::end(data))
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(b * block), block, u8{0xFF});
}

void ubi_header(std::vector<u8>& image)
{
    const std::size_t block = std::size_t{geometry().pages} * geometry().page_bytes();
    std::fill_n(image.begin(), block, u8{0xFF});
    struct Part {
        u32 lstart, lsize, pstart, psize;
    };
    const Part parts[] = {{0, 4, 4, 8}, {4, 4, 16, 8}};
    store_le32(&image[4], 2);                       // the partition count
    // 15 entries of 16 bytes end at 0x2F0, where the type bytes start. Without the zeros the 13
    // unused entries would keep the 0xFF of the blanking above.
    std::fill_n(image.begin() + 0x200, 240, u8{0}); // the partition table, 15 entries
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        store_le32(&image[0x200 + 16 * i], parts[i].lstart);
        store_le32(&image[0x204 + 16 * i], parts[i].lsize);
        store_le32(&image[0x208 + 16 * i], parts[i].pstart);
        store_le32(&image[0x20C + 16 * i], parts[i].psize);
        image[0x2F0 + i] = 0; // not UBIFS
    }
}

} // namespace catalogue
