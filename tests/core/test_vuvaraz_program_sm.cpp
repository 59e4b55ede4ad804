// VuvAraz program path through the FPGA's page state machine on four simulated devices: the
// devices it leaves against those of the software path and against the image, its device time,
// and the failures it reports per socket (a failed page, a page that reads back differently
// under "Verify After Programming", a per-socket page between the machine's pages).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
void accelerated(RigConfig& c) { set_fpga(c.settings, 0xF110, 6); }

// Compare value of a program status check: ready and not write-protected.
constexpr u16 kStatusExpected = 0xC0;
} // namespace

TEST(VuvArazProgramSM, LeavesTheDevicesTheSoftwarePathLeavesInLessDeviceTime)
{
    enum class Fpga { Standard, ForcedSoftware, Machine };
    struct Case {
        const char* name;
        u32 scheme;
        sim::TestDeviceShape shape;
        Fpga software; // where the software path runs
    };
    const Case cases[] = {
        {"identity, 8-bit", 0, {6, 16, 2048, 128, 8, 2}, Fpga::Standard},
        // An FPGA with the state machine takes the software path when the device asks for it.
        {"skip, 8-bit", 1, {6, 16, 2048, 128, 8, 2}, Fpga::ForcedSoftware},
        {"skip, 16-bit", 1, {6, 8, 1024, 32, 16, 2}, Fpga::Standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The identity scheme would program over a bad block's mark, which then fails verify.
        std::array<std::set<u32>, 4> bad{};
        if (c.scheme == 1)
            bad = {{{3}, {}, {1, 4}, {5}}};
        const Geometry g(c.shape);
        const u32 logical = c.scheme == 0 ? c.shape.blocks : c.shape.blocks - c.shape.max_bad_blocks;
        std::vector<u8> image = make_image(g, logical, 60 + c.scheme);
        DeviceContents devices[2];
        u64 time[2][4] = {};
        for (const Fpga fpga : {c.software, Fpga::Machine}) {
            const bool machine = fpga == Fpga::Machine;
            SCOPED_TRACE(machine ? "state machine" : "software");
            RigConfig cfg;
            cfg.shape = c.shape;
            cfg.settings.set_number("Bad block handling type", c.scheme);
            // The image's spare areas carry no 16-bit marks.
            cfg.settings.set_number("Check BB Marker In DataFile", c.shape.data_width == 8 ? 1 : 0);
            if (fpga != Fpga::Standard)
                accelerated(cfg);
            if (fpga == Fpga::ForcedSoftware)
                cfg.device = [](sim::TestDevice& d) { d.parms().reserved4 |= devopt::R4_FORCE_STD; };
            for (std::size_t s = 0; s < 4; ++s)
                cfg.hardware.sockets[s].factory_bad_blocks.assign(bad[s].begin(), bad[s].end());
            Rig rig(cfg);
            power_up(rig);

            ImagePageInfo w = window(image, g, 0, logical);
            u64 before[4];
            for (int s = 0; s < 4; ++s)
                before[s] = rig.prog().device_time_ns(s);
            EXPECT_EQ(rig.alg().Program(w), 0u);
            for (int s = 0; s < 4; ++s)
                time[machine][s] = rig.prog().device_time_ns(s) - before[s];
            EXPECT_EQ(rig.alg().Verify(w), 0u);
            EXPECT_TRUE(rig.host().failures().empty());
            EXPECT_EQ(rig.prog().fpga().engine_cycles(0) != 0, machine);

            devices[machine] = expect_laid_out(rig, g, image, c.scheme, logical, bad);
            EXPECT_EQ(rig.alg().PowerDown(), 0u);
        }
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(devices[0][static_cast<std::size_t>(s)] == devices[1][static_cast<std::size_t>(s)])
                << "socket " << s;
            EXPECT_LT(time[1][s], time[0][s]) << "socket " << s;
        }
    }
}

TEST(VuvArazProgramSM, EachFailingPageIsReportedForItsOwnSocket)
{
    const sim::TestDeviceShape shape{8, 8, 256, 16, 8, 2};
    const Geometry g(shape);
    RigConfig cfg;
    cfg.shape = shape;
    accelerated(cfg);
    cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    cfg.settings.set_number("Verify After Programming", 1);
    cfg.settings.set_number("sim.operation", vuvaraz::CUROP_PROGRAM_VERIFY);
    // Socket index 1: page 2 of block 1 reads back with bit 2 of one byte flipped (a bit that a
    // program status does not look at). Socket index 3: page 5 of block 2 fails to program.
    cfg.hardware.sockets[1].faults.read_flips = {{1, 2, 100, 0x04}};
    cfg.hardware.sockets[3].faults.program_fail = {{2, 5}};
    // Socket index 0: page 5 of block 3 fails; the odd pages of block 3 come per socket, so
    // that page is programmed in software cycles between the machine's pages.
    cfg.hardware.sockets[0].faults.program_fail = {{3, 5}};
    cfg.script.per_socket_pages = [](u32 b, u32 p) { return b == 3 && p % 2 == 1; };
    Rig rig(cfg);
    power_up(rig);

    std::vector<u8> image = make_image(g, 4, 9);
    ImagePageInfo w = window(image, g, 0, 4);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    const std::vector<FailRecord> expected = {
        {AlgorithmTypes::OP_PROGRAM, 0x2, (1u << 12) | 2, kStatusExpected},
        {AlgorithmTypes::OP_PROGRAM, 0x8, (2u << 12) | 5, kStatusExpected},
        {AlgorithmTypes::OP_PROGRAM, 0x1, (3u << 12) | 5, kStatusExpected},
    };
    EXPECT_EQ(rig.host().failures(), expected);
    EXPECT_EQ(compare_device(rig.nand(2), g, image, identity_places(4), 0, 4, {}, mark_pages(rig)), "");

    // The program compared every page: the host's verify of the same job sends nothing more.
    const u64 cycles = rig.prog().fpga().engine_cycles(2);
    rig.trace(true);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_EQ(rig.prog().fpga().engine_cycles(2), cycles);
    const std::vector<u16> sent = commands(rig.nand(2));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), vuvaraz::CMD_READ_CONFIRM), 0); // no page was read
    EXPECT_EQ(rig.host().failures(), expected);

    // A verify of its own compares the gang pages in the machine and the per-socket pages of
    // block 3 in software cycles between them.
    rig.host().set_operation(3);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_GT(rig.prog().fpga().engine_cycles(2), cycles);
    EXPECT_EQ(rig.host().failures(), expected);
}

// A per-socket page between the machine's pages whose busy wait ends with the host saying stop:
// the program fails (6) with the busy socket reported, and no socket gets that page or any later.
TEST(VuvArazProgramSM, AStopBeforeAPerSocketPageFailsTheProgram)
{
    const sim::TestDeviceShape shape{4, 16, 2048, 128, 8, 2}; // whole 512-byte units per block
    const Geometry g(shape);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "mass storage" : "state machine");
        RigConfig cfg;
        cfg.shape = shape;
        cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
        cfg.settings.set_number("sim.fail_policy", 1);
        set_fpga(cfg.settings, stream ? 0xF112 : 0xF110, stream ? 2 : 6);
        cfg.script.per_socket_pages = [](u32 b, u32 p) { return b == 1 && p == 3; };
        cfg.script.fetch_per_socket = stream;
        Rig rig(cfg);
        std::vector<u8> image = make_image(g, 4, 31);
        rig.host().set_image(image);
        power_up(rig);
        // Socket index 1 turns busy as the per-socket page comes up, and stays so.
        script().page_sockets = [&rig](u32, u32) {
            rig.nand(1).set_stuck_busy(true);
            return 0xFu;
        };
        std::vector<u8> buffer = image;
        ImagePageInfo w = window(buffer, g, 0, 4);
        if (stream)
            w.img_source = ImagePageInfo::IMG_SOURCE_STRATOFLUX;
        EXPECT_EQ(rig.alg().Program(w), 6u);
        ASSERT_FALSE(rig.host().failures().empty());
        EXPECT_EQ(rig.host().failures()[0], (FailRecord{AlgorithmTypes::READ, 0x2, (1u << 12) | 3, 0}));
        for (int s : {0, 2, 3}) {
            EXPECT_EQ(rig.nand(s).page(1, 2), image_page(image, g, 1, 2)) << s;
            EXPECT_TRUE(rig.nand(s).erased(1, 3)) << s;
            EXPECT_TRUE(rig.nand(s).erased(1, 4)) << s;
        }
    }
}

// "Verify After Programming" weighs what the interleaved verify reads back against the verify's
// budgets: 3 bit errors under a page budget of 4 pass, 5 fail the socket.
TEST(VuvArazProgramSM, TheInterleavedVerifyKeepsThePageBudget)
{
    const sim::TestDeviceShape shape{8, 8, 256, 16, 8, 2};
    const Geometry g(shape);
    RigConfig cfg;
    cfg.shape = shape;
    accelerated(cfg);
    cfg.settings.set_number("Bad block handling type", 0);
    cfg.settings.set_number("Verify After Programming", 1);
    cfg.settings.set_number("Error bits allowed in one page", 4);
    cfg.settings.set_number("sim.operation", vuvaraz::CUROP_PROGRAM_VERIFY);
    cfg.hardware.sockets[1].faults.read_flips = {{1, 2, 100, 0x07}};
    cfg.hardware.sockets[3].faults.read_flips = {{2, 5, 40, 0x1F}};
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(g, 4, 33);
    ImagePageInfo w = window(image, g, 0, 4);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.host().failures(),
              (std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x8, (2u << 12) | 5, kStatusExpected}}));
    EXPECT_EQ(rig.count_events("Verify blk 2 page 5 - fail Skt1 (5 bit-errors) - PageErrorBitsAllowed 4\n"), 1);
    EXPECT_EQ(rig.count_events("Skt3"), 0);
    // Socket index 1 stayed within the budget and got every page, as the others did.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(compare_device(rig.nand(s), g, image, identity_places(4), 0, 4, {}, mark_pages(rig)), "") << s;
}
