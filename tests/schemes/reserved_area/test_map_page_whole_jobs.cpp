// Whole jobs of the map-page schemes on four simulated devices of this build's page (2048 + 128
// bytes) with different bad blocks: Initialize, PowerUp, Erase, Program, Verify, a read of each
// socket and PowerDown. What each device must hold is worked out here from the image, the bad
// blocks and the map layouts, byte by byte.
#include <gtest/gtest.h>

#include "schemes/skip/whole_job.h"
#include "tests/ecc/hamming_reference.h"
#include "tests/ecc/mtk_ecc_model.h"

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

using PlaceFn = std::function<std::map<u32, u32>(std::size_t s)>;
using PageFn = std::function<std::optional<Page>(std::size_t s, u32 logical, u32 page, const Page& image_page)>;

// A job of scheme `id` on devices of `shape` with factory bad blocks `bad`.
struct Job {
    u32 id;
    const BadSets& bad;
    sim::TestDeviceShape shape = kShape;
    sim::Settings settings = {};
    std::set<u32> unwritten = {}; // logical blocks not programmed; a read takes them as they lie
};

// Runs the job over logical blocks [0, blocks) and checks every page of every device against
// `place` (where a logical block lies) and `mapped` (the page written in place of the image's,
// if any).
void RunAndCheck(const Job& job, u32 blocks, const PlaceFn& place, const PageFn& mapped)
{
    const Geometry g(job.shape);
    Rig rig(job_config(job.id, job.shape, job.bad, job.settings));
    std::vector<u8> image = vuvtest::make_image(g, blocks, job.id);
    const Results r = run_job(rig, g, image, blocks, true, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, job.bad[s]);
        const std::map<u32, u32> moved = place(s);
        const auto at = [&](u32 k) -> std::optional<u32> { return moved.count(k) ? moved.at(k) : k; };
        for (u32 k = 0; k < blocks; ++k)
            for (u32 p = 0; !job.unwritten.count(k) && p < g.pages; ++p) {
                const Page own = vuvtest::image_page(image, g, k, p);
                const std::optional<Page> page = mapped(s, k, p, own);
                d.program(*at(k), p, (page ? *page : own).data());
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

// Id 214 on devices of kShape: the reserve is the last 6 blocks (26..31); the two lowest good
// ones are the map blocks, logical blocks 26 (copy flag 1) and 27 (copy flag 0); bad user
// blocks take good blocks from the top down.
struct ZoffsModel {
    const BadSets& bad;
    static constexpr u32 rsv = kBlocks - kMaxBad - 2;

    std::map<u32, u32> place(std::size_t s) const
    {
        std::map<u32, u32> m;
        u32 r = 0;
        for (u32 b : bad[s])
            if (b < rsv)
                m[b] = NthGood(bad[s], kBlocks - 1, -1, ++r);
        m[rsv] = NthGood(bad[s], rsv, 1, 1);
        m[rsv + 1] = NthGood(bad[s], rsv, 1, 2);
        return m;
    }

    std::optional<Page> page0(std::size_t s, u32 logical, u32 page) const
    {
        if (page != 0 || (logical != rsv && logical != rsv + 1))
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
    }

    // The job over image blocks [0, blocks), those in `unwritten` left out.
    void run(u32 blocks, std::set<u32> unwritten = {}) const
    {
        RunAndCheck(
            Job{214, bad, kShape, {}, std::move(unwritten)}, blocks, [this](std::size_t s) { return place(s); },
            [this](std::size_t s, u32 logical, u32 page, const Page&) { return page0(s, logical, page); });
    }
};

TEST(MapPageWholeJobs, ZoffsMapBlocks)
{
    const BadSets bad = {{{3, 30}, {}, {26, 31}, {1, 2, 27, 29}}};
    const ZoffsModel model{bad};
    EXPECT_EQ(model.place(2).at(ZoffsModel::rsv), 27u);
    EXPECT_EQ(model.place(3).at(2), 30u);
    model.run(ZoffsModel::rsv + 2);
}

// Id 214 with an image that covers the whole device: the reserve's blocks beside the two map
// blocks (logical 28..31) leave the program list, so no image block lands on a replacement, a
// map block or a bad block of the reserve.
TEST(MapPageWholeJobs, ZoffsImageOverTheReserveKeepsOut)
{
    const BadSets bad = {{{3, 30}, {}, {26, 31}, {1, 2, 27, 29}}};
    ZoffsModel{bad}.run(kBlocks, {28, 29, 30, 31});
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
    const auto page0 = [&](std::size_t s, u32 logical, u32 page, const Page& own) -> std::optional<Page> {
        if (logical != 0 || page != 0)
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
    RunAndCheck(Job{11, bad}, rsv, place, page0);
}

// Id 148 with an 8-byte table: the reserve is blocks 22..31; bad user blocks take good ones from
// 22 up, the two highest good blocks carry the tables of logical blocks 31 and 30 (next free
// block in page 0, bit mask in page 3, table in page 4, each with its code in the spare area),
// and logical blocks 22..29 are not written.
TEST(MapPageWholeJobs, ZqvTables)
{
    const BadSets bad = {{{}, {3, 7}, {5, 22, 31}, {1, 2, 30}}};
    constexpr u32 rsv = 22;
    sim::Settings settings;
    settings.set_number("Bad Block Table Size", 8);
    settings.set_number("Bit Mask Table Size", 4);
    Job job{148, bad};
    job.settings = settings;
    for (u32 b = rsv; b < kBlocks - 2; ++b)
        job.unwritten.insert(b);
    const auto place = [&](std::size_t s) {
        std::map<u32, u32> m;
        u32 r = 0;
        for (u32 b : bad[s])
            if (b < rsv)
                m[b] = NthGood(bad[s], rsv, 1, ++r);
        m[kBlocks - 1] = NthGood(bad[s], kBlocks - 1, -1, 1);
        m[kBlocks - 2] = NthGood(bad[s], kBlocks - 1, -1, 2);
        return m;
    };
    EXPECT_EQ(place(2).at(5), 23u);
    EXPECT_EQ(place(3).at(kBlocks - 2), 29u);
    const auto tables = [&](std::size_t s, u32 logical, u32 page, const Page& own) -> std::optional<Page> {
        if (logical < kBlocks - 2 || (page != 0 && page != 3 && page != 4))
            return std::nullopt;
        const std::map<u32, u32> m = place(s);
        Page p = own;
        u32 next = rsv;
        u8 mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::vector<u8> table(8, 0xFF);
        std::size_t at = 0;
        for (u32 b : bad[s])
            if (b < rsv) {
                next = m.at(b) + 1;
                mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
                table[at++] = static_cast<u8>(b);
                table[at++] = static_cast<u8>(b >> 8);
            }
        if (page == 0) {
            p[12] = static_cast<u8>(next);
            p[13] = static_cast<u8>(next >> 8);
        } else if (page == 3) {
            std::copy(mask, mask + 4, p.begin());
        } else {
            std::copy(table.begin(), table.end(), p.begin());
        }
        for (u32 c = 0; c < 8; ++c) {
            const auto code = mtkmodel::ecc256_le(p.data() + 256 * c);
            std::copy(code.begin(), code.end(), p.begin() + 2048 + 8 + 16 * (c / 2) + 4 * (c % 2));
        }
        return p;
    };
    RunAndCheck(job, kBlocks, place, tables);
}

// Id 218 on a 1024-block device: the reserve is blocks 1002..1021, bad user blocks take good
// ones from 1021 down, and both last blocks carry the map page with the complemented SmartMedia
// code of its first 512 bytes at spare bytes 6 to 8.
TEST(MapPageWholeJobs, UstraniMapPage)
{
    const BadSets bad = {{{7, 300}, {7, 300, 1021}, {}, {1002, 1010}}};
    constexpr u32 kDevice = 1024;
    constexpr u32 rsv = 1002;
    Job job{218, bad, sim::TestDeviceShape{kDevice, 2, 2048, 128, 8, 20}};
    for (u32 b = rsv; b < kDevice - 2; ++b)
        job.unwritten.insert(b);
    const auto place = [&](std::size_t s) {
        std::map<u32, u32> m;
        u32 r = 0;
        for (u32 b : bad[s])
            if (b <= rsv)
                m[b] = NthGood(bad[s], kDevice - 3, -1, ++r);
        return m;
    };
    EXPECT_EQ(place(1).at(300), 1019u);
    const auto map_page = [&](std::size_t s, u32 logical, u32 page, const Page&) -> std::optional<Page> {
        if (page != 0 || logical < kDevice - 2)
            return std::nullopt;
        const std::map<u32, u32> m = place(s);
        Page p(2048 + 128, 0xFF);
        u32 lowest = kDevice - 2; // consumed: every block from 1021 down to the lowest replacement
        for (const auto& [from, to] : m)
            lowest = std::min(lowest, to);
        const u32 consumed = kDevice - 2 - lowest;
        std::vector<u8> head = {0x81, 0x7E, static_cast<u8>(consumed), static_cast<u8>(consumed >> 8)};
        for (u32 b : bad[s]) {
            const u32 to = m.count(b) ? m.at(b) : 0;
            for (const u32 v : {b, to}) {
                head.push_back(static_cast<u8>(v));
                head.push_back(static_cast<u8>(v >> 8));
            }
        }
        std::copy(head.begin(), head.end(), p.begin());
        const hamref::Parities par = hamref::of(std::span<const u8>(p.data(), 512), 9);
        p[2048 + 6] = static_cast<u8>(~par.lp);
        p[2048 + 7] = static_cast<u8>(~(par.lp >> 8));
        p[2048 + 8] = static_cast<u8>(~((par.lp >> 16) | (par.cp << 2)));
        return p;
    };
    RunAndCheck(job, kDevice, place, map_page);
}
