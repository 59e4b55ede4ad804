// Whole jobs of schemes 99 and 157 through the job runner on four simulated devices of the
// build's geometry, with the placement table in the image and bad blocks in the code and FS
// areas. What each device holds afterwards is worked out here from the image, the bad blocks
// and the layouts, block by block and page by page, and compared with every page of it.
#include <gtest/gtest.h>

#include "schemes/ftl/mtk_job.h"

using namespace mtktest;
using namespace mtkjob;

// Partition 1 on blocks 0 .. 3, partition 2 on 4 .. 9 with its block table and the partition
// table, the FS partition from block 12: two regions, 20 FS blocks, the first ten in region 0
// and the others in region 1, pattern blocks 32 and 33, the placement table in block 34.
TEST(MtkWholeJob, FileTransferFormat)
{
    constexpr u32 F = 12, M = 20, R = 2;
    std::vector<u32> values = rising(10);
    values.resize(M, 300);
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", 99);
    set_partitions(spec.settings, {{0, 4, 1, 0}, {4, 6, 1, 1}, {F, 512, 0, M}}, false);
    spec.image = image_with_placement(F + M + R + 1, F + M + R, values, kPages, kMain, kSpare);
    const std::vector<u8> image = *spec.image; // kept for the model: the job takes over its input
    const BadSets bad = {std::set<u32>{2}, {12, 14}, {268, 300}, {}};

    JobModel model;
    std::array<std::vector<u32>, 4> in_region;
    for (std::size_t s = 0; s < 4; ++s) {
        for (u32 l = 0; l < 10; ++l)
            model.places[s][l] = nth_good(0, l, bad[s]);
        const FsModel fs = fs_model(F, R, values, bad[s]);
        model.places[s].insert(fs.places.begin(), fs.places.end());
        in_region[s] = fs.bad_in_region;
    }
    model.page = [&](int s, u32 block, u32 page) {
        // Every block below F is skipped from block 0, the gap 10, 11 too.
        auto code = [&](u32 l) { return nth_good(0, l, bad[static_cast<std::size_t>(s)]); };
        Page p = image_page(image, block, page);
        if (block == 0 && page == 0) {
            for (u32 g = 0; g < 8; ++g)
                for (u32 j = 1; j <= 6; ++j)
                    store_le16(&p[50 + 14 * g + 2 * (j - 1)], j < 4 ? static_cast<u16>(code(j)) : 0);
        } else if (block == 4 && page == 63) {
            for (u32 j = 1; j <= 10; ++j)
                store_le32(&p[8 * j], j < 2 ? code(4) : 0);
            std::memcpy(&p[12], "ENFB", 4);
            store_le16(&p[88], 1);
        } else if (block == 4 && page == 0) {
            for (u32 k = 0; k < 6; ++k)
                store_le32(&p[4 * k], code(5 + k)); // block 10 lies in the gap: mapped, not programmed
        } else if (block >= F + M && page == 0) {
            const u32 count = in_region[static_cast<std::size_t>(s)][block - F - M] + 12;
            store_le32(&p[64], count);
            store_le32(&p[320], count);
            layout1(p, true, count);
            return p;
        } else {
            return p;
        }
        layout1(p, false, 0);
        return p;
    };
    run_and_compare(std::move(spec), bad, model);
}

// FDM 4.5 with spare layout 2: partitions 1 and 2 skipped from block 0, partition 3 (blocks
// 6 .. 9, with a block table) 8 blocks after partition 2's first device block, the FS
// partition from block 20 with one region and ten FS blocks, its pattern block 30.
TEST(MtkWholeJob, Fdm45)
{
    constexpr u32 F = 20, L = 10, R = 1;
    const std::vector<u32> values = rising(L);
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", 157);
    set_partitions(spec.settings, {{0, 3, 1, 0, 0}, {3, 3, 1, 0, 8}, {6, 4, 1, 1, 6}, {F, 256, 0, 0, L}}, true, 2, 0);
    spec.image = image_with_placement(F + L + R + 1, F + L + R, values, kPages, kMain, kSpare);
    const std::vector<u8> image = *spec.image; // kept for the model: the job takes over its input
    const BadSets bad = {std::set<u32>{1}, {11, 21}, {20}, {}};

    JobModel model;
    std::array<u32, 4> pattern_count{};
    for (std::size_t s = 0; s < 4; ++s) {
        for (u32 l = 0; l < 6; ++l)
            model.places[s][l] = nth_good(0, l, bad[s]);
        u32 cursor = model.places[s][3] + 8;
        for (u32 l = 6; l < 10; ++l) {
            while (bad[s].count(cursor))
                ++cursor;
            model.places[s][l] = cursor++;
        }
        const FsModel fs = fs_model(F, R, values, bad[s]);
        model.places[s].insert(fs.places.begin(), fs.places.end());
        pattern_count[s] = fs.bad_in_region[0] + 12;
    }
    model.page = [&](int s, u32 block, u32 page) {
        const Places& map = model.places[static_cast<std::size_t>(s)];
        Page p = image_page(image, block, page);
        bool flag = false;
        if (block == 0 && page == 0) {
            for (u32 r = 0; r < 8; ++r)
                for (u32 j = 1; j <= 6; ++j)
                    store_le16(&p[64 * r + 50 + 2 * (j - 1)], j < 3 ? static_cast<u16>(at(map, j)) : 0);
        } else if (block == 3 && page == 0) {
            std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            return p;
        } else if (block == 3 && page == 1) {
            std::fill(p.begin() + 4, p.begin() + 268, u8{0});
            store_le32(&p[4], 1);
            store_le32(&p[8], at(map, 6));
            store_le32(&p[12], at(map, 9));
            store_le32(&p[16], at(map, 6) + 5);
            std::fill(p.begin() + 128, p.begin() + 144, u8{0xFF});
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w)
                sum += load_le32(&p[4 * w]);
            store_le32(&p[268], sum);
        } else if (block == 3 && page == 2) {
            for (u32 k = 0; k < 10; ++k)
                store_le32(&p[16 * k + 8], k == 0 ? at(map, 6) : 0);
            std::memcpy(&p[12], "ENFB", 4);
            store_le32(&p[160], 1);
        } else if (block == 6 && page == 0) {
            for (u32 k = 0; k < 4; ++k)
                store_le32(&p[4 * k], at(map, 7 + k));
        } else if (block == F + L && page == 0) {
            store_le32(&p[64], pattern_count[static_cast<std::size_t>(s)]);
            store_le32(&p[320], pattern_count[static_cast<std::size_t>(s)]);
            flag = true;
        } else {
            return p;
        }
        layout2(p, flag);
        return p;
    };
    run_and_compare(std::move(spec), bad, model);
}
