// The first program after a power-up: new bad blocks marked, initially bad blocks filled with
// zeros or given the mark page of scheme 88, and the scheme's blocks programmed and verified
// before the main pass.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kSmall{16, 8, 256, 16, 8, 4};
const Geometry kGeo(kSmall);

RigConfig config(u32 scheme, const std::array<std::set<u32>, 4>& bad, const sim::TestDeviceShape& shape = kSmall)
{
    RigConfig c;
    c.shape = shape;
    c.settings.set_number("Bad block handling type", scheme);
    for (std::size_t s = 0; s < 4; ++s)
        c.hardware.sockets[s].factory_bad_blocks.assign(bad[s].begin(), bad[s].end());
    return c;
}

u32 program(Rig& rig, std::vector<u8>& image, const Geometry& g, u32 first, u32 count)
{
    ImagePageInfo w = window(image, g, first, count);
    return rig.alg().Program(w);
}

std::vector<u8> bytes(u32 n, u8 value) { return std::vector<u8>(n, value); }
} // namespace

TEST(VuvArazMarking, ZeroFillOfInitiallyBadBlocks)
{
    struct Case {
        const char* name;
        bool by_setting;  // "Fill bad block with zero" = 1, else the scheme asks for it
        bool erase_first; // the scheme wants the bad blocks erased before: no socket's block is
                          // erased, so a bad block keeps its mark and a good one its data
    };
    const Case cases[] = {{"setting", true, false}, {"scheme", false, false}, {"scheme, erased first", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = config(ScriptedScheme::kId, {{{9}, {}, {9, 12}, {}}});
        if (c.by_setting)
            cfg.settings.set_number("Fill bad block with zero", 1);
        cfg.script.fill_with_zeros = c.by_setting ? 0 : 1;
        cfg.script.erase_before_fill = c.erase_first ? 1 : 0;
        Rig rig(cfg);
        power_up(rig);
        std::vector<u8> data(kGeo.page_bytes, 0x5A);
        for (int s = 0; s < 4; ++s)
            rig.nand(s).load_page(9, 4, data);
        std::vector<u8> image = make_image(kGeo, 16, 4);
        EXPECT_EQ(program(rig, image, kGeo, 0, 1), 0u);
        for (int s = 0; s < 4; ++s) {
            const bool bad9 = s == 0 || s == 2;
            for (u32 p : {0u, 1u})
                EXPECT_EQ(rig.nand(s).page(9, p), bad9 ? bytes(kGeo.page_bytes, 0) : bytes(kGeo.page_bytes, 0xFF))
                    << s << " " << p;
            EXPECT_FALSE(rig.nand(s).erased(9, 4)) << s;
        }
        EXPECT_EQ(rig.nand(2).page(12, 0), bytes(kGeo.page_bytes, 0));
        EXPECT_TRUE(rig.nand(1).erased(12, 0));
        // Once per power-up: a second program (of the next block) neither erases nor fills the
        // block again.
        std::vector<u8> again(kGeo.page_bytes, 0x81);
        rig.nand(0).load_page(9, 0, again);
        rig.nand(0).load_page(9, 4, again);
        EXPECT_EQ(program(rig, image, kGeo, 1, 1), 0u);
        EXPECT_EQ(rig.nand(0).page(9, 0), again);
        EXPECT_EQ(rig.nand(0).page(9, 4), again);
    }
}

TEST(VuvArazMarking, Scheme88MarksBadBlocksAtTheFirstProgramOnly)
{
    // Scheme 88 serves pages of 2048 main and 64 spare bytes and wants blocks 0 to 9 good.
    const sim::TestDeviceShape shape{16, 8, 2048, 64, 8, 4};
    const Geometry g(shape);
    const std::array<std::set<u32>, 4> bad = {{{}, {12}, {}, {11, 14}}};
    Rig rig(config(88, bad, shape));
    power_up(rig);
    const std::vector<u32> marks = sim::bad_block_mark_pages(rig.device().definition());
    std::vector<u8> image = make_image(g, 16, 8);
    std::array<u64, 4> before{};
    for (int s = 0; s < 4; ++s)
        before[static_cast<std::size_t>(s)] = rig.nand(s).usage().programs;

    EXPECT_EQ(program(rig, image, g, 0, 2), 0u);
    std::vector<u8> mark(g.page_bytes, 0xFF);
    for (u32 offset : {2053u, 2069u, 2085u, 2101u})
        mark[offset] = 0x00;
    for (int s = 0; s < 4; ++s) {
        const auto& blocks = bad[static_cast<std::size_t>(s)];
        for (u32 b : blocks)
            for (u32 p = 0; p < g.pages; ++p) {
                std::vector<u8> expected = mark;
                if (std::find(marks.begin(), marks.end(), p) != marks.end())
                    std::fill(expected.begin() + g.main_bytes, expected.end(), u8{0}); // the factory mark stays
                EXPECT_EQ(rig.nand(s).page(b, p), expected) << s << " " << b << " " << p;
            }
        // Two image blocks, and every page of each bad block.
        EXPECT_EQ(rig.nand(s).usage().programs - before[static_cast<std::size_t>(s)],
                  2u * g.pages + blocks.size() * g.pages);
        before[static_cast<std::size_t>(s)] = rig.nand(s).usage().programs;
    }
    EXPECT_EQ(program(rig, image, g, 2, 2), 0u);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.nand(s).usage().programs - before[static_cast<std::size_t>(s)], 2u * g.pages);
}

TEST(VuvArazMarking, MarkPageNeedsALargePageDevice)
{
    Rig rig(config(0, {}));
    power_up(rig);
    const sim::HostError e = host_error([&] { rig.alg().MarkBadBlock(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "MarkBadBlock() can only run with large page device!");
}

TEST(VuvArazMarking, NewBadBlocksAreMarkedUnlessTheScanFoundThem)
{
    RigConfig cfg = config(ScriptedScheme::kId, {{{}, {}, {6}, {}}});
    cfg.script.mark_bad_result = 0;
    cfg.script.new_bad = {{{4, 6}, {}, {6}, {}}};
    cfg.script.new_bad_pages = 2;
    cfg.script.new_bad_page = {0x00, 0x11, 0x22};
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 6);
    EXPECT_EQ(program(rig, image, kGeo, 0, 1), 0u);
    std::vector<u8> marked(kGeo.page_bytes, 0xFF);
    marked[0] = 0x00;
    marked[1] = 0x11;
    marked[2] = 0x22;
    for (u32 b : {4u, 6u}) {
        EXPECT_EQ(rig.nand(0).page(b, 0), marked);
        EXPECT_EQ(rig.nand(0).page(b, 1), marked);
        EXPECT_TRUE(rig.nand(0).erased(b, 2));
        EXPECT_TRUE(rig.nand(1).erased(b, 0));
    }
    // Block 6 of socket index 2 carries its factory mark and nothing else.
    std::vector<u8> factory(kGeo.page_bytes, 0xFF);
    std::fill(factory.begin() + kGeo.main_bytes, factory.end(), u8{0});
    EXPECT_EQ(rig.nand(2).page(6, 0), factory);
}

namespace {
// Pre-programming of blocks 3 and 15 over an image of 15 blocks: block 15 lies beyond it.
RigConfig pre_program_config()
{
    RigConfig cfg = config(ScriptedScheme::kId, {});
    cfg.script.pre_prog_blocks = 2;
    cfg.script.pre_prog = {3, 15};
    return cfg;
}
} // namespace

TEST(VuvArazMarking, PreProgrammedBlocksLeaveTheProgramListUntilTheNextPowerUp)
{
    Rig rig(pre_program_config());
    std::vector<u8> image = make_image(kGeo, 15, 12);
    rig.host().set_image(image);
    power_up(rig);
    EXPECT_EQ(program(rig, image, kGeo, 0, 15), 0u);
    // Block 15, past the image, is programmed here too: the main pass must not program it again.
    EXPECT_EQ(rig.host().SectorSelectGet(vuvaraz::SECTLIST_PROGRAM, 3), 0);
    EXPECT_EQ(rig.host().SectorSelectGet(vuvaraz::SECTLIST_PROGRAM, 15), 0);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[0], 1);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[1], 1);
    EXPECT_EQ(
        rig.count_events(strprintf("PreProgVeriBlocks() LogicBlock 3, ImageSize 0x%X", static_cast<u32>(image.size()))),
        1);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(compare_device(rig.nand(s), kGeo, image, identity_places(15), 0, 15, {}, {}), "") << s;
        // Block 3 once in the pre-programming, block 15 from a block of 0xFF, the others once.
        EXPECT_EQ(rig.nand(s).usage().programs, 16u * kGeo.pages);
    }
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    EXPECT_EQ(rig.host().SectorSelectGet(vuvaraz::SECTLIST_PROGRAM, 3), 1);
    EXPECT_EQ(rig.host().SectorSelectGet(vuvaraz::SECTLIST_PROGRAM, 15), 1);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[0], 0);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[1], 0);
}

TEST(VuvArazMarking, UnselectedPreProgramBlockInsideTheImageIsSkipped)
{
    Rig rig(pre_program_config());
    std::vector<u8> image = make_image(kGeo, 15, 12);
    rig.host().set_image(image);
    power_up(rig);
    rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 3, false);
    EXPECT_EQ(program(rig, image, kGeo, 0, 15), 0u);
    EXPECT_TRUE(rig.nand(0).erased(3, 0));
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[0], 0);
    EXPECT_EQ(rig.nand(0).usage().programs, 15u * kGeo.pages); // 14 image blocks and block 15
}

TEST(VuvArazMarking, FailedPreProgrammingLeavesTheFirstProgramWorkPending)
{
    RigConfig cfg = pre_program_config();
    cfg.settings.set_number("sim.fail_policy", 1);
    cfg.hardware.sockets[0].faults.program_fail = {{3, 2}};
    Rig rig(cfg);
    std::vector<u8> image = make_image(kGeo, 15, 12);
    rig.host().set_image(image);
    power_up(rig);
    EXPECT_EQ(program(rig, image, kGeo, 0, 15), 6u);
    EXPECT_EQ(rig.host().failures(),
              (std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x1, (3u << 12) | 2, 0xC0}}));
    EXPECT_EQ(rig.alg().m_FirstOpFlags & 1, 1);
    EXPECT_TRUE(rig.nand(1).erased(0, 0)); // the main pass did not run
    // The next Program takes the work up again: block 3 has left the list, block 15 is done again.
    rig.host().withdraw_stop();
    EXPECT_EQ(program(rig, image, kGeo, 0, 15), 0u);
    EXPECT_EQ(rig.count_events("PreProgVeriBlocks() LogicBlock 3"), 2);
    EXPECT_EQ(rig.alg().m_FirstOpFlags & 1, 0);
    // Block 3 stays as far as the stop left it: pages 0 to 2.
    std::vector<u8> expected = image;
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(3, 3)),
              expected.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(4, 0)), u8{0xFF});
    EXPECT_EQ(compare_device(rig.nand(1), kGeo, expected, identity_places(15), 0, 15, {}, {}), "");
}

TEST(VuvArazMarking, PreProgramFlagsGrowWithTheSchemesCount)
{
    RigConfig cfg = pre_program_config();
    cfg.script.pre_prog_blocks = 0; // none when Initialize sizes the flags
    Rig rig(cfg);
    std::vector<u8> image = make_image(kGeo, 15, 12);
    rig.host().set_image(image);
    power_up(rig);
    script().pre_prog_blocks = 2;
    EXPECT_EQ(program(rig, image, kGeo, 0, 15), 0u);
    ASSERT_GE(rig.alg().m_PreProgFlags_p.size(), 2u);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[0], 1);
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    EXPECT_EQ(rig.host().SectorSelectGet(vuvaraz::SECTLIST_PROGRAM, 3), 1);
}

TEST(VuvArazMarking, ImageSizeFromTheHostMustBeADecimalNumber)
{
    for (const char* text : {"", "12a", "-5", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        RigConfig cfg = pre_program_config();
        cfg.settings.set_text("sim.image_size_text", text);
        Rig rig(cfg);
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 15, 12);
        const sim::HostError e = host_error([&] { program(rig, image, kGeo, 0, 15); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), strprintf("The image size from the host is not a decimal number: \"%s\"", text));
        EXPECT_TRUE(rig.nand(0).erased(3, 0));
    }
}
