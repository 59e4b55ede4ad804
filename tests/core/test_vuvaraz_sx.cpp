// VuvAraz program and verify with the image streamed from the host's mass storage through the
// Stratoflux engine, on four simulated devices: the devices it leaves against those of the state
// machine fed by the processor and against the image, how it tells a window it streams again,
// the blocks that only pass through the engine, the pseudo window, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"
#include "support/WithoutWalk.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
void stratoflux(RigConfig& c) { set_fpga(c.settings, 0xF112, 2); }

ImagePageInfo streamed(std::vector<u8>& image, const Geometry& g, u32 first, u32 count)
{
    ImagePageInfo w = window(image, g, first, count);
    w.img_source = ImagePageInfo::IMG_SOURCE_STRATOFLUX;
    return w;
}

// What the engine pre-loads at a seek, ahead of the position it tells the host.
constexpr u64 kFill = 16 * 512;

// The scripted scheme on devices of `shape`, on an FPGA with the engine.
RigConfig scripted(const sim::TestDeviceShape& shape)
{
    RigConfig cfg;
    cfg.shape = shape;
    cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    stratoflux(cfg);
    return cfg;
}
} // namespace

TEST(VuvArazSX, LeavesTheDevicesTheStateMachinePathLeaves)
{
    struct Case {
        const char* name;
        u32 scheme;
        sim::TestDeviceShape shape;
        std::array<std::set<u32>, 4> bad;
    };
    const Case cases[] = {
        {"identity, 8-bit", 0, {6, 16, 2048, 128, 8, 2}, {}},
        {"skip, 8-bit", 1, {6, 16, 2048, 128, 8, 2}, {{{3}, {}, {1, 4}, {5}}}},
        {"skip, 16-bit", 1, {6, 8, 1024, 32, 16, 2}, {{{2}, {5}, {}, {0x1}}}},
    };
    // The host leaves this block out of the program list: the blocks after it still get their
    // own data from the stream.
    constexpr u32 kUnselected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g(c.shape);
        const u32 logical = c.scheme == 0 ? c.shape.blocks : c.shape.blocks - c.shape.max_bad_blocks;
        std::vector<u8> image = make_image(g, logical, 70 + c.scheme);
        // Programming a page of 0xFF leaves it as it is: the devices hold this.
        std::vector<u8> expected = image;
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(g.block_bytes() * kUnselected), g.block_bytes(),
                    u8{0xFF});

        DeviceContents devices[2];
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(stream ? "streamed" : "state machine");
            RigConfig cfg;
            cfg.shape = c.shape;
            cfg.settings.set_number("Bad block handling type", c.scheme);
            cfg.settings.set_number("Check BB Marker In DataFile", c.shape.data_width == 8 ? 1 : 0);
            stratoflux(cfg);
            for (std::size_t s = 0; s < 4; ++s)
                cfg.hardware.sockets[s].factory_bad_blocks.assign(c.bad[s].begin(), c.bad[s].end());
            Rig rig(cfg);
            rig.host().set_image(image);
            power_up(rig);
            rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, kUnselected, false);

            // Windows of three blocks, all programmed before the first is verified, as the host
            // runs a job; the unselected block is in the middle of the first.
            std::vector<ImagePageInfo> windows;
            for (u32 first = 0; first < logical; first += 3) {
                const u32 n = std::min<u32>(3, logical - first);
                windows.push_back(stream ? streamed(image, g, first, n) : window(image, g, first, n));
            }
            for (ImagePageInfo& w : windows)
                EXPECT_EQ(rig.alg().Program(w), 0u);
            for (ImagePageInfo& w : windows)
                EXPECT_EQ(rig.alg().Verify(w), 0u);
            EXPECT_TRUE(rig.host().failures().empty());
            EXPECT_EQ(rig.prog().fpga().stratoflux().units_loaded() != 0, stream);

            devices[stream] = expect_laid_out(rig, g, expected, c.scheme, logical, c.bad);
            EXPECT_EQ(rig.alg().PowerDown(), 0u);
        }
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_TRUE(devices[0][s] == devices[1][s]) << "socket " << s;
    }
}

TEST(VuvArazSX, TheWindowJustHandledIsNotNewAndAStopEndsItsVerify)
{
    // Socket index 1: byte 100 of page 4 of block 1 reads back with bit 2 flipped; the host
    // answers a failure with stop. Page 5 of that block is a per-socket page.
    const sim::TestDeviceShape shape{4, 16, 2048, 128, 8, 2};
    const Geometry g(shape);
    const FailRecord failure{AlgorithmTypes::OP_VERIFY, 0x2, (1u << 12) | 4, 0};
    enum class Between { Nothing, OtherWindow, PowerCycle };
    struct Case {
        const char* name;
        Between between; // what the host did between the program and the verify
        u32 result;
    };
    const Case cases[] = {
        // The verify stops in the middle of block 1: the stop is its result.
        {"right after its program", Between::Nothing, 11},
        // Streamed anew: the failing socket is reported and the verify goes on.
        {"after another window", Between::OtherWindow, 0},
        {"after a new power-up", Between::PowerCycle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg;
        cfg.shape = shape;
        cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
        cfg.settings.set_number("sim.fail_policy", 1);
        stratoflux(cfg);
        cfg.hardware.sockets[1].faults.read_flips = {{1, 4, 100, 0x04}};
        cfg.script.per_socket_pages = [](u32 b, u32 p) { return b == 1 && p == 5; };
        cfg.script.fetch_per_socket = true;
        Rig rig(cfg);
        std::vector<u8> image = make_image(g, 4, 5);
        rig.host().set_image(image);
        power_up(rig);

        ImagePageInfo w = streamed(image, g, 0, 2);
        ImagePageInfo other = streamed(image, g, 2, 2);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        if (c.between == Between::OtherWindow) {
            EXPECT_EQ(rig.alg().Program(other), 0u);
        } else if (c.between == Between::PowerCycle) {
            EXPECT_EQ(rig.alg().PowerDown(), 0u);
            power_up(rig);
        }
        const u32 seeks = rig.host().stream().seeks();
        EXPECT_EQ(rig.alg().Verify(w), c.result);
        EXPECT_EQ(rig.host().failures(), std::vector<FailRecord>{failure});
        // Each call positions the stream at its window again.
        EXPECT_EQ(rig.host().stream().seeks(), seeks + 1);
        EXPECT_EQ(rig.host().stream().told(), rig.host().stream().position());
    }
}

TEST(VuvArazSX, BlocksPastTheSchemesCountStillPassThroughTheEngine)
{
    // The skip scheme places 4 of the 6 blocks of this window.
    const sim::TestDeviceShape shape{6, 16, 2048, 128, 8, 2};
    const Geometry g(shape);
    RigConfig cfg;
    cfg.shape = shape;
    cfg.settings.set_number("Bad block handling type", 1);
    stratoflux(cfg);
    cfg.hardware.sockets[2].factory_bad_blocks = {2};
    Rig rig(cfg);
    std::vector<u8> image = make_image(g, 6, 8);
    rig.host().set_image(image);
    power_up(rig);
    sim::ImageStream& stream = rig.host().stream();

    ImagePageInfo w = streamed(image, g, 0, 6);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_NE(rig.dbg().text().find("VuvAraz::Program_SX() blk 4 to 5 - Calc CRC\n"), std::string::npos);
    // The host learns where the stream stands after the whole window.
    EXPECT_EQ(stream.told(), 6 * g.block_bytes() - kFill);
    EXPECT_EQ(stream.position(), stream.told());
    for (int s = 0; s < 4; ++s) {
        const std::set<u32> bad = s == 2 ? std::set<u32>{2} : std::set<u32>{};
        EXPECT_EQ(compare_device(rig.nand(s), g, image, skip_places(4, 6, bad), 0, 4, bad, mark_pages(rig)), "")
            << "socket " << s;
    }

    // The same window again: only the blocks the scheme places pass through the engine.
    rig.dbg().clear();
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_EQ(rig.dbg().text().find("Calc CRC"), std::string::npos);
    EXPECT_EQ(stream.told(), 4 * g.block_bytes() - kFill);
    EXPECT_TRUE(rig.host().failures().empty());
}

TEST(VuvArazSX, PerSocketPagesThatTheSchemeFetchesGoInSoftwareCyclesBetweenTheEnginesPages)
{
    const sim::TestDeviceShape shape{4, 16, 2048, 128, 8, 2};
    const Geometry g(shape);
    RigConfig cfg = scripted(shape);
    cfg.script.per_socket_pages = [](u32 b, u32 p) { return b == 2 && p % 3 == 1; };
    // Pages 1 and 7 of block 2 are for sockets index 0 and 2 only.
    cfg.script.page_sockets = [](u32, u32 p) { return p == 1 || p == 7 ? 0x5u : 0xFu; };
    cfg.script.fetch_per_socket = true;
    Rig rig(cfg);
    std::vector<u8> image = make_image(g, 4, 12);
    rig.host().set_image(image);
    power_up(rig);

    const std::size_t live = rig.host().live_allocations();
    std::vector<u8> buffer = image; // the scheme fetches into the window's buffer
    ImagePageInfo w = streamed(buffer, g, 0, 4);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_TRUE(rig.host().failures().empty());
    for (int s = 0; s < 4; ++s) {
        std::vector<u8> expected = image;
        if (s == 1 || s == 3)
            for (u32 p : {1u, 7u})
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(g.page_offset(2, p)), g.page_bytes, u8{0xFF});
        EXPECT_EQ(compare_device(rig.nand(s), g, expected, identity_places(4), 0, 4, {}, {}), "") << "socket " << s;
    }
    EXPECT_EQ(rig.host().live_allocations(), live); // every pseudo window went back
}

// Gang pages without data (page 5 of block 1, pages 12 to 15 of block 2, the last one's) are
// not written, and pass through the engine: the pages after them get their own data from the
// stream, and the host learns where the stream stands after the whole window.
TEST(VuvArazSX, GangPagesWithoutDataAreNotWrittenAndTheStreamStaysInStep)
{
    const sim::TestDeviceShape shape{4, 16, 2048, 128, 8, 2};
    const Geometry g(shape);
    RigConfig cfg = scripted(shape);
    const auto unwritten = [](u32 b, u32 p) { return (b == 1 && p == 5) || (b == 2 && p >= 12); };
    cfg.script.unwritten_page = unwritten;
    Rig rig(cfg);
    std::vector<u8> image = make_image(g, 3, 21);
    rig.host().set_image(image);
    power_up(rig);

    ImagePageInfo w = streamed(image, g, 0, 3);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.host().stream().told(), 3 * g.block_bytes() - kFill);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_TRUE(rig.host().failures().empty());
    std::vector<u8> expected = image;
    for (u32 b = 0; b < 3; ++b)
        for (u32 p = 0; p < shape.pages; ++p)
            if (unwritten(b, p))
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(g.page_offset(b, p)), g.page_bytes,
                            u8{0xFF});
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(compare_device(rig.nand(s), g, expected, identity_places(3), 0, 3, {}, {}), "") << "socket " << s;
}

TEST(VuvArazSX, RefusesWhatItCannotStream)
{
    const sim::TestDeviceShape shape{4, 8, 2048, 128, 8, 2};
    const Geometry g(shape);
    struct Case {
        const char* name;
        std::function<void(Script&)> scheme;
        u64 image_bytes;        // what the host's stream holds
        u64 seek_to;            // the window's stream address, when not its image offset
        u32 code;
        u16 line;
        const char* file;
        const char* message;    // nullptr: none
        const char* debug_line; // written before the error
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::OP_PROGRAM; // through Program, else the path itself
        const char* named = nullptr; // the scheme's page: Initialize refuses it first, with this line
    };
    const u64 whole = 2 * g.block_bytes();
    const Case cases[] = {
        {"gang page from the scheme's own buffer",
         [](Script& s) { s.own_gang_page = [](u32 b, u32 p) { return b == 1 && p == 3; }; }, whole, 0, 553,
         vuvaraz::kLineSxPagePlace, "..\\vuvaraz", "buf_p != data_pp[0]", "This special BBM might can't run with SX\n",
         AlgorithmTypes::OP_PROGRAM, "image block 1 page 3 out from a buffer of its own"},
        {"per-socket page the scheme takes from the window",
         [](Script& s) { s.per_socket_pages = [](u32 b, u32 p) { return b == 1 && p == 2; }; }, whole, 0, 552,
         vuvaraz::kLineSxPseudoStart, "..\\vuvaraz", "SX not compatible with this BBM\n", "blk_idx = #1 page_idx = #2",
         AlgorithmTypes::OP_PROGRAM, "composes image block 1 page 2 for each socket from bytes of the host's window"},
        {"part of a page",
         [](Script& s) { s.page_words = [](u32 b, u32 p) { return b == 0 && p == 5 ? 2048u : 2176u; }; }, whole, 0,
         553, vuvaraz::kLineSxPartialPage, "..\\vuvaraz", "SX des not support  partial page yet\n", "",
         AlgorithmTypes::OP_PROGRAM, "programs image block 0 page 5 in part (2048 of its 2176 bus words)"},
        {"stream shorter than the window", [](Script&) {}, whole - g.block_bytes() / 2, 0, 553, 2615, "..\\NANDAPI",
         nullptr, ""},
        {"no stream", [](Script&) {}, 0, 0, 552, vuvaraz::kLineSxNotReady, "..\\vuvaraz", nullptr, ""},
        {"seek past the stream's end", [](Script&) {}, whole, whole + 512, vuvaraz::ERR_SX_SEEK, vuvaraz::kLineSxSeek,
         "..\\vuvaraz", nullptr, "VuvAraz::PV_SX: runnning Seek\n"},
        {"an operation other than program and verify", [](Script&) {}, whole, 0, 32, vuvaraz::kLineSxOperation,
         "..\\vuvaraz", nullptr, "", AlgorithmTypes::OP_ERASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg;
        cfg.shape = shape;
        cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
        stratoflux(cfg);
        c.scheme(cfg.script);
        std::vector<u8> image = make_image(g, 2, 3);
        const std::vector<u8> streamed_bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.image_bytes));
        if (c.named) {
            // The walk at Initialize meets the page first: the same error, before any device is
            // touched, after a line naming the image block and page.
            Rig rig(cfg);
            rig.host().set_image(streamed_bytes);
            const sim::HostError e = host_error([&] { rig.init(); });
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(rig.count_events(std::string("No device can take this job on the mass-storage engine (SX): ")), 1);
            EXPECT_EQ(rig.count_events(c.named), 1) << rig.host().event_log();
            for (int s = 0; s < 4; ++s)
                EXPECT_TRUE(rig.nand(s).trace().empty()) << "socket " << s;
        }
        // With the walk off, the program's own check stays the last guard.
        testsupport::WithoutWalk off;
        Rig rig(cfg);
        rig.host().set_image(streamed_bytes);
        power_up(rig);
        ImagePageInfo w = streamed(image, g, 0, 2);
        if (c.seek_to) {
            w.ms_addr_hi = static_cast<u32>(c.seek_to >> 32);
            w.ms_addr_lo = static_cast<u32>(c.seek_to);
        }
        const sim::HostError e = host_error(
            [&] { c.op == AlgorithmTypes::OP_PROGRAM ? rig.alg().Program(w) : rig.alg().PV_SX(w, c.op); });
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), c.file);
        EXPECT_EQ(e.has_message(), c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_NE(rig.dbg().text().find(c.debug_line), std::string::npos);
    }
}

// A per-socket page that one socket gets from a buffer of the scheme's own, and the others from
// their own place in the window: the engine cannot serve that socket, which fails at power-up
// with the guard's line, before anything is erased; the others take the page from the stream.
TEST(VuvArazSX, ASocketWhosePageTheSchemeComposesAloneFailsAtPowerUp)
{
    const sim::TestDeviceShape shape{4, 8, 2048, 128, 8, 2};
    const Geometry g(shape);
    RigConfig cfg = scripted(shape);
    cfg.script.per_socket_pages = [](u32 b, u32 p) { return b == 1 && p == 2; };
    cfg.script.own_socket_pages = [](u32 b, u32 p) { return b == 1 && p == 2 ? 0x2u : 0u; };
    Rig rig(cfg);
    std::vector<u8> image = make_image(g, 2, 9);
    rig.host().set_image(image);
    rig.init();
    EXPECT_EQ(rig.alg().PowerUp(), 0u);
    ASSERT_EQ(rig.host().failures().size(), 1u);
    EXPECT_EQ(rig.host().failures()[0].mask, 0x2u);
    EXPECT_EQ(rig.count_events("Image block 1 page 2 not programmed in socket 3: the scheme composes it for this "
                               "socket from bytes of the host's window, which the mass-storage engine (SX) does not "
                               "fill"),
              1)
        << rig.host().event_log();
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(rig.nand(s).programmed().empty());
    rig.host().clear_records();

    ImagePageInfo w = streamed(image, g, 0, 2);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_TRUE(rig.host().failures().empty());
    for (int s : {0, 2, 3})
        EXPECT_EQ(compare_device(rig.nand(s), g, image, identity_places(2), 0, 2, {}, {}), "") << "socket " << s;
    EXPECT_TRUE(rig.nand(1).programmed().empty());
}

TEST(VuvArazSX, PseudoWindowHoldsOnePageOfMarkersAndChecksTheSchemeFetchedIt)
{
    RigConfig cfg;
    stratoflux(cfg);
    Rig rig(cfg);
    rig.init();
    const u32 page_bytes = 2176;

    // Block 0x20000, page 0 of 64: image offset 2176 x 0x800000 = 17 x 2^30, past 32 bits.
    ImagePageInfo info{};
    EXPECT_EQ(rig.alg().CreatePseudoImagePageInfo(info, 0x20000, 0), 1);
    ASSERT_NE(info.beg_data_p, nullptr);
    EXPECT_EQ(info.buf_last - info.beg_data_p + 1, page_bytes);
    EXPECT_TRUE(std::all_of(info.beg_data_p, info.buf_last + 1, [](u8 v) { return v == 0xDE; }));
    EXPECT_EQ(info.img_offset_hi, 4u);
    EXPECT_EQ(info.img_offset_lo, 0x40000000u);
    EXPECT_EQ(info.ms_addr_hi, 4u);
    EXPECT_EQ(info.ms_addr_lo, 0x40000000u);
    EXPECT_EQ(info.start_sector, 0x20000u);
    EXPECT_EQ(info.num_sectors, 1u);
    EXPECT_EQ(info.img_source, 1u);
    EXPECT_EQ(info.host_word, 0u);
    EXPECT_EQ((std::array<u32, 5>{info.host_field1, info.host_field2, info.host_field3, info.host_field4,
                                  info.host_field5}),
              (std::array<u32, 5>{0, 1, 1, 1, 0}));
    EXPECT_NE(rig.dbg().text().find("blk_idx = #131072 page_idx = #0 i = 0x40000000\n"), std::string::npos);
    // Left untouched: refused, and the buffer returned all the same.
    EXPECT_EQ(host_error([&] { rig.alg().DestroyPseudoImagePageInfo(info); }).line(), vuvaraz::kLineSxPseudoStart);
    EXPECT_EQ(info.beg_data_p, nullptr);

    struct Case {
        const char* name;
        u32 start_kept, end_kept; // marker bytes the scheme left at the start and at the end
        u16 line;                 // 0: accepted
    };
    const Case cases[] = {
        {"written whole", 0, 0, 0},
        {"seven markers left at each end", 7, 7, 0},
        {"eight left at the start", 8, 0, vuvaraz::kLineSxPseudoStart},
        {"eight left at the end", 0, 8, vuvaraz::kLineSxPseudoEnd},
    };
    const std::size_t live = rig.host().live_allocations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.alg().CreatePseudoImagePageInfo(info, 3, 5);
        std::fill(info.beg_data_p + c.start_kept, info.buf_last + 1 - c.end_kept, u8{0x5A});
        if (c.line == 0) {
            rig.alg().DestroyPseudoImagePageInfo(info);
        } else {
            const sim::HostError e = host_error([&] { rig.alg().DestroyPseudoImagePageInfo(info); });
            EXPECT_EQ(e.code(), 552u);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.message(), "SX not compatible with this BBM\n");
        }
        EXPECT_EQ(info.beg_data_p, nullptr);
        EXPECT_EQ(rig.host().live_allocations(), live);
    }
}
