// IM files for the V310 scheme's tests, laid out field by field from the file's definition:
// the header in page 0 of block 0, the boot table at main byte 64, the code table at 256, the
// control information at 512; region headers and entry lists at their regions' first blocks.
#pragma once

#include <vector>

#include "platform/endian.h"
#include "platform/types.h"

namespace v310test {

struct Geo {
    u32 blocks = 64;
    u32 pages = 4;
    u32 main = 2048;
    u32 spare = 128;
    u32 page_bytes() const { return main + spare; }
    u64 block_bytes() const { return u64{pages} * page_bytes(); }
};

struct Entry {
    u32 start, count, flags = 0, reserved = 0;
};

struct Region {
    u32 leading, slots, reserve, first_free, data_bytes;
    std::vector<u32> entries; // (block << 8) | slot
};

struct ImSpec {
    std::vector<Entry> boot;
    std::vector<Entry> images; // code images, then FS images (flag 0x04)
    std::vector<u32> phy;      // control information
    u32 normal_cbr = 1;        // main byte 20 of the first code image
    std::vector<std::pair<u32, Region>> regions; // at their first block
    u16 fdm = 0x500;
    u32 feature = 0;
    // Main bytes 2000 to 2002 of every page keep their data, which the sector layout puts on
    // the factory's mark: erased otherwise.
    bool data_at_mark = false;
};

constexpr u32 kBootTable = 64, kCodeTable = 256, kCtrlInfo = 512;

// A patterned image (every byte set) with the IM structures written over it.
inline std::vector<u8> BuildIm(const Geo& g, const ImSpec& spec)
{
    std::vector<u8> im(static_cast<std::size_t>(g.blocks * g.block_bytes()));
    for (std::size_t i = 0; i < im.size(); ++i)
        im[i] = static_cast<u8>(i * 29 + (i >> 9) + 1);
    // Spare bytes 0 and 1 of each page 0 erased: in the sector layout they are the device's
    // bytes 512 and 513, where a later power-up reads its marks.
    for (u32 b = 0; b < g.blocks; ++b)
        im[b * g.block_bytes() + g.main] = im[b * g.block_bytes() + g.main + 1] = 0xFF;
    // Main bytes 2000 to 2002 erased in every page: the sector layout puts them at the
    // device's bytes 2048 to 2050, where the factory marks its bad blocks.
    for (u64 p = 0; p < u64{g.blocks} * g.pages && !spec.data_at_mark; ++p)
        std::fill_n(im.begin() + static_cast<std::ptrdiff_t>(p * g.page_bytes() + 2000), 3, u8{0xFF});
    u8* h = im.data();
    std::fill(h, h + 48, u8{0});
    store_le16(h + 0, static_cast<u16>(g.main));
    store_le16(h + 2, static_cast<u16>(g.main * g.pages / 1024));
    h[8] = 8;
    h[9] = static_cast<u8>(spec.feature);
    store_le16(h + 12, spec.fdm);
    store_le16(h + 14, 3);
    store_le32(h + 16, 1);
    store_le32(h + 32, kBootTable);
    store_le32(h + 36, kCodeTable);
    store_le32(h + 40, kCtrlInfo);
    store_le16(h + 44, static_cast<u16>(spec.boot.size()));
    store_le16(h + 46, static_cast<u16>(spec.images.size()));
    auto table = [&](u32 at, const std::vector<Entry>& t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            u8* e = h + at + 16 * i;
            store_le32(e, t[i].start);
            store_le32(e + 4, t[i].count);
            store_le32(e + 8, t[i].flags);
            store_le32(e + 12, t[i].reserved);
        }
    };
    table(kBootTable, spec.boot);
    table(kCodeTable, spec.images);
    // The control information runs on in the next pages' main areas.
    auto main_at = [&](u64 offset) { return im.data() + (offset / g.main) * g.page_bytes() + offset % g.main; };
    std::vector<u8> ctrl(4 + 4 * spec.phy.size());
    store_le32(ctrl.data(), static_cast<u32>(spec.phy.size()));
    for (std::size_t i = 0; i < spec.phy.size(); ++i)
        store_le32(ctrl.data() + 4 + 4 * i, spec.phy[i]);
    for (std::size_t i = 0; i < ctrl.size(); ++i)
        *main_at(kCtrlInfo + i) = ctrl[i];
    if (!spec.images.empty())
        store_le32(im.data() + spec.images[0].start * g.block_bytes() + 20, spec.normal_cbr);
    for (const auto& [block, r] : spec.regions) {
        u8* p = im.data() + block * g.block_bytes();
        std::fill(p, p + 48, u8{0});
        store_le32(p + 0, r.leading);
        store_le32(p + 4, r.slots);
        store_le32(p + 8, static_cast<u32>(r.entries.size()));
        store_le32(p + 12, r.reserve);
        store_le32(p + 20, r.first_free);
        store_le32(p + 28, r.data_bytes);
        for (std::size_t i = 0; i < r.entries.size(); ++i)
            store_le32(p + 48 + 4 * i, r.entries[i]);
    }
    return im;
}

// The image of the scheme tests: two boot images, the control block region (4 blocks, 2
// used), a code image of 3 blocks with its mapping table, and one FS image of one region
// (1 leading block, 2 data blocks, 2 reserve blocks) whose list names blocks 50 to 55.
inline ImSpec StandardSpec()
{
    ImSpec s;
    s.boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    s.images = {{5, 4, 0, 0}, {9, 3, 0x01, 0}, {12, 5, 0x04, 0}};
    for (u32 b = 0; b < 40; ++b)
        s.phy.push_back(b);
    Region r{1, 1, 2, 2, 2048 * 4 + 100, {}};
    for (u32 b = 50; b < 56; ++b)
        r.entries.push_back(b << 8);
    s.regions = {{12, r}};
    return s;
}

// A boot image and three code images over an image of `blocks` blocks, every block in the
// control information, image bytes on the device's mark in every page.
inline ImSpec DataAtMarkSpec(u32 blocks)
{
    ImSpec s;
    s.boot = {{1, 3, 0, 4}};
    s.images = {{5, 6, 0, 6}, {11, 5, 0, 8}, {19, 3, 0, 4}};
    for (u32 b = 0; b < blocks; ++b)
        s.phy.push_back(b);
    s.data_at_mark = true;
    return s;
}

} // namespace v310test
