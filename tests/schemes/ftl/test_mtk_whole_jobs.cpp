// Whole jobs of schemes 99 and 157 through the job runner on four simulated devices of the
// build's geometry, with the placement table in the image and bad blocks in the code and FS
// areas. What each device holds afterwards is worked out here from the image, the bad blocks
// and the layouts, block by block and page by page, and compared with every page of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "schemes/ftl/mtk_settings.h"
#include "sim/Programmer.h"
#include "tests/ecc/mtk_ecc_model.h"
#include "tools/job/Job.h"

using namespace mtktest;

namespace {

constexpr u32 kMain = 2048, kSpare = 128, kPages = 64, kBlocks = 2048;
constexpr u32 kPageBytes = kMain + kSpare;
constexpr u64 kBlock = u64{kPages} * kPageBytes;
using Page = std::vector<u8>;
using BadSets = std::array<std::set<u32>, 4>;

// One socket's map: logical block -> device block; absent: not programmed.
using Places = std::map<u32, u32>;

// The k-th block (from 0) at or after `first` that is not in `bad`.
u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// The file-system blocks of one socket: region by region behind each pattern block, the
// region of FS block l the one whose cumulative capacity its placement value has not reached.
struct FsModel {
    std::vector<u32> bad_in_region;
    Places places;
};
FsModel fs_model(u32 f, u32 regions, const std::vector<u32>& values, const std::set<u32>& bad)
{
    FsModel m;
    std::vector<std::vector<u32>> good(regions);
    for (u32 r = 0; r < regions; ++r) {
        u32 n = 0;
        for (u32 b = f + 256 * r; b < f + 256 * (r + 1); ++b) {
            if (bad.count(b))
                ++n;
            else
                good[r].push_back(b);
        }
        m.bad_in_region.push_back(n);
        m.places[f + static_cast<u32>(values.size()) + r] = good[r].front();
    }
    std::vector<u32> filled(regions, 0);
    for (u32 l = 0; l < values.size(); ++l) {
        u32 r = 0, cap = 0;
        while ((cap += 244 - m.bad_in_region[r]) <= values[l])
            ++r;
        m.places[f + l] = good[r].at(++filled[r]);
    }
    return m;
}

Page image_page(const std::vector<u8>& image, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kBlock + page * kPageBytes);
    return Page(at, at + kPageBytes);
}

u32 at(const Places& m, u32 logical)
{
    const auto it = m.find(logical);
    return it == m.end() ? 0xFFFFFFFF : it->second;
}

// Spare layout 1 of a large page: ECC of four sectors and the checksum, or of two sectors and
// the count.
void layout1(Page& p, bool pattern, u32 count)
{
    u8* spare = p.data() + kMain;
    for (u32 i = 0; i < (pattern ? 2u : 4u); ++i) {
        const auto e = mtkmodel::ecc512(p.data() + 512 * i);
        std::copy(e.begin(), e.end(), spare + (pattern ? 8 + 16 * i : 44 + 4 * i));
    }
    if (pattern) {
        store_le32(spare + 4, count);
        return;
    }
    u32 sum = 0;
    for (u32 w = 0; w + 1 < kSpare / 2; ++w)
        sum += load_le16(spare + 2 * w);
    store_le16(spare + kSpare - 2, static_cast<u16>(sum));
}

// Spare layout 2: the codes of both halves of each sector, and the spare code when flagged.
void layout2(Page& p, bool flag)
{
    for (u32 k = 0; k < (flag ? 2u : 4u); ++k) {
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

struct JobModel {
    std::array<Places, 4> places;
    // The page socket s receives at (logical block, page).
    std::function<Page(int s, u32 block, u32 page)> page;
};

void run_and_compare(nandjob::JobInput spec, const BadSets& bad, const JobModel& model)
{
    for (std::size_t s = 0; s < 4; ++s)
        spec.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    spec.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    nandjob::Job job(spec);
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;

    // Every page of every socket: the programmed ones as the model says, the factory-bad blocks
    // with their marks, everything else erased.
    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s) {
        std::map<u32, u32> logical_of;
        for (const auto& [logical, physical] : model.places[s])
            logical_of[physical] = logical;
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        std::string first_difference;
        for (u32 b = 0; b < kBlocks && first_difference.empty(); ++b)
            for (u32 p = 0; p < kPages && first_difference.empty(); ++p) {
                const auto it = logical_of.find(b);
                if (it == logical_of.end() && !bad[s].count(b)) {
                    if (!nand.erased(b, p))
                        first_difference = "block " + std::to_string(b) + " page " + std::to_string(p) + " not erased";
                    continue;
                }
                Page want(kPageBytes, 0xFF);
                if (it != logical_of.end())
                    want = model.page(static_cast<int>(s), it->second, p);
                else if (std::find(marks.begin(), marks.end(), p) != marks.end())
                    std::fill(want.begin() + kMain, want.end(), u8{0x00});
                const Page held = nand.page(b, p);
                const auto [h, w] = std::mismatch(held.begin(), held.end(), want.begin());
                if (h != held.end())
                    first_difference = "block " + std::to_string(b) + " page " + std::to_string(p) + " byte " +
                                       std::to_string(h - held.begin()) + ": " + std::to_string(*h) + ", expected " +
                                       std::to_string(*w);
            }
        EXPECT_EQ(first_difference, "") << "socket index " << s;
    }
}

} // namespace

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
