// A whole job through the host's entries on four simulated devices of this build's page
// geometry: power-up, erase, blank check, program, verify, read and power-down, with the
// identity scheme and the skip scheme.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"
#include "sim/AddressMap.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kPages{8, 64, 2048, 128, 8, 2};
const Geometry kGeo(kPages);
const std::array<std::set<u32>, 4> kBad = {{{3}, {}, {1, 6}, {7}}};
} // namespace

TEST(VuvArazEntries, WholeJobWithEachScheme)
{
    struct Case {
        u32 scheme;
        u32 logical;         // the scheme's block count
        u8 power_down_fails; // sockets whose marks the job changed
    };
    // The identity scheme lays the image onto the bad blocks too: a socket with one under the
    // image fails there, at program, before the page is written, and the others go on. Its erase
    // took the marks of every socket's bad blocks, but only sockets still in use are rescanned.
    for (const Case c : {Case{0, 8, 0}, Case{1, 6, 0}}) {
        SCOPED_TRACE(c.scheme);
        RigConfig cfg;
        cfg.shape = kPages;
        cfg.settings.set_number("Bad block handling type", c.scheme);
        for (std::size_t s = 0; s < 4; ++s)
            cfg.hardware.sockets[s].factory_bad_blocks.assign(kBad[s].begin(), kBad[s].end());
        Rig rig(cfg);
        VuvAraz& alg = rig.alg();
        rig.init();
        ASSERT_EQ(alg.PowerUp(), 0u);
        EXPECT_EQ(alg.Erase(), 0u);
        EXPECT_EQ(alg.BlankCheck(), 0u);

        std::vector<u8> image = make_image(kGeo, c.logical, 40 + c.scheme);
        ImagePageInfo w = window(image, kGeo, 0, c.logical);
        EXPECT_EQ(alg.Program(w), 0u);
        // Sockets index 2, 0 and 3 fail at their bad blocks 1, 3 and 7, in that order.
        const std::vector<FailRecord> program_fails =
            c.scheme == 0 ? std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x4, 1u << 12, 0},
                                                    {AlgorithmTypes::OP_PROGRAM, 0x1, 3u << 12, 0},
                                                    {AlgorithmTypes::OP_PROGRAM, 0x8, 7u << 12, 0}}
                          : std::vector<FailRecord>{};
        EXPECT_EQ(rig.host().failures(), program_fails);
        EXPECT_EQ(alg.Verify(w), 0u);
        std::vector<u8> read(image.size(), 0x00);
        ImagePageInfo r = window(read, kGeo, 0, c.logical);
        EXPECT_EQ(alg.Read(r), 0u);
        EXPECT_EQ(read, image);
        EXPECT_EQ(rig.host().failures(), program_fails);

        for (int s = 0; s < 4; ++s) {
            const auto& bad = kBad[static_cast<std::size_t>(s)];
            const std::vector<u32> places =
                c.scheme == 0 ? identity_places(c.logical) : skip_places(c.logical, kGeo.blocks, bad);
            // The identity scheme's erase took the factory marks with it; a failed socket holds
            // the image up to its first bad block.
            const std::set<u32> marked = c.scheme == 0 ? std::set<u32>{} : bad;
            const u32 held = c.scheme == 0 && !bad.empty() ? *bad.begin() : c.logical;
            EXPECT_EQ(compare_device(rig.nand(s), kGeo, image, places, 0, held, marked,
                                     sim::bad_block_mark_pages(rig.device().definition())),
                      "")
                << "socket " << s;
        }
        EXPECT_EQ(alg.PowerDown(), 0u);
        std::vector<FailRecord> expected = program_fails;
        if (c.power_down_fails)
            expected.push_back({AlgorithmTypes::READ, c.power_down_fails, 0, 0});
        EXPECT_EQ(rig.host().failures(), expected);
        const sim::HostError e = host_error([&] { alg.Verify(w); });
        EXPECT_EQ(e.line(), vuvaraz::kLineNotPoweredUp);
    }
}

TEST(VuvArazEntries, ResetFailureBeforeProgramKeepsTheFirstProgramWorkPending)
{
    RigConfig cfg;
    cfg.shape = {16, 8, 256, 16, 8, 4};
    cfg.settings.set_number("Bad block handling type", 0);
    cfg.settings.set_number("sim.fail_policy", 1);
    Rig rig(cfg);
    rig.init();
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    const Geometry g(cfg.shape);
    std::vector<u8> image = make_image(g, 16, 2);
    ImagePageInfo w = window(image, g, 0, 1);
    // A device that stays busy: the reset's busy wait is answered with stop.
    rig.alg().m_busy_timeout = 1;
    rig.nand(2).set_stuck_busy(true);
    EXPECT_EQ(rig.alg().Program(w), 6u);
    EXPECT_EQ(rig.alg().m_FirstOpFlags & 1, 1);
    EXPECT_TRUE(rig.nand(0).erased(0, 0));
}

TEST(VuvArazEntries, OnAStratofluxFpgaTheEngineStreamsTheWindowsTheHostStreams)
{
    struct Case {
        const char* name;
        u32 img_source;
        bool disabled; // "Disable Stratoflux"
        bool streamed; // the engine loads the image from the host's stream
    };
    const Case cases[] = {
        {"streamed window", ImagePageInfo::IMG_SOURCE_STRATOFLUX, false, true},
        {"window in hand", 0, false, false},
        {"engine disabled by the job", ImagePageInfo::IMG_SOURCE_STRATOFLUX, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg;
        cfg.shape = {8, 16, 2048, 128, 8, 2};
        cfg.settings.set_number("Bad block handling type", 0);
        if (c.disabled)
            cfg.settings.set_number("Disable Stratoflux", 1);
        set_fpga(cfg.settings, 0xF112, 2);
        Rig rig(cfg);
        const Geometry g(cfg.shape);
        std::vector<u8> image = make_image(g, 2, 4);
        rig.host().set_image(image);
        rig.init();
        EXPECT_EQ(rig.count_events("Disable SX as special feature disabled it\n"), c.disabled ? 1 : 0);
        ASSERT_EQ(rig.alg().PowerUp(), 0u);
        ImagePageInfo w = window(image, g, 0, 2);
        w.img_source = c.img_source;

        EXPECT_EQ(rig.alg().Program(w), 0u);
        EXPECT_EQ(rig.alg().Verify(w), 0u);
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(rig.prog().fpga().stratoflux().units_loaded() != 0, c.streamed);
        EXPECT_GT(rig.prog().fpga().engine_cycles(0), 0u);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(compare_device(rig.nand(s), g, image, identity_places(2), 0, 2, {}, {}), "") << "socket " << s;

        // Power-down resets the engine last: address wrap off, 16 pages per load, the data lines
        // back from the state machine.
        EXPECT_EQ(rig.alg().PowerDown(), 0u);
        EXPECT_EQ(rig.host().calls().back(), "VihSet(0,1)");
        EXPECT_EQ(hw::Reg32(sim::addr::SX_CTRL).read() & 0xFFFF0000u, 15u << 24);
        EXPECT_EQ(rig.prog().fpga().reg(sim::addr::SM_DATA_SWITCH), 0u);
    }
}
