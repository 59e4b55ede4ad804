// One whole job for a scheme of each skip family on four simulated devices with different bad
// blocks per socket: Initialize, PowerUp, Erase, Program, Verify, a read of each socket and
// PowerDown. The device contents and the read-backs are compared with what the image, the bad
// blocks and the scheme's rules make of them, worked out in the test.
#include <gtest/gtest.h>

#include "schemes/skip/sns_reference.h"
#include "schemes/skip/skip_checks.h"
#include "schemes/skip/whole_job.h"
#include "support/JobPages.h"

using namespace jobtest;
using sim::FailRecord;
using vuvtest::Rig;
using vuvtest::skip_places;

namespace {
using BadBlocks = std::array<std::set<u32>, 4>;
using Devices = std::array<ExpectedDevice, 4>;
using Place = std::function<std::optional<u32>(u32 logical)>;
constexpr u8 kFill = 0xA5; // what a read leaves in the window where it reads nothing

// The four sockets' devices as they left the factory.
Devices fresh_devices(Rig& rig, const Geometry& g, const BadBlocks& factory_bad)
{
    const std::vector<u32> marks = sim::bad_block_mark_pages(rig.device().definition());
    return {ExpectedDevice(g, factory_bad[0], marks), ExpectedDevice(g, factory_bad[1], marks),
            ExpectedDevice(g, factory_bad[2], marks), ExpectedDevice(g, factory_bad[3], marks)};
}

// The erase of a job with a scheme: every block of every socket, except in a socket where the
// scan found it bad.
void erase_good_blocks(Devices& devices, const Geometry& g, const BadBlocks& bad)
{
    for (std::size_t s = 0; s < 4; ++s)
        for (u32 b = 0; b < g.blocks; ++b)
            if (!bad[s].count(b))
                devices[s].erase(b);
}

// The skip mapping: logical block k of socket s on the k-th good block of the socket.
Place skipped(const BadBlocks& bad, std::size_t s, const Geometry& g, u32 blocks)
{
    const std::vector<u32> places = skip_places(blocks, g.blocks, bad[s]);
    return [places](u32 k) -> std::optional<u32> { return places.at(k); };
}

// Each socket's device and read-back as expected, from place(s) of each socket.
void expect_job(Rig& rig, const Results& r, const Devices& devices, const Geometry& g, u32 read_blocks,
                const std::function<Place(std::size_t s)>& place)
{
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(devices[s].differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        if (!r.read[s])
            continue;
        EXPECT_EQ(r.read_result[s], 0u) << "socket index " << s;
        EXPECT_TRUE(*r.read[s] == expected_read(devices[s], g, read_blocks, place(s), kFill))
            << "read-back of socket index " << s;
    }
}

// Whether the scheme hands data for page p of logical block k.
using PageRule = std::function<bool(u32 k, u32 p)>;
bool every_page(u32, u32) { return true; }

// The image's blocks [0, blocks) written at the skip mapping's places of the first `sockets`
// sockets, the pages the rule lets through.
void program_skipped(Devices& devices, const Geometry& g, const BadBlocks& bad, const std::vector<u8>& image,
                     u32 blocks, std::size_t sockets = 4, const PageRule& written = every_page)
{
    for (std::size_t s = 0; s < sockets; ++s) {
        const Place place = skipped(bad, s, g, blocks);
        for (u32 k = 0; k < blocks; ++k)
            for (u32 p = 0; p < g.pages; ++p)
                if (written(k, p))
                    devices[s].program(*place(k), p, image.data() + g.page_offset(k, p));
    }
}

// expect_job for a job that reads each socket at the skip mapping's places.
void expect_skip_job(Rig& rig, const Results& r, const Devices& devices, const Geometry& g, const BadBlocks& bad,
                     u32 blocks)
{
    expect_job(rig, r, devices, g, blocks, [&](std::size_t s) { return skipped(bad, s, g, blocks); });
}

// PowerDown fails no socket (beyond `before`) when no bad-block mark changed during the job.
void expect_quiet_power_down(Rig& rig, const std::vector<FailRecord>& before = {})
{
    EXPECT_EQ(rig.host().failures(), before);
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
    EXPECT_EQ(rig.host().failures(), before);
}

// A page of 0xFF with `value` at byte `at`.
Page page_with(const Geometry& g, u32 at, u8 value)
{
    Page p(g.page_bytes, 0xFF);
    p.at(at) = value;
    return p;
}

// Puts a page into a socket's device before the job, and into its model.
void preload(Rig& rig, Devices& devices, int s, u32 block, u32 page, const Page& bytes)
{
    rig.nand(s).load_page(block, page, bytes);
    devices[static_cast<std::size_t>(s)].load(block, page, bytes);
}
} // namespace

// Zones of 1000 logical blocks per 1024 device blocks, 1001 in zone 0 (id 21): a bad block moves
// only the logical blocks of its own zone, in its own socket; the blocks at the end of zone 0
// take the zone's bad blocks, and zone 1 starts at device block 1024 whatever zone 0 holds.
TEST(SkipWholeJobs, ZoneSkip)
{
    const sim::TestDeviceShape shape{1040, 4, 64, 8, 8, 20};
    const Geometry g(shape);
    const BadBlocks bad = {{{}, {3, 998}, {1000, 1023, 1025}, {500, 1024}}};
    constexpr u32 kImageBlocks = 1012; // logical blocks 1001 to 1011 lie in zone 1
    vuvtest::RigConfig cfg = job_config(21, shape, bad);
    cfg.device = [](sim::TestDevice& d) { d.alg().image_blocks = kImageBlocks; };
    Rig rig(cfg);
    std::vector<u8> image = vuvtest::make_image(g, kImageBlocks, 21);

    const Results r = run_job(rig, g, image, kImageBlocks, true, kFill);
    const auto place = [&](std::size_t s) -> Place {
        return [&, s](u32 k) -> std::optional<u32> {
            if (k <= 1000)
                return nth_good(0, k, bad[s]);
            const u32 zone = (k - 1) / 1000;
            return nth_good(1024 * zone, k - (1000 * zone + 1), bad[s]);
        };
    };
    Devices devices = fresh_devices(rig, g, bad);
    for (std::size_t s = 0; s < 4; ++s)
        for (u32 k = 0; k < kImageBlocks; ++k)
            devices[s].program_block(*place(s)(k), image, k);
    // Logical block 1001, the first of zone 1, in each socket.
    EXPECT_EQ(std::vector<u32>({*place(0)(1001), *place(1)(1001), *place(2)(1001), *place(3)(1001)}),
              std::vector<u32>({1024, 1024, 1024, 1025}));
    expect_job(rig, r, devices, g, kImageBlocks, place);
    expect_quiet_power_down(rig);
}

// Id 54 with 25 bad blocks at the end of zone 0 (980 to 1004) in socket 1: the zone's last
// logical blocks are pushed onto zone 1, but a 30-block image never reaches them, and the socket
// holds the image as the others do.
TEST(SkipWholeJobs, Id54OverfullZoneTheImageNeverReaches)
{
    std::set<u32> zone_end;
    for (u32 b = 980; b <= 1004; ++b)
        zone_end.insert(b);
    for (const bool verify : {false, true}) {
        nandjob::JobInput input = testsupport::JobOf(54, 30, skiptest::Blocks(0, 30), {{{}, {}, {}, zone_end}});
        if (!verify)
            input.operations.pop_back();
        nandjob::Job job(std::move(input));
        testsupport::ExpectPassed(job.run());
        // Beside its marked bad blocks, the socket holds what a socket without bad blocks holds.
        auto held = job.programmer().nand(3).programmed();
        std::erase_if(held, [](const auto& row) { return row.first / testsupport::kJobPages >= 980; });
        EXPECT_TRUE(held == job.programmer().nand(0).programmed());
    }
}

// A plain skip equivalent on its own copy of the skip walk (id 23): a socket with as many bad
// blocks as allowed fills the device to its last block.
TEST(SkipWholeJobs, PlainSkipEquivalent)
{
    const sim::TestDeviceShape shape{16, 4, 256, 16, 8, 4};
    const Geometry g(shape);
    const BadBlocks bad = {{{2, 3}, {}, {15}, {1, 5, 9, 12}}};
    constexpr u32 kBlocks = 12; // 16 blocks less the 4 that may be bad
    Rig rig(job_config(23, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 23);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    Devices devices = fresh_devices(rig, g, bad);
    program_skipped(devices, g, bad, image, kBlocks);
    expect_skip_job(rig, r, devices, g, bad, kBlocks);
    EXPECT_EQ(rig.nand(3).page(15, 0), vuvtest::image_page(image, g, 11, 0));
    expect_quiet_power_down(rig);
}

// The MLC skip (id 98) on 128-page blocks: pages 2 to 5, 126 and 127 of logical block 0 get no
// data, so they stay erased in every socket and are not verified; a read returns them as the
// device holds them.
TEST(SkipWholeJobs, MlcSkip)
{
    const sim::TestDeviceShape shape{8, 128, 256, 16, 8, 2};
    const Geometry g(shape);
    const BadBlocks bad = {{{1}, {}, {2, 4}, {7}}};
    constexpr u32 kBlocks = 6;
    Rig rig(job_config(98, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 98);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    const std::set<u32> unwritten = {2, 3, 4, 5, 126, 127};
    Devices devices = fresh_devices(rig, g, bad);
    program_skipped(devices, g, bad, image, kBlocks, 4, [&](u32 k, u32 p) { return k != 0 || !unwritten.count(p); });
    expect_skip_job(rig, r, devices, g, bad, kBlocks);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(rig.nand(s).erased(0, 2)) << s;
        EXPECT_TRUE(rig.nand(s).erased(0, 127)) << s;
        EXPECT_FALSE(rig.nand(s).erased(0, 6)) << s;
    }
    expect_quiet_power_down(rig);
}

// Logical block 0 on device block 0 whatever its marks (id 254): a bad block 0 fails no socket
// at power-up and the erase covers only the blocks the scheme maps, but never a bad one (so block
// 0 keeps its mark and the rest of the device keeps what it held); the image never goes onto a
// block the scan found bad, so those sockets fail at the program of block 0, before anything is
// written to them, and the others take the image (the block after a bad block 0 left out).
TEST(SkipWholeJobs, Block0Rule)
{
    const sim::TestDeviceShape shape{16, 4, 256, 16, 8, 4};
    const Geometry g(shape);
    const BadBlocks bad = {{{0}, {}, {0, 5}, {7}}};
    constexpr u32 kBlocks = 12;
    Rig rig(job_config(254, shape, bad));
    Devices devices = fresh_devices(rig, g, bad);
    // Data beyond the mapped blocks of socket index 1 (blocks 0 to 11), which no erase may touch.
    preload(rig, devices, 1, 15, 1, page_with(g, 17, 0x3C));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 254);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    const auto place = [&](std::size_t s) -> Place {
        const std::vector<u32> places = skip_places(kBlocks, g.blocks, bad[s]);
        return [places](u32 k) -> std::optional<u32> { return k == 0 ? 0 : places.at(k); };
    };
    for (std::size_t s = 0; s < 4; ++s)
        for (u32 k = 0; k < kBlocks; ++k) {
            if (!bad[s].count(*place(s)(k)))
                devices[s].erase(*place(s)(k));
            if (!bad[s].count(0))
                devices[s].program_block(*place(s)(k), image, k);
        }
    EXPECT_EQ(*place(0)(1), 2u);
    expect_job(rig, r, devices, g, kBlocks, place);
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x5, 0, 0}}));
    EXPECT_EQ(rig.count_events("Image block 0 page 0 not programmed in socket 4: device block 0 is bad"), 1);
    EXPECT_EQ(rig.count_events("Image block 0 page 0 not programmed in socket 2: device block 0 is bad"), 1);
    // The failed sockets are out of use: the power-down rescans the others only.
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
    EXPECT_EQ(rig.host().failures().size(), 1u);
}

// The scheme's own marks (id 290, "bad block detection" 1): a block is bad where byte 1024 or
// 1025 of page 0 or 1 reads 0x00, or where the manufacturer's mark in the spare area says so;
// a factory-bad block is never erased.
TEST(SkipWholeJobs, OwnMarkDetection)
{
    const sim::TestDeviceShape shape{16, 4, 2048, 64, 8, 4};
    const Geometry g(shape);
    const BadBlocks factory = {{{}, {}, {4}, {}}};
    // Where the scheme's marks are put: socket index, block, page, byte.
    const std::vector<std::array<u32, 4>> marks = {{0, 3, 0, 1024}, {1, 5, 1, 1025}, {1, 9, 0, 1025}, {3, 12, 1, 1024}};
    const BadBlocks bad = {{{3}, {5, 9}, {4}, {12}}};
    constexpr u32 kBlocks = 12;
    sim::Settings settings;
    settings.set_number("bad block detection", 1);
    Rig rig(job_config(290, shape, factory, settings));
    Devices devices = fresh_devices(rig, g, factory);
    for (const auto& [s, block, page, byte] : marks)
        preload(rig, devices, static_cast<int>(s), block, page, page_with(g, byte, 0x00));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 290);
    // The image itself carries no such mark: the next scan would find its blocks bad.
    for (u32 k = 0; k < kBlocks; ++k)
        for (u32 p : {0u, 1u})
            for (u32 byte : {1024u, 1025u})
                if (image[static_cast<std::size_t>(g.page_offset(k, p) + byte)] == 0x00)
                    image[static_cast<std::size_t>(g.page_offset(k, p) + byte)] = 0x01;

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    erase_good_blocks(devices, g, bad);
    program_skipped(devices, g, bad, image, kBlocks);
    expect_skip_job(rig, r, devices, g, bad, kBlocks);
    expect_quiet_power_down(rig);
}

// Device blocks 0 to 9 must be good (id 88): a bad block among them fails its socket at the
// power-up, and that device is not touched again. At the first program every bad block of the
// other sockets gets the scheme's mark page in all its pages: 0x00 at spare bytes 5, 21, 37
// and 53.
TEST(SkipWholeJobs, ProtectedAreaWithMarking)
{
    const sim::TestDeviceShape shape{24, 4, 2048, 64, 8, 4};
    const Geometry g(shape);
    const BadBlocks bad = {{{10}, {12, 23}, {}, {4, 15}}};
    constexpr u32 kBlocks = 20;
    Rig rig(job_config(88, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 88);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    const std::vector<FailRecord> power_up = {{AlgorithmTypes::READ, 0x8, 4 * 4096 + 2048, 0}};
    EXPECT_EQ(rig.host().failures(), power_up);
    EXPECT_FALSE(r.read[3]);

    Devices devices = fresh_devices(rig, g, bad);
    Page mark(g.page_bytes, 0xFF);
    for (u32 spare_byte : {5u, 21u, 37u, 53u})
        mark.at(g.main_bytes + spare_byte) = 0x00;
    erase_good_blocks(devices, g, bad);
    devices[3] = fresh_devices(rig, g, bad)[3]; // failed before the erase
    for (std::size_t s = 0; s < 3; ++s)
        for (u32 b : bad[s])
            for (u32 p = 0; p < g.pages; ++p)
                devices[s].program(b, p, mark.data());
    program_skipped(devices, g, bad, image, kBlocks, 3);
    expect_skip_job(rig, r, devices, g, bad, kBlocks);
    expect_quiet_power_down(rig, power_up);
}

// The trailing pages of the last block the host selected (id 341) are neither written nor
// verified where their main area is blank, whatever their spare area holds; a blank page
// before the last block is written.
TEST(SkipWholeJobs, TrailingFreePagesLeftOut)
{
    const sim::TestDeviceShape shape{16, 4, 256, 16, 8, 4};
    const Geometry g(shape);
    const BadBlocks bad = {{{1}, {}, {4, 6}, {5}}};
    constexpr u32 kBlocks = 6;
    vuvtest::RigConfig cfg = job_config(341, shape, bad);
    cfg.device = [](sim::TestDevice& d) { d.alg().image_blocks = kBlocks; };
    Rig rig(cfg);
    // The host selects the image's blocks for erase and program.
    rig.host().select_all(false);
    for (u32 b = 0; b < kBlocks; ++b)
        for (int list : {0, 1})
            rig.host().SectorSelectSet(list, b, true);
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 341);
    const auto blank_main = [&](u32 k, u32 p) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(g.page_offset(k, p)), g.main_bytes, u8{0xFF});
    };
    blank_main(2, 3);
    blank_main(5, 2);
    blank_main(5, 3);
    // The host serves the image it hands out in windows to the module's own requests too: the
    // scheme finds the last block's free pages once, whoever asks first.
    rig.host().set_image(image);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    Devices devices = fresh_devices(rig, g, bad);
    program_skipped(devices, g, bad, image, kBlocks, 4, [](u32 k, u32 p) { return k != 5 || p < 2; });
    expect_skip_job(rig, r, devices, g, bad, kBlocks);
    EXPECT_TRUE(rig.nand(3).erased(6, 2));
    EXPECT_FALSE(rig.nand(3).erased(2, 3));
    expect_quiet_power_down(rig);
}

// Block for block like the identity scheme (id 273), but a block that is bad in a socket is
// neither erased, written, verified nor read there. Block 0 is mapped even where it is bad, and
// a socket with more bad blocks than its list holds gets the unlisted ones mapped like good
// blocks; the image never goes onto a block the scan found bad, so those sockets fail at the
// program of that block, before it is written.
TEST(SkipWholeJobs, IdentityLeavingBadBlocksUnwritten)
{
    const sim::TestDeviceShape shape{16, 4, 256, 16, 8, 4};
    const Geometry g(shape);
    const BadBlocks bad = {{{0, 9}, {}, {3, 9}, {2, 5, 7, 11, 13, 15}}};
    // The lists hold at most 5 blocks (one more than the 4 allowed), reported in block order.
    const BadBlocks listed = {{{0, 9}, {}, {3, 9}, {2, 5, 7, 11, 13}}};
    constexpr u32 kBlocks = 16;
    Rig rig(job_config(273, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 273);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    const std::vector<FailRecord> program = {{AlgorithmTypes::OP_PROGRAM, 0x1, 0 << 12, 0},
                                             {AlgorithmTypes::OP_PROGRAM, 0x8, 15 << 12, 0}};
    EXPECT_EQ(rig.host().failures(), program);
    EXPECT_FALSE(r.read[0]);
    EXPECT_FALSE(r.read[3]);

    Devices devices = fresh_devices(rig, g, bad);
    erase_good_blocks(devices, g, bad);
    // Each socket takes the image up to the first mapped block that is bad.
    for (std::size_t s = 0; s < 4; ++s)
        for (u32 k = 0; k < kBlocks; ++k) {
            if (k != 0 && listed[s].count(k))
                continue;
            if (bad[s].count(k))
                break;
            devices[s].program_block(k, image, k);
        }
    expect_job(rig, r, devices, g, kBlocks, [&](std::size_t s) -> Place {
        return [&, s](u32 k) -> std::optional<u32> {
            if (k != 0 && listed[s].count(k))
                return std::nullopt;
            return k;
        };
    });
    expect_quiet_power_down(rig, program);
}

// The read-back scheme (id 140) moving device blocks 3 to 12 to image blocks 0 to 9, with its
// own one-word mark (low byte of spare word 2). Programming keeps those places: a socket whose bad
// block would take image data fails at power-up, untouched; a bad block whose image block is blank
// is left out of its own socket only. A read leaves out a block that is bad in any socket; a
// block whose only byte at spare byte 0 is data other than 0x00 on a page that holds data is good
// (0x00 there, or any byte on an erased page, is the device maker's mark, which counts whatever
// the scheme reads).
TEST(SkipWholeJobs, ReadBack)
{
    const sim::TestDeviceShape shape{16, 4, 256, 16, 8, 4};
    const Geometry g(shape);
    constexpr u32 kFrom = 3;
    constexpr u32 kBlocks = 10;
    const BadBlocks factory = {{{5}, {}, {8, 14}, {}}};
    const BadBlocks bad = {{{5}, {}, {8, 14}, {9}}};
    sim::Settings settings;
    settings.set_number("BBM RB: Move Read Blocks", 1);
    settings.set_number("BBM RB: Read Chip Blocks From", kFrom);
    settings.set_number("BBM RB: Total Read Blocks", kBlocks);
    settings.set_number("BBM RB: BB Mark Style", 3);
    settings.set_number("BBM RB: BB Mark Location", 2);
    Rig rig(job_config(140, shape, factory, settings));
    Devices devices = fresh_devices(rig, g, factory);
    std::vector<u8> data_and_byte0 = page_with(g, g.main_bytes, 0x5A);
    data_and_byte0[0] = 0x12;
    preload(rig, devices, 1, 6, 0, data_and_byte0);
    preload(rig, devices, 3, 9, 1, page_with(g, g.main_bytes + 2, 0x00));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 140);
    // The image brings no mark of the scheme's kind on its own.
    for (u32 k = 0; k < kBlocks; ++k)
        for (u32 p = 0; p < g.pages; ++p)
            image[static_cast<std::size_t>(g.page_offset(k, p) + g.main_bytes + 2)] = 0xFF;
    // Image block 6 (device block 9, bad in the fourth socket) is blank.
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(g.page_offset(9 - kFrom, 0)),
                static_cast<std::size_t>(g.pages) * g.page_bytes, u8{0xFF});
    // The power-up looks at the image the job programs.
    rig.host().set_image(image);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    // The first and third sockets' bad blocks 5 and 8 would take image blocks 2 and 5.
    EXPECT_NE(rig.host().socket_state(0), SKT_STATE_ACTIVE);
    EXPECT_NE(rig.host().socket_state(2), SKT_STATE_ACTIVE);
    for (const std::size_t s : {std::size_t{1}, std::size_t{3}}) {
        for (u32 b = 0; b < g.blocks; ++b)
            if (!bad[s].count(b))
                devices[s].erase(b);
        for (u32 k = 0; k < kBlocks; ++k)
            if (!bad[s].count(kFrom + k))
                devices[s].program_block(kFrom + k, image, k);
    }
    const std::set<u32> bad_anywhere = {5, 8, 9};
    const Place place = [&](u32 k) -> std::optional<u32> {
        if (bad_anywhere.count(kFrom + k))
            return std::nullopt;
        return kFrom + k;
    };
    expect_job(rig, r, devices, g, kBlocks, [&](std::size_t) { return place; });
    EXPECT_EQ(rig.nand(1).page(6, 0), vuvtest::image_page(image, g, 6 - kFrom, 0));
    EXPECT_EQ(rig.nand(1).page(9, 0), vuvtest::image_page(image, g, 9 - kFrom, 0));
    EXPECT_EQ(rig.count_events("Bad block 5 cannot take its image data on Skt4"), 1);
    EXPECT_EQ(rig.count_events("Bad block 8 cannot take its image data on Skt2"), 1);
    const std::vector<FailRecord> power_up = rig.host().failures();
    ASSERT_EQ(power_up.size(), 2u);
    EXPECT_EQ(power_up[0].mask, 1u);
    EXPECT_EQ(power_up[1].mask, 4u);
    expect_quiet_power_down(rig, power_up);
}

// SNS partitions (id 269): a page inside a partition that is not blank is written with each
// 1024-byte unit's spare chunk recomputed (0xFF, the BCH parity in chunk bytes 9 to 29), at the
// place the skip mapping gives its block; a blank page and the pages outside the partitions are
// written as the image holds them.
TEST(SkipWholeJobs, SnsParity)
{
    const sim::TestDeviceShape shape{12, 4, 2048, 64, 8, 2};
    const Geometry g(shape);
    const BadBlocks bad = {{{1}, {}, {4, 7}, {11}}};
    constexpr u32 kBlocks = 10;
    constexpr u32 kW = 2048;    // main-area words per page
    constexpr u32 kB = kW * 4;  // main-area words per block
    // Block 1 pages 1 and 2; block 3 page 3 and block 4 page 0; block 6 page 0.
    Rig rig(job_config(269, shape, bad, snsref::Partitions({{kB + kW, kW}, {3 * kB + 3 * kW, kW}, {6 * kB, 100}})));
    const std::set<std::pair<u32, u32>> sns_pages = {{1, 1}, {1, 2}, {3, 3}, {4, 0}, {6, 0}};
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 269);
    const auto at = [&](u32 k, u32 p, u32 byte) {
        return image.begin() + static_cast<std::ptrdiff_t>(g.page_offset(k, p) + byte);
    };
    std::fill_n(at(1, 1, 0), 1024, u8{0x00});     // unit 0 of block 1 page 1: zeros
    std::fill_n(at(1, 2, 0), 1024, u8{0xFF});     // both units of block 1 page 2: 0xFF data,
    std::fill_n(at(1, 2, 1056), 1024, u8{0xFF});  // a spare chunk that is not
    std::fill_n(at(6, 0, 0), g.page_bytes, u8{0xFF}); // a blank page

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    // The pages as they are written: the image's, except the partition pages that are not blank.
    std::vector<u8> written = image;
    for (const auto& [k, p] : sns_pages) {
        const u8* src = image.data() + g.page_offset(k, p);
        if (std::all_of(src, src + g.page_bytes, [](u8 v) { return v == 0xFF; }))
            continue;
        const Page sns = snsref::ExpectedPage(src, g.page_bytes, 2);
        std::copy(sns.begin(), sns.end(), written.begin() + static_cast<std::ptrdiff_t>(g.page_offset(k, p)));
    }
    Devices devices = fresh_devices(rig, g, bad);
    program_skipped(devices, g, bad, written, kBlocks);
    expect_skip_job(rig, r, devices, g, bad, kBlocks);

    // The check values at the chunk offsets of the two pages of known data, in socket index 0,
    // where logical block 1 lies on device block 2.
    const auto parity = [&](u32 page, u32 unit) {
        const Page held = rig.nand(0).page(2, page);
        const auto chunk = held.begin() + 1056 * unit + 1024;
        EXPECT_EQ(Page(chunk, chunk + 9), Page(9, 0xFF));
        EXPECT_EQ(Page(chunk + 30, chunk + 32), Page(2, 0xFF));
        return Page(chunk + 9, chunk + 30);
    };
    EXPECT_EQ(parity(1, 0), snsref::FromHex(snsref::kParityOf00));
    EXPECT_EQ(parity(2, 0), snsref::FromHex(snsref::kParityOfFF));
    EXPECT_EQ(parity(2, 1), snsref::FromHex(snsref::kParityOfFF));
    expect_quiet_power_down(rig);
}
