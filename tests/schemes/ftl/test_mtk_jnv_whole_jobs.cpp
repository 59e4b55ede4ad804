// Whole jobs of the JNV schemes (178, 185) through the job runner on four simulated devices of
// the build's geometry, the images with their block tables and region headers built here.
// What each device holds afterwards is worked out here from the image, the bad blocks and the
// page layouts, and compared with every page of every device.
#include <gtest/gtest.h>

#include <optional>

#include "schemes/ftl/jnv_settings.h"
#include "schemes/ftl/mtk_job.h"

using namespace mtktest;
using namespace mtkjob;
using namespace jnvtest;

namespace {

// Spare layout 1 of a 2048-byte main area: the ECC of all four sectors, then the checksum of
// the spare words but the last (flag clear) or, with FMD 4.x, the value at spare byte 4.
void jnv_layout1(Page& p, bool flag, std::optional<u32> value)
{
    u8* spare = p.data() + kMain;
    for (u32 k = 0; k < 4; ++k) {
        const auto e = mtkmodel::ecc512(p.data() + 512 * k);
        std::copy(e.begin(), e.end(), spare + (flag ? 8 + 16 * k : 44 + 4 * k));
    }
    if (flag) {
        if (value)
            store_le32(spare + 4, *value);
        return;
    }
    u32 sum = 0;
    for (u32 w = 0; w + 1 < kSpare / 2; ++w)
        sum += load_le16(spare + 2 * w);
    store_le16(spare + kSpare - 2, static_cast<u16>(sum));
}

// Spare layout 2 of a 2048-byte main area: per sector the codes of its two halves and, when
// flagged, the code of the chunk's first eight bytes; no checksum.
void jnv_layout2(Page& p, bool flag)
{
    for (u32 k = 0; k < 4; ++k) {
        u8* chunk = p.data() + kMain + 16 * k;
        const auto a = mtkmodel::ecc256(p.data() + 512 * k);
        const auto b = mtkmodel::ecc256(p.data() + 512 * k + 256);
        std::copy(a.begin(), a.end(), chunk + 8);
        std::copy(b.begin(), b.end(), chunk + 11);
        if (flag) {
            const auto c = mtkmodel::ecc8(chunk);
            std::copy(c.begin(), c.end(), chunk + 14);
        }
    }
}

u32 sum_words(const Page& p, u32 words)
{
    u32 sum = 0;
    for (u32 w = 0; w < words; ++w)
        sum += load_le32(&p[4 * w]);
    return sum;
}

} // namespace

// FMD 4.x, format 2: header blocks 0 and 1; partitions 0 and 1 skipped from the first good
// block; partition 2 from a fixed base behind partition 1, partition 3 (with its block table)
// Max[2] = 6 after partition 2's first block, partition 4 behind partition 3; blocks 14 and
// 15 not programmed. The FS area from logical block 16: ten blocks in one region of physical
// blocks 40 to 295, its pattern block 26; the table and the pattern page in block 27.
TEST(MtkJnvWholeJob, Fmd4Format2)
{
    constexpr u32 F = 16, L = 10, P0 = 40, kTableBlock = 27;
    constexpr u64 MTO = kTableBlock * kBlock + kPageBytes;
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", 178);
    spec.settings.set_number("FMD Version", 0x400);
    spec.settings.set_number("ECC Version", 1);
    spec.settings.set_number("Feature set", 2);
    spec.settings.set_number("Map Table Offset", static_cast<u32>(MTO));
    spec.settings.set_number("FielSystem Start Block", F);
    spec.settings.set_number("FielSystem Start Physical Block", P0);
    spec.settings.set_number("FileSystem Physical number of Blocks", 256);
    set_jnv_partitions(spec.settings, {{2, 2, 0}, {4, 2, 0}, {6, 3, 0x8, 6}, {9, 3, 0x1}, {12, 2, 0xA}});
    std::vector<u8> image = patterned_image(kTableBlock + 1);
    store_le32(&image[MTO], L);
    const std::vector<u32> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (u32 j = 0; j < L; ++j)
        store_le32(&image[MTO + 4 + 4 * j], values[j]);
    spec.image = image;
    const BadSets bad = {std::set<u32>{3}, {10, 41}, {40}, {}};

    JobModel model;
    std::array<u32, 4> pattern_value{};
    for (std::size_t s = 0; s < 4; ++s) {
        Places& m = model.places[s];
        for (u32 b = 2; b < 6; ++b)
            m[b] = nth_good(0, b - 2, bad[s]);
        u32 cursor = m[5] + 1; // partition 2 behind partition 1's last block
        for (u32 b = 6; b < 9; ++b)
            m[b] = cursor = nth_good(cursor, 0, bad[s]), ++cursor;
        cursor = m[6] + 6; // partition 3: Max[2] after partition 2's first block
        for (u32 b = 9; b < 12; ++b)
            m[b] = nth_good(cursor, 0, bad[s]), cursor = m[b] + 1;
        cursor = m[11] + 1;
        for (u32 b = 12; b < 14; ++b)
            m[b] = nth_good(cursor, 0, bad[s]), cursor = m[b] + 1;
        // The region's good blocks from P0: the pattern block first, then the FS blocks.
        m[F + L] = nth_good(P0, 0, bad[s]);
        for (u32 j = 0; j < L; ++j)
            m[F + j] = nth_good(P0, j + 1, bad[s]);
        u32 in_region = 0;
        for (u32 b : bad[s])
            in_region += b >= P0 && b < P0 + 256;
        pattern_value[s] = in_region + 12;
    }
    model.page = [&](int s, u32 block, u32 page) {
        const Places& m = model.places[static_cast<std::size_t>(s)];
        Page p = image_page(image, block, page);
        bool flag = false;
        std::optional<u32> value;
        if (block == 2 && page == 0) {
            for (u32 k = 0; k < 8; ++k)
                for (u32 j = 1; j <= 6; ++j) // only block 3 lies below partition 1
                    store_le16(&p[64 * k + 50 + 2 * (j - 1)], j == 1 ? static_cast<u16>(at(m, 3)) : 0);
        } else if (block == 4 && page == 0) {
            std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            return p;
        } else if (block == 4 && page == 1) {
            std::fill(p.begin() + 4, p.begin() + 268, u8{0});
            store_le32(&p[4], 3);
            const u32 slots[3][3] = {{at(m, 6), at(m, 8), at(m, 6) + 5}, {at(m, 9), at(m, 11), at(m, 11)},
                                     {at(m, 12), at(m, 13), at(m, 13)}};
            for (u32 i = 0; i < 3; ++i)
                for (u32 w = 0; w < 3; ++w)
                    store_le32(&p[8 + 12 * i + 4 * w], slots[i][w]);
            std::fill(p.begin() + 128, p.begin() + 144, u8{0xFF});
            store_le32(&p[268], sum_words(p, 67));
        } else if (block == 4 && page == 2) {
            for (u32 k = 0; k < 10; ++k)
                store_le32(&p[16 * k + 8], k < 3 ? at(m, 6 + 3 * k) : 0);
            std::memcpy(&p[16 * 1 + 12], "ENFB", 4);
            std::memcpy(&p[16 * 2 + 12], "RESB", 4);
            store_le32(&p[8], at(m, 12)); // partition 4's list-value bit wins over entry 0
            store_le32(&p[160], 3);
        } else if (block == 9 && page == 0) {
            for (u32 k = 0; k < 3; ++k)
                store_le32(&p[4 * k], at(m, 10 + k));
        } else if (block == F + L && page == 0) {
            p = image_page(image, kTableBlock, 0); // the page that ends where the table starts
            store_le32(&p[64], pattern_value[static_cast<std::size_t>(s)]);
            store_le32(&p[320], pattern_value[static_cast<std::size_t>(s)]);
            flag = true;
            value = pattern_value[static_cast<std::size_t>(s)];
        } else {
            return p;
        }
        jnv_layout1(p, flag, value);
        return p;
    };
    run_and_compare(std::move(spec), bad, model);
}

// FMD 5, format 1, scheme 185, spare layout 2. Header block 0 holds the code block table at
// main-data offset 4096. Partition 0 (blocks 1, 2) is skipped from the first good block; the
// others take table entries: partition 3, a U-Image, five entries later (partition 2 ends at
// its start); partition 4 is rotated and has a block table; partition 5, a B-Image, starts
// Max[4] = 6 entries after partition 4's first block. Partition 6 is the FS disk: one region
// with its header in block 13, map block 14 and ten data blocks in two groups, reserves from
// table index 10. The Ex-Header, split over pages 1 and 2, lies in blocks 3 and 4.
TEST(MtkJnvWholeJob, V306Fmd5Format1)
{
    constexpr u32 MTO = 4096, kExAddr = 2048 + 2000, kRegionBlock = 13, kMapBlock = 14, kTableSize = 64;
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", 185);
    spec.settings.set_number("FMD Version", 0x500);
    spec.settings.set_number("ECC Version", 2);
    spec.settings.set_number("Feature set", 1);
    spec.settings.set_number("Map Table Offset", MTO);
    spec.settings.set_number("Ex-Header Block", 3 | (4 << 16));
    spec.settings.set_number("Ex-Header Addr", kExAddr);
    set_jnv_partitions(spec.settings, {{1, 2, 0},
                                       {3, 2, 0},
                                       {5, 1, 0},
                                       {6, 2, 0x10},
                                       {8, 3, 0x40, 6},
                                       {11, 2, 0x80},
                                       {kRegionBlock, 12, 0x4}});
    std::vector<u8> image = patterned_image(25);
    // The code block table, entry t at main-data offset MTO + 4 + 4t.
    auto code_entry = [](u32 t) { return t < 4 ? t : 40 + 2 * t; };
    for (u32 t = 0; t < 2048; ++t) {
        const u32 o = MTO + 4 + 4 * t;
        store_le32(&image[o + o / kMain * kSpare], code_entry(t));
    }
    // The region: header, then sixteen entries (block << 8 | group): data blocks 100 .. 109 in
    // groups 0, 1, 0, 1, ...; reserves 110 .. 115 in groups 0, 1, 0, 1, 0, 0.
    const u32 header[12] = {1, 2, 16, 10, 0, 10, 0, kTableSize, 0, 0, 0, 0};
    std::vector<u32> fs_table;
    for (u32 i = 0; i < 10; ++i)
        fs_table.push_back((100 + i) << 8 | (i & 1));
    for (u32 g : {0, 1, 0, 1, 0, 0})
        fs_table.push_back((110 + static_cast<u32>(fs_table.size()) - 10) << 8 | g);
    for (u32 w = 0; w < 12; ++w)
        store_le32(&image[kRegionBlock * kBlock + 4 * w], header[w]);
    for (u32 i = 0; i < fs_table.size(); ++i)
        store_le32(&image[kRegionBlock * kBlock + 48 + 4 * i], fs_table[i]);
    spec.image = image;
    const BadSets bad = {std::set<u32>{}, {3, 50, 115}, {102}, {101, 111}};

    JobModel model;
    std::array<std::map<u32, u32>, 4> x;                    // logical block -> table index
    std::array<std::vector<std::array<u16, 3>>, 4> records; // data index, group, remap index
    for (std::size_t s = 0; s < 4; ++s) {
        Places& m = model.places[s];
        m[1] = nth_good(0, 0, bad[s]);
        m[2] = nth_good(0, 1, bad[s]);
        u32 t = 0;
        while (code_entry(t) != m[2])
            ++t;
        ++t;
        auto take = [&](u32 b) {
            while (bad[s].count(code_entry(t)))
                ++t;
            x[s][b] = t;
            m[b] = code_entry(t++);
        };
        take(3), take(4), take(5);
        t += 5; // partition 2 ends where partition 3 starts
        take(6), take(7);
        take(8), take(9), take(10);
        const u32 rot8 = x[s][8]; // rotated: 8, 9, 10 on the entries of 9, 10, 8
        x[s][8] = x[s][9], x[s][9] = x[s][10], x[s][10] = rot8;
        for (u32 b : {8u, 9u, 10u})
            m[b] = code_entry(x[s][b]);
        t = x[s][8] + 6;
        take(11), take(12);
        // Data blocks, a bad one replaced by the next reserve entry of its group.
        std::array<u32, 2> reserve{10, 10};
        for (u32 i = 0; i < 10; ++i) {
            const u32 g = i & 1;
            u32 block = 100 + i;
            while (bad[s].count(block)) {
                u32 idx = reserve[g];
                while ((fs_table[idx] & 0xFF) != g)
                    ++idx;
                block = fs_table[idx] >> 8;
                records[s].push_back({static_cast<u16>(i), static_cast<u16>(g), static_cast<u16>(idx / 2)});
                reserve[g] = idx + 1;
            }
            m[kMapBlock + 1 + i] = block;
        }
        u32 idx = 15;
        while (bad[s].count(fs_table[idx] >> 8) || (fs_table[idx] & 0xFF) != 0)
            --idx;
        m[kMapBlock] = fs_table[idx] >> 8;
    }
    // The Ex-Header of a socket as read from block 3 with its entries: X[3], X[4] and X[4].
    auto ex_header = [&](std::size_t s) {
        std::array<u8, 128> ex{};
        const Page p1 = image_page(image, 3, 1), p2 = image_page(image, 3, 2);
        std::copy(p1.begin() + 2000, p1.begin() + 2048, ex.begin());
        std::copy(p2.begin(), p2.begin() + 80, ex.begin() + 48);
        store_le32(&ex[32], x[s][3]);
        store_le32(&ex[40], x[s][4]);
        store_le32(&ex[108], x[s][4]);
        return ex;
    };
    model.page = [&](int si, u32 block, u32 page) {
        const std::size_t s = static_cast<std::size_t>(si);
        const Places& m = model.places[s];
        auto X = [&](u32 b) { return x[s].at(b); };
        Page p = image_page(image, block, page);
        bool flag = false;
        if (block == 1 && page == 0) {
            const std::array<u8, 128> ex = ex_header(s);
            u32 v = 0;
            for (u32 w = 0; w < 32; ++w)
                v ^= load_le32(&ex[4 * w]);
            for (u32 k = 0; k < 8; ++k) {
                store_le32(&p[64 * k + 24], load_le32(&p[64 * k + 24]) ^ v);
                for (u32 j = 1; j <= 6; ++j) // only block 2 lies below partition 1
                    store_le16(&p[64 * k + 50 + 2 * (j - 1)], j == 1 ? static_cast<u16>(at(m, 2)) : 0);
            }
        } else if ((block == 3 || block == 4) && page == 1) {
            store_le32(&p[2000 + 32], X(3));
            store_le32(&p[2000 + 40], X(4));
        } else if ((block == 3 || block == 4) && page == 2) {
            store_le32(&p[108 - 48], X(4));
        } else if (block == 5 && page == 0) {
            std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            return p;
        } else if (block == 5 && page == 1) {
            std::fill(p.begin() + 4, p.begin() + 268, u8{0});
            store_le32(&p[4], 1); // partitions 3 and 4 less the U-Image
            store_le32(&p[8 + 12], X(8));
            store_le32(&p[8 + 16], X(10));
            store_le32(&p[8 + 20], X(8) + 5);
            store_le32(&p[128], X(6));
            store_le32(&p[132], X(7));
            store_le32(&p[136], X(11));
            store_le32(&p[140], X(12));
            store_le32(&p[268], sum_words(p, 67));
        } else if (block == 5 && page == 2) {
            store_le32(&p[8], 0);     // partition 2, the first listed, has no value in format 1
            store_le32(&p[32 + 8], X(8));
            for (u32 k = 3; k < 10; ++k)
                store_le32(&p[16 * k + 8], 0);
            store_le32(&p[160], 2);
        } else if (block == 8 && page == 0) {
            for (u32 k = 0; k < 3; ++k)
                store_le32(&p[4 * k], X(9 + k));
        } else if (block == kMapBlock && page == 0) {
            for (const auto& [i, g, remap] : records[s]) {
                store_le16(&p[2 * i], remap);
                store_le16(&p[kTableSize - 16 + 2 * g], static_cast<u16>(remap + 1));
            }
            flag = true;
        } else {
            return p;
        }
        jnv_layout2(p, flag);
        return p;
    };
    run_and_compare(std::move(spec), bad, model);
}
