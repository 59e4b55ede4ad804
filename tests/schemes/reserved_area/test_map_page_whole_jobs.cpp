// Whole jobs of the map-page schemes on four simulated devices of this build's page (2048 + 128
// bytes) with different bad blocks: Initialize, PowerUp, Erase, Program, Verify, a read of each
// socket and PowerDown. What each device must hold is worked out here from the image, the bad
// blocks and the map layouts, byte by byte.
#include <gtest/gtest.h>

#include "schemes/skip/whole_job.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u8 kFill = 0xA5;
constexpr u32 kBlocks = 32;
constexpr u32 kMaxBad = 4;
const sim::TestDeviceShape kShape{kBlocks, 8, 2048, 128, 8, kMaxBad};

// The r-th block (r from 1) not in `bad`, counting from `from` by `step`.
u32 NthGood(const std::set<u32>& bad, u32 from, int step, u32 r)
{
    for (u32 c = from;; c = static_cast<u32>(static_cast<int>(c) + step))
        if (!bad.count(c) && --r == 0)
            return c;
}

// Runs the job over logical blocks [0, blocks) and checks every page of every device against
// `place` (where a logical block lies) and `page0` (the page written at a logical block's page
// 0 in place of the image's, if any).
void RunAndCheck(u32 id, const BadSets& bad, u32 blocks,
                 const std::function<std::map<u32, u32>(std::size_t s)>& place,
                 const std::function<std::optional<Page>(std::size_t s, u32 logical, const Page& image_page)>& page0)
{
    const Geometry g(kShape);
    Rig rig(job_config(id, kShape, bad));
    std::vector<u8> image = vuvtest::make_image(g, blocks, id);
    const Results r = run_job(rig, g, image, blocks, true, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        const std::map<u32, u32> moved = place(s);
        const auto at = [&moved](u32 k) -> std::optional<u32> { return moved.count(k) ? moved.at(k) : k; };
        for (u32 k = 0; k < blocks; ++k)
            for (u32 p = 0; p < g.pages; ++p) {
                const Page own = vuvtest::image_page(image, g, k, p);
                const std::optional<Page> mapped = p == 0 ? page0(s, k, own) : std::nullopt;
                d.program(*at(k), p, (mapped ? *mapped : own).data());
            }
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, blocks, at, kFill)) << "read-back " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}
} // namespace

// Id 214: the reserve is the last 6 blocks (26..31); the two lowest good ones are the map
// blocks, logical blocks 26 (copy flag 1) and 27 (copy flag 0); bad user blocks take good blocks
// from the top down.
TEST(MapPageWholeJobs, ZoffsMapBlocks)
{
    const BadSets bad = {{{3, 30}, {}, {26, 31}, {1, 2, 27, 29}}};
    const u32 rsv = kBlocks - kMaxBad - 2;
    const auto place = [&](std::size_t s) {
        std::map<u32, u32> m;
        u32 r = 0;
        for (u32 b : bad[s])
            if (b < rsv)
                m[b] = NthGood(bad[s], kBlocks - 1, -1, ++r);
        m[rsv] = NthGood(bad[s], rsv, 1, 1);
        m[rsv + 1] = NthGood(bad[s], rsv, 1, 2);
        return m;
    };
    EXPECT_EQ(place(2).at(rsv), 27u);
    EXPECT_EQ(place(3).at(2), 30u);
    const auto page0 = [&](std::size_t s, u32 logical, const Page&) -> std::optional<Page> {
        if (logical != rsv && logical != rsv + 1)
            return std::nullopt;
        const std::map<u32, u32> m = place(s);
        Page p(2048 + 128, 0xFF);
        const u8 head[12] = {0x0E, 0xC7, 0xB3, 0x5D, logical == rsv ? u8{1} : u8{0}, 0, 0, 0, 0, 0, 0, 0};
        std::copy(head, head + 12, p.begin());
        for (u32 k = 0; k < kMaxBad + 2; ++k) {
            const u32 block = rsv + k;
            u8* slot = p.data() + 12 + 4 * k;
            slot[3] = 0;
            if (bad[s].count(block))
                slot[0] = 0xF9;
            else if (block == m.at(rsv) || block == m.at(rsv + 1))
                slot[0] = 0xFC;
            for (const auto& [from, to] : m)
                if (to == block && from < rsv) {
                    slot[0] = static_cast<u8>(from);
                    slot[1] = 0;
                    slot[2] = 0;
                }
        }
        std::fill(p.begin() + 492, p.begin() + 508, u8{0});
        u32 sum = 0;
        for (std::size_t i = 0; i < 508; i += 4)
            sum += u32{p[i]} | u32{p[i + 1]} << 8 | u32{p[i + 2]} << 16 | u32{p[i + 3]} << 24;
        for (std::size_t i = 0; i < 4; ++i)
            p[508 + i] = static_cast<u8>(sum >> (8 * i));
        return p;
    };
    RunAndCheck(214, bad, rsv + 2, place, page0);
}

// Id 11: the reserve is the last 4 blocks (28..31); every listed block takes the next good one
// from 28 up, and block 0 page 0 carries the pairs behind the image's first 8 bytes.
TEST(MapPageWholeJobs, FileSystemStyleMap)
{
    const BadSets bad = {{{}, {5, 29}, {3, 28}, {7, 9, 30}}};
    const u32 rsv = kBlocks - kMaxBad;
    const auto place = [&](std::size_t s) {
        std::map<u32, u32> m;
        u32 r = 0;
        for (u32 b : bad[s])
            m[b] = NthGood(bad[s], rsv, 1, ++r);
        return m;
    };
    EXPECT_EQ(place(2).at(28), 30u);
    EXPECT_EQ(place(3).at(30), 31u); // a bad reserve block takes one too
    const auto page0 = [&](std::size_t s, u32 logical, const Page& own) -> std::optional<Page> {
        if (logical != 0)
            return std::nullopt;
        Page p = own;
        std::fill(p.begin() + 8, p.end(), u8{0xFF});
        std::size_t at = 8;
        for (const auto& [from, to] : place(s))
            for (const u32 v : {from, to}) {
                p[at++] = static_cast<u8>(v);
                p[at++] = static_cast<u8>(v >> 8);
            }
        return p;
    };
    RunAndCheck(11, bad, rsv, place, page0);
}
