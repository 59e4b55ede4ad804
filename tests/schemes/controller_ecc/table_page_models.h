// Models for the tests of the partition schemes with table pages (ids 160, 173, 184, 237),
// worked out from the pages' layouts without the schemes' code: the flash-table pages with their
// NFC parity by the test's long division or their Hamming codes from the parities' definition,
// and the pages a whole job leaves on a device.
#pragma once

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/ecc/hamming_reference.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

namespace tablemodel {

using gmpftest::Page;

// Block b's two bits at table byte b div 4 of `at(t)`'s page offset cleared.
template <class At>
void clear_bits(Page& p, const std::vector<u32>& bad, At at)
{
    for (u32 b : bad)
        p[at(b / 4)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
}

// Id 160's page: 2 bits per block in bytes 0 .. 511, "Bbt0" and version 1 (each 16-bit word's
// bytes swapped on a wide bus), chunk 0's parity, nothing in the other chunks.
inline Page linbbt_page(const std::vector<u32>& bad, u32 page_bytes = 2176, bool wide = false)
{
    Page p(page_bytes, 0xFF);
    const Page sig = wide ? Page{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01} : Page{0x42, 0x62, 0x74, 0x30, 0x01};
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    clear_bits(p, bad, [](u32 t) { return t; });
    const std::array<u8, 9> parity = gmpftest::model_parity(p, 0);
    std::copy(parity.begin(), parity.end(), p.begin() + 519);
    return p;
}

// Id 184's page: four chunks of 512 table bytes and 16 spare bytes, the signature and its zero
// in chunk 0's spare, each chunk's parity.
inline Page uboot_page(bool main, const std::vector<u32>& bad, u32 page_bytes = 2176)
{
    Page p(page_bytes, 0xFF);
    const Page sig = main ? Page{0x42, 0x62, 0x74, 0x30, 0x00} : Page{0x31, 0x74, 0x62, 0x42, 0x00};
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    clear_bits(p, bad, [](u32 t) { return t + 16 * (t / 512); });
    for (std::size_t c = 0; c < 4; ++c) {
        const std::array<u8, 9> parity = gmpftest::model_parity(p, 528 * c);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 519));
    }
    return p;
}

// The complemented line and column parities packed as the 512-byte and the 3-byte codes,
// least significant byte first: LP2 .. LP(2m - 1), CP0 .. CP5, LP0, LP1.
inline std::vector<u8> hamming_code(std::span<const u8> data, unsigned m)
{
    const hamref::Parities p = hamref::of(data, m);
    const u32 width = 2 * m + 6;
    const u32 code = ((p.lp >> 2) | (u32{p.cp} << (2 * m - 2)) | ((p.lp & 3) << (2 * m + 4))) ^ ((u32{1} << width) - 1);
    std::vector<u8> bytes;
    for (u32 b = 0; b < (width + 7) / 8; ++b)
        bytes.push_back(static_cast<u8>(code >> (8 * b)));
    return bytes;
}

// Id 173's page on a 2048-byte page: the image's page with the table bytes of the socket's bad
// blocks in bytes 0 .. 511, the signature and version at 512, the codes at 518 and 521.
inline Page imx_ecc_page(Page page, const std::set<u32>& bad)
{
    static const Page signature = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::fill(page.begin(), page.begin() + 512, u8{0xFF});
    clear_bits(page, std::vector<u32>(bad.begin(), bad.end()), [](u32 t) { return t; });
    std::copy(signature.begin(), signature.end(), page.begin() + 512);
    const std::vector<u8> c512 = hamming_code(std::span<const u8>(page.data(), 512), 9);
    const std::vector<u8> c3 = hamming_code(std::span<const u8>(page.data() + 512, 3), 2);
    std::copy(c512.begin(), c512.end(), page.begin() + 518);
    std::copy(c3.begin(), c3.end(), page.begin() + 521);
    return page;
}

// The image blocks of the partitions' data.
inline std::vector<u32> data_blocks(const std::vector<slottest::Slot>& slots)
{
    std::vector<u32> blocks;
    for (const slottest::Slot& s : slots)
        for (u32 j = 0; j < s.length; ++j)
            blocks.push_back(s.start + j);
    return blocks;
}

// What a job leaves on a device with these bad blocks before a scheme's own pages: the factory
// marks and each partition's data blocks on its good blocks from its Start on; `placed`
// (partition, device block, image block) is told of each data block.
template <class Placed>
testsupport::JobPages slot_pages(const std::vector<slottest::Slot>& slots, const std::set<u32>& bad, Placed placed)
{
    testsupport::JobPages pages = testsupport::MarkedPages(bad);
    for (std::size_t k = 0; k < slots.size(); ++k)
        for (u32 j = 0; j < slots[k].length; ++j) {
            const u32 device = gmpftest::nth_good(slots[k].start, j, bad);
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                pages[{device, p}] = testsupport::ImagePage(slots[k].start + j, p);
            placed(k, device, slots[k].start + j);
        }
    return pages;
}

} // namespace tablemodel
