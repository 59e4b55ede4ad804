// VuvAraz software program path on four simulated devices with different bad blocks: where the
// schemes lay the image, program failures reported one page late, free pages, and the refusal of
// an image that carries a bad-block mark of its own.
#include <gtest/gtest.h>

#include "support/WithoutWalk.h"
#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kSmall{16, 8, 256, 16, 8, 4};
const Geometry kGeo(kSmall);
const std::array<std::set<u32>, 4> kBad = {{{2, 5}, {}, {3, 4, 11}, {7, 15}}};
constexpr u16 kStatusExpected = 0xC0; // ready and not write-protected

RigConfig config(u32 scheme, const std::array<std::set<u32>, 4>& bad = kBad)
{
    RigConfig c;
    c.shape = kSmall;
    c.settings.set_number("Bad block handling type", scheme);
    for (int s = 0; s < 4; ++s)
        c.hardware.sockets[static_cast<std::size_t>(s)].factory_bad_blocks.assign(
            bad[static_cast<std::size_t>(s)].begin(), bad[static_cast<std::size_t>(s)].end());
    return c;
}
} // namespace

TEST(VuvArazProgram, SchemesLayTheImageAroundEachSocketsBadBlocks)
{
    struct Case {
        u32 scheme;
        u32 logical; // the scheme's block count
    };
    for (const Case c : {Case{0, 16}, Case{1, 12}}) {
        SCOPED_TRACE(c.scheme);
        Rig rig(config(c.scheme));
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 16, 7);
        ImagePageInfo w = window(image, kGeo, 0, 16);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        // The identity scheme puts the image onto the bad blocks too: a socket with a bad block
        // under the image fails at its first one, before the page is written; the blocks before
        // it hold the image. The skip scheme passes every socket.
        std::vector<FailRecord> failed;
        for (int s = 0; s < 4; ++s) {
            const auto& bad = kBad[static_cast<std::size_t>(s)];
            const u32 held = c.scheme == 0 && !bad.empty() ? *bad.begin() : c.logical;
            if (held < c.logical)
                failed.push_back({AlgorithmTypes::OP_PROGRAM, static_cast<u8>(1u << s), held << 12, 0});
            const std::vector<u32> places =
                c.scheme == 0 ? identity_places(c.logical) : skip_places(c.logical, kGeo.blocks, bad);
            EXPECT_EQ(compare_device(rig.nand(s), kGeo, image, places, 0, held, bad, mark_pages(rig)), "")
                << "socket " << s;
        }
        std::sort(failed.begin(), failed.end(), [](const FailRecord& a, const FailRecord& b) { return a.address < b.address; });
        EXPECT_EQ(rig.host().failures(), failed);
    }
}

TEST(VuvArazProgram, WindowAndProgramListChooseTheBlocks)
{
    Rig rig(config(1));
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 11);
    rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 5, false);
    // Blocks 4 to 13 of the window; the skip scheme holds 12 logical blocks.
    ImagePageInfo w = window(image, kGeo, 4, 10);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    for (int s = 0; s < 4; ++s) {
        const auto& bad = kBad[static_cast<std::size_t>(s)];
        const std::vector<u32> places = skip_places(12, kGeo.blocks, bad);
        std::vector<u8> expected_image = image;
        // Block 5 is not selected: its place stays erased, as if the image held 0xFF there.
        std::fill(expected_image.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(5, 0)),
                  expected_image.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(6, 0)), u8{0xFF});
        EXPECT_EQ(compare_device(rig.nand(s), kGeo, expected_image, places, 4, 8, bad, mark_pages(rig)), "")
            << "socket " << s;
    }
}

TEST(VuvArazProgram, ProgramFailureIsReportedWithTheStatusOfTheNextPage)
{
    // Socket 1 has block 1 bad, so its logical block 3 lies on device block 4.
    const std::array<std::set<u32>, 4> bad = {{{}, {1}, {}, {}}};
    struct Case {
        const char* name;
        u32 fail_block, fail_page; // device block and page in socket 1
        bool stop;
        u32 result;
        u32 address;
    };
    const Case cases[] = {
        {"go on", 4, 5, false, 0, (3u << 12) | 5},
        {"stop", 4, 5, true, 6, (3u << 12) | 5},
        {"last page of the run", 12, 7, false, 0, 0}, // logical block 11: checked at the run's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = config(1, bad);
        cfg.hardware.sockets[1].faults.program_fail = {{c.fail_block, c.fail_page}};
        if (c.stop)
            cfg.settings.set_number("sim.fail_policy", 1);
        Rig rig(cfg);
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 16, 3);
        ImagePageInfo w = window(image, kGeo, 0, 12);
        EXPECT_EQ(rig.alg().Program(w), c.result);
        EXPECT_EQ(rig.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x2, c.address, kStatusExpected}}));
        EXPECT_EQ(rig.host().socket_state(1), SKT_STATE_DISABLED);
        if (c.stop) {
            // The failure was seen before the next page went out: logical block 3 ends at page 5.
            EXPECT_EQ(rig.nand(0).page(3, 5), image_page(image, kGeo, 3, 5));
            EXPECT_TRUE(rig.nand(0).erased(3, 6));
        } else {
            for (int s : {0, 2, 3})
                EXPECT_EQ(compare_device(rig.nand(s), kGeo, image, identity_places(12), 0, 12, {}, mark_pages(rig)),
                          "");
        }
    }
}

TEST(VuvArazProgram, PagesWithoutDataForASocketLeaveItOut)
{
    RigConfig cfg = config(ScriptedScheme::kId, {});
    cfg.script.per_socket = true;
    // Page 1 of every block only for sockets 0 and 2; page 2 for none.
    cfg.script.page_sockets = [](u32, u32 page) { return page == 1 ? 0x5u : page == 2 ? 0u : 0xFu; };
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 5);
    ImagePageInfo w = window(image, kGeo, 0, 2);
    rig.trace(true);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.nand(s).page(1, 0), image_page(image, kGeo, 1, 0));
        EXPECT_EQ(!rig.nand(s).erased(1, 1), s == 0 || s == 2) << s;
        EXPECT_TRUE(rig.nand(s).erased(1, 2));
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
    }
    // Two blocks of 8 pages, page 2 never sent: 14 program commands in the sockets with every page.
    const auto partly = commands(rig.nand(1)), always = commands(rig.nand(0));
    EXPECT_EQ(std::count(partly.begin(), partly.end(), vuvaraz::CMD_PROGRAM), 12);
    EXPECT_EQ(std::count(always.begin(), always.end(), vuvaraz::CMD_PROGRAM), 14);
}

// Socket index 1 gets no data for page 3 of any block, and its page 2 of block 1 fails: the
// failure is reported under that page, before the socket is switched off for page 3, and the
// others hold their pages.
TEST(VuvArazProgram, AFailureOfASocketLeftOutOfTheNextPageCarriesThePageThatFailed)
{
    RigConfig cfg = config(ScriptedScheme::kId, {});
    cfg.script.per_socket = true;
    cfg.script.page_sockets = [](u32, u32 page) { return page == 3 ? 0xDu : 0xFu; };
    cfg.hardware.sockets[1].faults.program_fail = {{1, 2}};
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 17);
    ImagePageInfo w = window(image, kGeo, 0, 3);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.host().failures(),
              (std::vector<FailRecord>{{AlgorithmTypes::OP_PROGRAM, 0x2, (1u << 12) | 2, kStatusExpected}}));
    for (int s : {0, 2, 3})
        EXPECT_EQ(compare_device(rig.nand(s), kGeo, image, identity_places(3), 0, 3, {}, mark_pages(rig)), "") << s;
}

TEST(VuvArazProgram, EachDieGetsTheBlockOfItsSocketsOnly)
{
    // Die 0: blocks 0 to 7, die 1: blocks 8 to 15. Logical block 2 lies on block 10 (die 1) in
    // socket index 0 and on block 2 (die 0) in the others; page 1 is for sockets 0 and 1 only.
    static const NandDieInfo dies[2] = {{0xDA, PIN_CE_LEGACY, 0, 7, {}}, {0xDA, 13, 8, 15, {}}};
    RigConfig cfg = config(ScriptedScheme::kId, {});
    cfg.dies = dies;
    cfg.device = [](sim::TestDevice& d) { d.parms().reserved4 |= 0x100; };
    cfg.script.translate = [](u32 logical, u32 physical[4]) {
        if (logical == 2)
            physical[0] = 10;
    };
    cfg.script.per_socket = true;
    cfg.script.page_sockets = [](u32, u32 page) { return page == 1 ? 0x3u : 0xFu; };
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 13);
    ImagePageInfo w = window(image, kGeo, 2, 1);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    for (int s = 0; s < 4; ++s) {
        // Die 1 numbers its blocks from 8 on.
        const sim::SimNand& holder = s == 0 ? rig.nand(s, 1) : rig.nand(s, 0);
        const sim::SimNand& other = s == 0 ? rig.nand(s, 0) : rig.nand(s, 1);
        for (u32 p = 0; p < kGeo.pages; ++p) {
            if (p == 1 && s > 1)
                EXPECT_TRUE(holder.erased(2, p)) << s;
            else
                EXPECT_EQ(holder.page(2, p), image_page(image, kGeo, 2, p)) << s << " " << p;
        }
        EXPECT_TRUE(other.programmed().empty()) << s;
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
    }
}

TEST(VuvArazProgram, SkipLastFreeSpaceLeavesTheTrailingBlankPagesOut)
{
    struct Case {
        const char* key;
        std::vector<u32> programmed; // pages of block 0 that reach the device
    };
    // Block 0: pages 2 and 5 to 7 hold nothing but 0xFF.
    const Case cases[] = {{"Skip Last Free Space", {0, 1, 2, 3, 4}}, {"Skip Free Pages", {0, 1, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        RigConfig cfg = config(0, {});
        cfg.settings.set_number(c.key, 1);
        Rig rig(cfg);
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 16, 9);
        for (u32 p : {2u, 5u, 6u, 7u})
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(0, p)), kGeo.page_bytes, u8{0xFF});
        ImagePageInfo w = window(image, kGeo, 0, 1);
        rig.trace(true);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        const auto cmds = commands(rig.nand(0));
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), vuvaraz::CMD_PROGRAM), static_cast<long>(c.programmed.size()));
        for (u32 p : c.programmed)
            EXPECT_EQ(rig.nand(0).page(0, p), image_page(image, kGeo, 0, p));
    }
}

TEST(VuvArazProgram, ImageWithABadBlockMarkIsRefused)
{
    Rig rig(config(0, {}));
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 1);
    image[static_cast<std::size_t>(kGeo.page_offset(2, 1) + kGeo.main_bytes)] = 0x00; // page 1 is a mark page
    ImagePageInfo w = window(image, kGeo, 0, 4);
    const sim::HostError e = host_error([&] { rig.alg().Program(w); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(),
              "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
    EXPECT_EQ(rig.count_events("Datafile has invalid bad block mark: blk=2, page=1\n"), 1);
    // Nothing of the page reached a device.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.nand(s).page(2, 0), image_page(image, kGeo, 2, 0));
        EXPECT_TRUE(rig.nand(s).erased(2, 1));
    }
}

// A page the scheme hands out from a buffer of its own is its format's, not the data file's:
// the refusal says so and names the setting that lets it through.
TEST(VuvArazProgram, MarkInAPageTheSchemeBuiltNamesTheScheme)
{
    for (const bool descriptor : {false, true}) {
        SCOPED_TRACE(descriptor ? "descriptor" : "mark byte");
        RigConfig cfg = config(ScriptedScheme::kId, {});
        cfg.script.own_gang_page = [](u32 b, u32 p) { return b == 2 && p == 1; };
        // A descriptor that reads the mark's low byte, as the scan reads it on this 8-bit bus.
        if (descriptor)
            cfg.script.descriptor = {3, 15};
        Rig rig(cfg);
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 16, 1);
        // Every page's first spare word erased, so that only the scheme's page carries a mark
        // under either check.
        for (u32 b = 0; b < 16; ++b)
            for (u32 p = 0; p < kGeo.pages; ++p)
                image[static_cast<std::size_t>(kGeo.page_offset(b, p) + kGeo.main_bytes + 1)] = 0xFF;
        image[static_cast<std::size_t>(kGeo.page_offset(2, 1) + kGeo.main_bytes)] = 0x00;
        ImagePageInfo w = window(image, kGeo, 0, 4);
        const sim::HostError e = host_error([&] { rig.alg().Program(w); });
        const std::string text = "Bad block scheme's own page has a bad block mark: blk=2, page=1; \"Check BB Marker "
                                 "In DataFile\" = 0 lets it through\n";
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), text);
        EXPECT_EQ(rig.count_events(text), 1);
        EXPECT_EQ(rig.count_events("Datafile has invalid bad block mark"), 0);
    }
}

TEST(VuvArazProgram, ImageMarkCheckFollowsTheSchemesDescriptor)
{
    // Spare bytes 0 and 1, or 5 and 6, must both be 0xFF.
    const std::vector<u16> descriptor = {1, 0, 0, 0, 0, 1, 15};
    struct Case {
        const char* name;
        std::vector<u16> list;
        std::vector<u32> cleared; // spare bytes of the mark page set to 0
        bool per_socket;
        const char* text; // empty: accepted
    };
    const Case cases[] = {
        {"first pair blank", descriptor, {5}, false, ""},
        {"second pair blank", descriptor, {1}, false, ""},
        {"neither",
         descriptor,
         {1, 6},
         false,
         "Datafile has invalid bad block mark: blk=1, page=0 BBmark != NULL i =  6\n"},
        {"per socket",
         descriptor,
         {0, 5},
         true,
         "Datafile has invalid bad block mark: blk=1, page=0 skt=4 BBmark != NULL i =  6\n"},
        {"list without a compare",
         {15},
         {},
         false,
         "Datafile has invalid bad block mark: blk=0, page=0 BBmark != NULL i =  0\n"},
    };
    // The program path's own check, as the last line: the power-up's walk would find these
    // marks before.
    const testsupport::WithoutWalk off;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = config(ScriptedScheme::kId, {});
        cfg.script.descriptor = c.list;
        cfg.script.per_socket = c.per_socket;
        Rig rig(cfg);
        power_up(rig);
        // A word compare never matches on this 8-bit bus, so the scan took every block for bad;
        // only the image's own marks matter here.
        rig.alg().m_PrimaryBadBlockInfo_p.fill(0);
        std::vector<u8> image = make_image(kGeo, 16, 2);
        for (u32 b = 0; b < 2; ++b)
            for (u32 p = 0; p < kGeo.pages; ++p)
                std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(b, p) + kGeo.main_bytes), 8,
                            u8{0xFF});
        for (u32 k : c.cleared)
            image[static_cast<std::size_t>(kGeo.page_offset(1, 0) + kGeo.main_bytes + k)] = 0x00;
        ImagePageInfo w = window(image, kGeo, 0, 2);
        if (*c.text == '\0') {
            EXPECT_EQ(rig.alg().Program(w), 0u);
            continue;
        }
        const sim::HostError e = host_error([&] { rig.alg().Program(w); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(rig.count_events(c.text), 1);
    }
}

TEST(VuvArazProgram, MarkCheckCanBeSwitchedOff)
{
    RigConfig cfg = config(0, {});
    cfg.settings.set_number("Check BB Marker In DataFile", 0);
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> image = make_image(kGeo, 16, 1);
    image[static_cast<std::size_t>(kGeo.page_offset(0, 0) + kGeo.main_bytes)] = 0x00;
    ImagePageInfo w = window(image, kGeo, 0, 1);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    EXPECT_EQ(rig.nand(0).page(0, 0), image_page(image, kGeo, 0, 0));
}

TEST(VuvArazProgram, StopRequestAndOperationsBeforePowerUp)
{
    RigConfig cfg = config(0, {});
    cfg.settings.set_number("sim.abort_after", 1);
    Rig rig(cfg);
    std::vector<u8> image = make_image(kGeo, 16, 1);
    ImagePageInfo w = window(image, kGeo, 0, 4);
    rig.init();
    const sim::HostError e = host_error([&] { rig.alg().Program(w); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), vuvaraz::kLineNotPoweredUp);
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    // The first check passes, the one before block 1 asks to stop.
    EXPECT_EQ(rig.alg().Program(w), 1u);
    EXPECT_EQ(rig.nand(0).page(0, 7), image_page(image, kGeo, 0, 7));
    EXPECT_TRUE(rig.nand(0).erased(1, 0));
}
