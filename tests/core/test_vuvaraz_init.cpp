// VuvAraz::Initialize: defaults, the settings it reads, its errors, and what a second job keeps.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"

using namespace vuvtest;

namespace {
// This build's device geometry.
const sim::TestDeviceShape kBuildShape{2048, 64, 2048, 128, 8, 40};

// Each pair is a setting key and its number; the pairs go in before a Rig is built from the
// config. The default shape is 16 blocks of 64 pages with 2048 main and 128 spare bytes, an 8-bit
// bus and a bad block maximum of 4, so a test that passes no shape has to expect values from those
// numbers.
RigConfig with(std::initializer_list<std::pair<const char*, u32>> settings, sim::TestDeviceShape shape = {16, 64, 2048, 128, 8, 4})
{
    RigConfig c;
    c.shape = shape;
    for (const auto& [key, value] : settings)
        c.settings.set_number(key, value);
    return c;
}

// The scripted scheme on a small two-die device with the mass-storage FPGA.
RigConfig scripted_on_mass_storage()
{
    RigConfig c = with({{"Bad block handling type", ScriptedScheme::kId}}, {16, 8, 2048, 128, 8, 2});
    set_fpga(c.settings, 0xF117, 1);
    return c;
}
} // namespace

TEST(VuvArazInit, WithOnlyTheSchemeIdTheDefaultsHold)
{
    // The scheme id is the one setting given, so what is checked below comes from the defaults or
    // from the shape: the maximum of 40 is the shape's last field.
    Rig rig(with({{"Bad block handling type", 1}}, kBuildShape));
    rig.init();
    const VuvAraz& a = rig.alg();
    EXPECT_EQ(a.m_BlkBadMax, 40u);
    EXPECT_EQ(a.m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00);
    EXPECT_EQ(a.m_BBHandlingType, 1u);
    EXPECT_EQ(a.m_VerifyStep, 1);
    EXPECT_EQ(a.m_ReadyBit, 0x40);
    EXPECT_EQ(a.m_uSdelayBusyPoll, 0u);
    EXPECT_TRUE(a.m_bCheckBBMarkInDataFile);
    EXPECT_EQ(a.m_ErrBitsAllowedPerChip, 0x0FFFFFFFu);
    EXPECT_EQ(a.m_ExtraIDCount, 0u);
    EXPECT_EQ(a.m_BBMarkStyle, 0u);
    EXPECT_FALSE(a.m_bCloseSafetyIDCheck);
    EXPECT_TRUE(a.m_bInitialized);
    // ASSERT, not EXPECT: the next two lines read through this pointer, and a null one has to end
    // the test here.
    ASSERT_NE(a.m_DieInfo_p, nullptr);
    EXPECT_EQ(a.m_DieInfo_p[0].die_device_id, 0xDAu);
    // Block numbers start at 0, so 2048 blocks end at 2047.
    EXPECT_EQ(a.m_DieInfo_p[0].die_last_blk, 2047u);
    // 2048 main and 128 spare bytes make 2176, so index 2175 below is the last byte and shows that
    // the 0xFF fill reaches the end of the page.
    EXPECT_EQ(a.m_PageBuf_p.size(), 2176u);
    EXPECT_EQ(a.m_PageBuf_p[2175], 0xFF);

    // The list is compared as a whole: an added, missing or reordered post fails the test. The 12
    // low bits for the page mean that page 2 of block 3 is reported as (3 << 12) | 2.
    const std::vector<std::string> expected = {
        "FlashAlg:Initialize()\n",
        "FPGA version (0xC; revision 0)\n",
        "Using standard FPGA (0xC)\n",
        "Bad blocking scheme = Skip Bad Blocks",
        "While an addressed error report, The address is formatted as:\n",
        "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n",
    };
    // The debug lines below are looked up as substrings instead, so other debug text may come
    // between them and their order is not checked.
    EXPECT_EQ(rig.host().events(), expected);
    const std::string dbg = rig.dbg().text();
    for (const char* line : {"*******VuvAraz was built at Jan 03 2023_11:24:08*******************\n",
                             "m_BlkBadMax = #40, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0xFF00\n",
                             "m_uSdelayBusyPoll = #0(uS)\n", "bad block detection is #0\n",
                             "VuvAraz::Initialize DieNumber = #1\n"})
        EXPECT_NE(dbg.find(line), std::string::npos) << line;
    // The algorithm, the bus access object and the scheme in the pool; the two info buffers and
    // the page of 0xFF from the host.
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3);
    EXPECT_EQ(rig.host().live_allocations(), 3u);
}

namespace {
// One refusal of Initialize: the settings that provoke it and the error expected. Keys that begin
// with "sim." steer the simulated host, such as which of its allocations fails or what job type it
// reports; the others are job settings.
struct InitError {
    const char* name;
    std::vector<std::pair<const char*, u32>> settings;
    u32 code;
    // The line the error reports as its origin. It is compared exactly, so it is part of the
    // expected behaviour just like the code and the text.
    u16 line;
    const char* message;
    std::function<void(sim::TestDevice&)> device = nullptr;
};
} // namespace

TEST(VuvArazInit, EachErrorWithItsCodeLineAndText)
{
    // The cases stand in the order of their reported lines. "sim.alloc_fail_at" = n fails the n-th
    // host allocation: 1 and 2 are the info buffers, 3 the page buffer, 4 and 5 the two free-page
    // tables. An allocation added or moved in Initialize shifts these numbers. The two page
    // budgets, 15 and 255, each lie one above their maximum of 14 and 254.
    const std::vector<InitError> cases = {
        {"primary info", {{"sim.alloc_fail_at", 1}}, 553, 1506, "No enough memory m_PrimaryBadBlockInfo_p"},
        {"secondary info", {{"sim.alloc_fail_at", 2}}, 553, 1515, "No enough memory m_SecondaryBadBlockInfo_p"},
        {"no scheme object", {{"Bad block handling type", ScriptedScheme::kNullId}}, 553, 1686, "Initialization failed"},
        {"page budget on a newer FPGA",
         {{"sim.fpga_version", 0xF019}, {"Error bits allowed in one page", 15}},
         553, 1718, "Error bits allowed per page exceeds maximum of 14"},
        {"page budget", {{"Error bits allowed in one page", 255}}, 553, 1723,
         "Error bits allowed per page exceeds maximum of 254"},
        {"special flag", {{"Bad Block Flag Type", 1}}, 552, 1758, "Cannot find Special BB mark"},
        {"zero fill outside a program job", {{"Fill00 to Initial BB", 1}, {"sim.job_type", 2}}, 553, 1771,
         "\"Fill00 to Initial BB\" can only be used in Program Job"},
        {"verify after programming", {{"Verify After Programming", 2}}, 553, 1813,
         "Unexpected setting for Verify After Programming"},
        {"verify level", {{"Verify Level", 75}}, 553, 1830, "Unexpected setting for Verify Level"},
        {"page buffer", {{"sim.alloc_fail_at", 3}}, 553, 1836, "No enough memory m_PageBuf_p"},
        {"page free status", {{"Skip Free Pages", 1}, {"sim.alloc_fail_at", 4}}, 553, 1870,
         "No enough space for m_pPageFreeStatus"},
        {"last free space", {{"Skip Last Free Space", 1}, {"sim.alloc_fail_at", 5}}, 553, 1874,
         "No enough space for m_pBlockLastFreeSpaceBgnPage"},
        {"more dies than a list", {{"SFSPCFY: reserved4", 0x2150}}, 553, 1954, "Error: No die info while die numbers > 1"},
    };
    // Each case gets its own config and Rig, so a refused Initialize leaves no settings or buffers
    // to the next one.
    for (const InitError& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig config;
        for (const auto& [key, value] : c.settings)
            config.settings.set_number(key, value);
        Rig rig(config);
        // The lambda holds init() alone, so the error examined below can't come from building the
        // Rig.
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\vuvaraz");
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(VuvArazInit, AnUnknownDetectionStyleOfTheSchemeIsRefused)
{
    Rig rig(with({{"Bad block handling type", ScriptedScheme::kId}, {"bad block detection", 1}}));
    // script() reaches the scheme's script after the Rig exists, but the style has to be in place
    // before init(), which is where it is judged.
    script().style = 5;
    const sim::HostError e = host_error([&] { rig.init(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 1907);
    EXPECT_EQ(e.message(), "Error: Unknown BB MARK STYLE");
}

TEST(VuvArazInit, DetectionFromATableNeedsATablePage)
{
    struct Case {
        u32 detection;
        bool table_page;
        bool refused;
    };
    // Detection 1 without a table page is refused. Changing either half lifts the refusal:
    // detection 2 can fall back on the factory marks, and a table page gives detection 1 its
    // source.
    for (const Case c : {Case{1, false, true}, Case{2, false, false}, Case{1, true, false}}) {
        SCOPED_TRACE(std::to_string(c.detection) + (c.table_page ? ", a table page" : ", no table page"));
        Rig rig(with({{"Bad block handling type", ScriptedScheme::kId}, {"bad block detection", c.detection}}));
        script().style = BadBlockMgr::BBMARK_TABLE;
        if (c.table_page)
            script().table_pages = {{15, 0}};
        // A passing case needs no expectation of its own, because an exception out of init() fails
        // the test.
        if (!c.refused) {
            rig.init();
            continue;
        }
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 1911);
        EXPECT_EQ(e.message(), "\"bad block detection\" = 1 takes the bad blocks from the scheme's table, and this "
                               "scheme reads none: use 2 (the factory marks where no table is found)");
    }
}

// What the scheme knows at Initialize refuses the job there: its own page with a byte at the
// mark (while the data file's marks are checked), or pages the Stratoflux engine cannot stream
// (on an FPGA with the engine, unless the job disables it).
TEST(VuvArazInit, SchemeRefusalsAtInitialize)
{
    // The cases keep only a pointer to this text, through c_str(), so the string has to outlive
    // them. Its block 12 and page 1 are the pair set as own_mark_page.
    const std::string mark = "Bad block scheme's own page has a bad block mark: blk=12, page=1; \"Check BB Marker "
                              "In DataFile\" = 0 lets it through\n";
    struct Case {
        const char* name;
        std::function<void(RigConfig&)> job;
        const char* refusal; // nullptr: Initialize passes
    };
    // Each refusal is followed by the same job with one more setting, which lifts it. This shows
    // that the setting decides the outcome, not some other part of the job.
    const Case cases[] = {
        {"own page at the mark", [](RigConfig& c) { c.script.own_mark_page = std::pair<u32, u32>{12, 1}; },
         mark.c_str()},
        {"own page at the mark, the check off",
         [](RigConfig& c) {
             c.script.own_mark_page = std::pair<u32, u32>{12, 1};
             c.settings.set_number("Check BB Marker In DataFile", 0);
         },
         nullptr},
        {"not streamed, engine", [](RigConfig& c) { c.script.streams = false; }, "SX not compatible with this BBM\n"},
        {"not streamed, engine disabled",
         [](RigConfig& c) {
             c.script.streams = false;
             c.settings.set_number("Disable Stratoflux", 1);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = scripted_on_mass_storage();
        // The job has to change the config before the Rig is built from it.
        c.job(cfg);
        Rig rig(cfg);
        if (!c.refusal) {
            rig.init();
            continue;
        }
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.refusal);
        // The refusal reaches the user twice, as the error and as one posted event with the same
        // text.
        EXPECT_EQ(rig.count_events(c.refusal), 1);
    }
}

TEST(VuvArazInit, ASecondJobKeepsTheSchemeTheBusObjectAndTheBuffers)
{
    Rig rig(with({{"Bad block handling type", 1}, {"BB: max allowed", 3}}));
    rig.init();
    // These addresses are only compared after the second init(), never read through, so the test
    // would stay valid even if an object had been replaced.
    BadBlockMgr* scheme = rig.alg().m_bb_mgr_p.get();
    NANDHardwareAPI* bus = rig.alg().m_NandApi_p;
    u8* page = rig.alg().m_PageBuf_p.get();
    // An equal count after the second job shows that its buffers were neither allocated again
    // beside the old ones nor dropped.
    const std::size_t allocations = rig.host().live_allocations();

    // Both values differ from the first job's, so a value merely left over from it can't pass for
    // one read again.
    rig.host().settings().set_number("Bad block handling type", 0);
    rig.host().settings().set_number("BB: max allowed", 2);
    rig.init();
    EXPECT_EQ(rig.alg().m_bb_mgr_p.get(), scheme);
    EXPECT_EQ(rig.alg().m_NandApi_p, bus);
    EXPECT_EQ(rig.alg().m_PageBuf_p.get(), page);
    EXPECT_EQ(rig.host().live_allocations(), allocations);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3);
    EXPECT_EQ(rig.alg().m_BBHandlingType, 0u); // follows the job, the scheme does not
    EXPECT_EQ(rig.alg().m_BlkBadMax, 2u);
    // The test clears no events between the jobs, so a count of 1 means that the second init()
    // didn't announce a scheme.
    EXPECT_EQ(rig.count_events("Bad blocking scheme = "), 1);
}

TEST(VuvArazInit, OutOfRangeSettingsAreIgnored)
{
    // The values sit on the edges. A maximum of 15 is the highest below 16 blocks and is taken.
    // Mark positions run from 0 to 127 over 128 spare words, so 127 is taken while 128 leaves the
    // default 0.
    struct Case {
        std::vector<std::pair<const char*, u32>> settings;
        u32 bad_max, mark_offset;
        u16 mark_mask;
    };
    // A device of 16 blocks with 128 spare words, 8-bit bus.
    const Case cases[] = {
        {{{"BB: max allowed", 15}}, 15, 0, 0xFF00},
        {{{"BB: mark position", 128}}, 4, 0, 0xFF00},
        {{{"BB: mark position", 127}}, 4, 127, 0xFF00},
        {{{"BB: mark mask", 0x00FF}}, 4, 0, 0xFF00}, // an 8-bit bus keeps its mask
    };
    for (const Case& c : cases) {
        RigConfig config;
        for (const auto& [key, value] : c.settings)
            config.settings.set_number(key, value);
        Rig rig(config);
        rig.init();
        // All three values are checked in each case, so a setting that disturbs one of the others
        // is noticed too.
        EXPECT_EQ(rig.alg().m_BlkBadMax, c.bad_max);
        EXPECT_EQ(rig.alg().m_BadBlkmarkOffset, c.mark_offset);
        EXPECT_EQ(rig.alg().m_BBMarkCompMask, c.mark_mask);
    }
}

// A maximum of bad blocks that is not below the device's blocks would leave nothing for the
// image: Initialize refuses it, naming the key, before the scheme exists.
TEST(VuvArazInit, BadBlockMaximumAtTheDeviceSizeIsRefused)
{
    // 16 equals the block count of the default shape and is the first value refused; 5000 lies far
    // beyond it.
    for (const u32 value : {16u, 5000u}) {
        Rig rig(with({{"Bad block handling type", 1}, {"BB: max allowed", value}}));
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u) << value;
        EXPECT_EQ(e.line(), 1533);
        EXPECT_EQ(e.message(), "Unexpected setting for BB: max allowed");
        EXPECT_EQ(rig.alg().m_bb_mgr_p, nullptr);
    }
}

TEST(VuvArazInit, ExtraIdsAreAnnouncedInOneText)
{
    {
        // Two IDs are asked for and only the first is given. The keys count from 1 and m_ExtraIDs
        // from 0, so "1th" lands in entry 0, and entry 1 holds 0xFFFF, which is announced like a
        // given value.
        Rig rig(with({{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x10}}));
        rig.init();
        EXPECT_EQ(rig.alg().m_ExtraIDCount, 2u);
        EXPECT_EQ(rig.alg().m_ExtraIDs[0], 0x10);
        EXPECT_EQ(rig.alg().m_ExtraIDs[1], 0xFFFF);
        EXPECT_EQ(rig.count_events("check #2 extra IDs: _0x10_0xFFFF"), 1);
    }
    // One programmer at a time.
    Rig eleven(with({{"extra ID: check extra IDs", 11}}));
    eleven.init();
    // A count of 11 is dropped as a whole, not cut down to a smaller one, and nothing is
    // announced.
    EXPECT_EQ(eleven.alg().m_ExtraIDCount, 0u);
    EXPECT_EQ(eleven.count_events("extra IDs"), 0);
}

TEST(VuvArazInit, FreePageTablesCoverEveryPageOfTheImage)
{
    // 3 blocks of 4 pages: 12 page bits need 2 bytes.
    Rig rig(with({{"Skip Free Pages", 1}}, {3, 4, 64, 8, 8, 1}));
    rig.init();
    // The sizes are asserted before the entries are read, since indexing a shorter buffer would
    // run past its end.
    ASSERT_EQ(rig.alg().m_pPageFreeStatus.size(), 2u);
    EXPECT_EQ(rig.alg().m_pPageFreeStatus[0], 0);
    EXPECT_EQ(rig.alg().m_pPageFreeStatus[1], 0);
    // This table has one 16-bit entry per block, not per page, and it exists although only "Skip
    // Free Pages" was set.
    ASSERT_EQ(rig.alg().m_pBlockLastFreeSpaceBgnPage.size(), 3u);
    EXPECT_EQ(rig.alg().m_pBlockLastFreeSpaceBgnPage[2], 0xFFFF);
    EXPECT_EQ(rig.count_events("Disable SX as Skip Free Pages enabled.\n"), 1);
    // The flag belongs to the class, not to one object, so it is shared by every Rig of the
    // process.
    EXPECT_EQ(VuvAraz::bDisable_SX, 1);
}

TEST(VuvArazInit, MarkSettingsRebuildTheBuiltInDescriptorOfSmallPage16BitDevices)
{
    // The expected list is given as index and value pairs. An accepted position moves the first
    // entry there and the 15 from index 6 to 32; the masks 0xFF00 and 0x00FF turn the default 2
    // into 4 and 6, while 0x1234 changes nothing.
    struct Case {
        sim::TestDeviceShape shape;
        std::vector<std::pair<const char*, u32>> settings;
        std::vector<std::pair<u32, u16>> nonzero; // the list's nonzero entries
        bool from_spare_start;
    };
    const sim::TestDeviceShape small16{16, 32, 256, 8, 16, 4};
    // With 64 spare words, position 40 lies inside the spare area, so it is the list's length
    // alone that rules it out.
    const sim::TestDeviceShape wide_spare16{16, 32, 512, 64, 16, 4};
    const Case cases[] = {
        {small16, {}, {{0, 2}, {6, 15}}, false},
        {small16, {{"BB: mark position", 3}}, {{3, 2}, {32, 15}}, true},
        {small16, {{"BB: mark position", 3}, {"BB: mark mask", 0xFF00}}, {{3, 4}, {32, 15}}, true},
        {small16, {{"BB: mark mask", 0x00FF}}, {{0, 6}, {6, 15}}, false},
        {small16, {{"BB: mark mask", 0x1234}}, {{0, 2}, {6, 15}}, false},
        // A position past the list's 32 entries cannot be written into it.
        {wide_spare16, {{"BB: mark position", 40}}, {{0, 2}, {6, 15}}, false},
    };
    // The list is static and outlives each Rig. Going from a position of 3 back to the default one
    // therefore also shows that Initialize clears the entries of the job before.
    for (const Case& c : cases) {
        RigConfig config;
        config.shape = c.shape;
        for (const auto& [key, value] : c.settings)
            config.settings.set_number(key, value);
        Rig rig(config);
        rig.init();
        std::vector<std::pair<u32, u16>> nonzero;
        // Index 32 is included because the 15 stands there once a position is set.
        for (u32 k = 0; k < 33; ++k)
            if (VuvAraz::default_BBmark_16bitsmallpage[k] != 0)
                nonzero.emplace_back(k, VuvAraz::default_BBmark_16bitsmallpage[k]);
        EXPECT_EQ(nonzero, c.nonzero);
        EXPECT_EQ(VuvAraz::bBBmarkFromSpareStart, c.from_spare_start);
    }
}

TEST(VuvArazInit, StratofluxIsDisabledForTheJobsItCannotServe)
{
    // Static, because the lambda below uses it without a capture. The two entries split the 16
    // blocks into 0 to 7 and 8 to 15.
    static const NandDieInfo two_dies[2] = {{0xDA, PIN_CE_LEGACY, 0, 7, {}}, {0xDA, 13, 8, 15, {}}};
    struct Case {
        const char* name;
        std::function<void(RigConfig&)> job;
        bool program_list_empty;
        const char* post; // nullptr: the engine stays available and Initialize warns of it
    };
    // Each job changes one thing in a setup where the engine is available, as the plain job shows.
    // The ECC case with an empty program list keeps the engine: the scheme's answer disables it
    // only when there are blocks to program.
    const Case cases[] = {
        {"plain job", [](RigConfig&) {}, false, nullptr},
        {"scheme expects on-chip ECC", [](RigConfig& c) { c.script.query_ecc = 1; }, false,
         "Disable SX as On-Chip ECC enabled.\n"},
        {"on-chip ECC of no selected block", [](RigConfig& c) { c.script.query_ecc = 1; }, true, nullptr},
        {"device ECC", [](RigConfig& c) { c.settings.set_number("Hardware ECC", 1); }, false,
         "Disable SX as On-Chip ECC enabled.\n"},
        {"two dies",
         [](RigConfig& c) {
             c.dies = two_dies;
             // The die bits and the table go together: bits that announce several dies without a
             // table make Initialize fail with "No die info".
             c.device = [](sim::TestDevice& d) { d.parms().reserved4 |= 1u << devopt::R4_DIES_SHIFT; };
         },
         false, "Disable SX as Multi-Dies not supported yet\n"},
        {"job setting", [](RigConfig& c) { c.settings.set_number("Disable Stratoflux", 1); }, false,
         "Disable SX as special feature disabled it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = scripted_on_mass_storage();
        c.job(cfg);
        Rig rig(cfg);
        if (c.program_list_empty)
            rig.host().select_all(false);
        rig.init();
        EXPECT_EQ(rig.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_STRATOFLUX, nullptr), c.post == nullptr);
        // The common prefix counts the posts for any reason; together with the exact text below it
        // proves that there is one reason and that it is the right one.
        EXPECT_EQ(rig.count_events("Disable SX as "), c.post ? 1 : 0);
        if (c.post) {
            EXPECT_EQ(rig.count_events(c.post), 1);
        }
        // The warning belongs to jobs that keep the engine. The texts are matched as posted,
        // spelling included.
        EXPECT_EQ(rig.count_events("WARNNING: Stratoflux can't fully support checking BB mark within data file\n"),
                  c.post ? 0 : 1);
        EXPECT_EQ(rig.count_events("Stratoflux can be disabled via speical feature [Disable Stratoflux]\n"),
                  c.post ? 0 : 1);
    }
}
