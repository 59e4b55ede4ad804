// The bad-block scan on simulated devices: mark pages, polarity and 16-bit marks of the default
// scan, a scheme's descriptor, the scheme's page-check and table styles with their stop
// conditions and fall-backs, the ID re-reads and the zero fill of bad blocks.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
constexpr u32 kBlock = 6;

RigConfig scripted(sim::TestDeviceShape shape = {16, 64, 2048, 128, 8, 4})
{
    RigConfig c;
    c.shape = shape;
    c.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    return c;
}

// Socket s's page with the given spare bytes (offset, value), everything else 0xFF.
void spare(Rig& rig, int s, u32 block, u32 page, std::vector<std::pair<u32, u8>> bytes)
{
    const auto& g = rig.nand(s).geometry();
    std::vector<u8> data(g.page_bytes(), 0xFF);
    for (const auto& [offset, value] : bytes)
        data[g.main_bytes() + offset] = value;
    rig.nand(s).load_page(block, page, data);
}

// The info byte of `block` after a scan run directly.
u8 scan(Rig& rig, u32 block = kBlock)
{
    EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 0);
    return rig.alg().m_PrimaryBadBlockInfo_p[block];
}

int count(const std::vector<u16>& v, u16 value) { return static_cast<int>(std::count(v.begin(), v.end(), value)); }

// Hands the host an image of 8 blocks that carries `mark` at the mark of block kBlock, page
// `page`, and initialises the rig; answers that page of the image.
std::vector<u8> init_with_image(Rig& rig, const Geometry& g, u32 page, u8 mark)
{
    std::vector<u8> image = make_image(g, 8, 3);
    image[g.page_offset(kBlock, page) + g.main_bytes] = mark;
    rig.host().set_image(image);
    rig.init();
    return image_page(image, g, kBlock, page);
}
} // namespace

TEST(VuvArazScan, MarkPagesAndPolarity)
{
    struct Case {
        const char* name;
        u32 reserved4;
        u32 page;
        u8 mark;
        u8 expected; // info byte: socket 1's mark found or not
    };
    const Case cases[] = {
        {"this build, last page", 0x2050, 63, 0x00, 0x2},
        {"this build, page 2 is no mark page", 0x2050, 2, 0x00, 0},
        {"no page bits: page 1", 0x0000, 1, 0x00, 0x2},
        {"no page bits: last page not read", 0x0000, 63, 0x00, 0},
        {"last but one", 0x0020, 62, 0x00, 0x2},
        {"any value but 0xFF is a mark", 0x2050, 0, 0x5A, 0x2},
        {"0x00 means bad: 0x5A is good", 0x20D0, 0, 0x5A, 0},
        {"0x00 means bad", 0x20D0, 0, 0x00, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig config;
        config.device = [&c](sim::TestDevice& d) { d.parms().reserved4 = c.reserved4; };
        Rig rig(config);
        rig.init();
        spare(rig, 1, kBlock, c.page, {{0, c.mark}});
        EXPECT_EQ(scan(rig), c.expected);
    }
}

TEST(VuvArazScan, InactiveSocketsAreNeverBadWhenZeroMeansBad)
{
    RigConfig config;
    config.settings.set_number("sim.populated", 0x7);
    config.device = [](sim::TestDevice& d) { d.parms().reserved4 = 0x20D0; };
    config.hardware.sockets[0].factory_bad_blocks = {kBlock};
    Rig rig(config);
    rig.init();
    EXPECT_EQ(scan(rig), 0x1);
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock + 1], 0);
}

TEST(VuvArazScan, An8BitMarkOnA16BitBusFollowsTheHostsByteOrder)
{
    // Spare word 0 holds 0xFF00: its high byte is unmarked, its low byte marked.
    for (u32 option : {0u, 1u}) {
        RigConfig c;
        c.shape = {16, 64, 1024, 64, 16, 4};
        c.use8BitMarking = true;
        c.settings.set_number("sim.host_option_8", option);
        Rig rig(c);
        rig.init();
        spare(rig, 3, kBlock, 0, {{0, 0xFF}, {1, 0x00}});
        EXPECT_EQ(scan(rig), option == 0 ? 0 : 0x8) << option;
    }
}

TEST(VuvArazScan, SmallPage16BitDevicesUseTheBuiltInDescriptor)
{
    struct Case {
        std::vector<std::pair<const char*, u32>> settings;
        u32 marked_byte;
        u8 expected;
    };
    const Case cases[] = {
        {{}, 0, 0x1},                          // the first spare word, compared whole
        {{}, 7, 0},                            // the list ends before word 3
        {{{"BB: mark position", 3}}, 7, 0x1},  // word 3 (bytes 6 and 7) from the spare area's start
        {{{"BB: mark position", 3}}, 0, 0},
    };
    for (const Case& c : cases) {
        RigConfig config;
        config.shape = {16, 32, 256, 8, 16, 4};
        config.device = [](sim::TestDevice& d) { d.parms().reserved2 = 0; }; // small pages
        for (const auto& [key, value] : c.settings)
            config.settings.set_number(key, value);
        Rig rig(config);
        rig.init();
        spare(rig, 0, kBlock, 1, {{c.marked_byte, 0x00}});
        EXPECT_EQ(scan(rig), c.expected) << c.marked_byte;
    }
}

// The descriptor's words 0 and 5 must both show the mark. Spare byte 0 alone on an otherwise
// erased page (socket index 3) is the device maker's mark, which counts whatever the descriptor
// reads.
TEST(VuvArazScan, ASchemesDescriptorIsReadFromTheSpareAreasStart)
{
    RigConfig c = scripted();
    c.settings.set_number("BB: mark position", 9); // the descriptor, not the mark position, decides
    c.script.descriptor = {3, 0, 0, 0, 0, 3, 15};
    Rig rig(c);
    rig.init();
    spare(rig, 0, kBlock, 0, {{0, 0x00}, {5, 0x00}});
    spare(rig, 1, kBlock, 0, {{9, 0x00}});
    spare(rig, 2, kBlock, 0, {{5, 0x00}});
    spare(rig, 3, kBlock, 0, {{0, 0x00}});
    EXPECT_EQ(scan(rig), 0x9);
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock + 1], 0);
}

TEST(VuvArazScan, PageCheckStyleHandsTheSchemeTheComparedWordsUntilASocketFails)
{
    RigConfig c = scripted();
    c.settings.set_number("bad block detection", 1);
    c.script.style = BadBlockMgr::BBMARK_PAGECHECK;
    c.script.mark_pages = 2;
    c.script.mark_page_numbers = {0, 5};
    c.script.expected = {0xFFFF, 0xFFFF};
    c.script.fills_info = true;
    c.script.info_bytes = {{4, 0x4}};
    std::vector<std::pair<int, std::vector<u16>>> seen; // (block, the first words' socket masks)
    c.script.analyze = [&seen](int n, int block, const u16* words) -> u16 {
        seen.push_back({block * 10 + n, {words[0], words[1], words[2]}});
        return block == 4 && n == 1 ? 0x0400 : 0; // socket 2 fails the check in block 4
    };
    Rig rig(c);
    rig.init();
    std::vector<u8> page(2176, 0xFF);
    page[1] = 0x00;
    rig.nand(2).load_page(4, 5, page);
    EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 0);
    // Blocks 0 to 4, two pages each; block 4's second page stops the scan.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.back(), (std::pair<int, std::vector<u16>>{41, {0, 0x4, 0}}));
    // The scheme's info stands, the default scan did not run.
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[4], 0x4);
    EXPECT_NE(rig.dbg().text().find("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"), std::string::npos);
}

TEST(VuvArazScan, WhenTheSchemeCannotTellTheDefaultScanOrAFailureFollows)
{
    for (u32 detection : {1u, 2u}) {
        RigConfig c = scripted();
        c.settings.set_number("bad block detection", detection);
        c.script.style = BadBlockMgr::BBMARK_PAGECHECK;
        c.hardware.sockets[3].factory_bad_blocks = {kBlock};
        Rig rig(c);
        rig.init();
        rig.host().clear_records();
        const int r = rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get());
        if (detection == 2) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Use BBMARK_DEFAULT BB mark style As error met\n"});
            EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock], 0x8);
        } else {
            // Each socket is named; the scan ends as one whose failures name their sockets.
            EXPECT_EQ(r, VuvAraz::kScanSocketsNamed);
            EXPECT_EQ(rig.host().events(),
                      (std::vector<std::string>{"No bad block information was read back by the page check on Skt4\n",
                                                "No bad block information was read back by the page check on Skt3\n",
                                                "No bad block information was read back by the page check on Skt2\n",
                                                "No bad block information was read back by the page check on Skt1\n",
                                                "BB mark style As error met\n"}));
            EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_BB_DETECT, 0xF, 0, 0}}));
            EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock], 0);
        }
        EXPECT_EQ(rig.host().calls().back(), "BBScanDoneSet(1)");
    }
}

TEST(VuvArazScan, NoSocketLeftAfterASchemeStyle)
{
    RigConfig c = scripted();
    c.settings.set_number("bad block detection", 1);
    c.script.style = BadBlockMgr::BBMARK_PAGECHECK;
    c.script.mark_pages = 1;
    c.script.mark_page_numbers = {0};
    c.script.analyze = [](int, int, const u16*) -> u16 { return 0x0F00; };
    Rig rig(c);
    rig.init();
    rig.host().SocketStateSet(SKT_STATE_DISABLED, 1);
    rig.host().SocketStateSet(SKT_STATE_DISABLED, 2);
    rig.host().SocketStateSet(SKT_STATE_DISABLED, 3);
    rig.host().SocketStateSet(SKT_STATE_DISABLED, 4);
    EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 1);
    EXPECT_NE(rig.dbg().text().find("No active sockets left!\n"), std::string::npos);
}

TEST(VuvArazScan, TableStyleReadsTheSchemesPagesUntilItHasEnough)
{
    RigConfig c = scripted({4, 4, 64, 8, 8, 1});
    c.settings.set_number("bad block detection", 1);
    c.script.style = BadBlockMgr::BBMARK_TABLE;
    c.script.table_pages = {{2, 0}, {2, 1}, {3, 3}};
    c.script.table_answers = {1, 0, 1};
    c.script.fills_info = true;
    Rig rig(c);
    rig.init();
    std::vector<u8> page(72);
    for (u32 i = 0; i < page.size(); ++i)
        page[i] = static_cast<u8>(i + 1);
    rig.nand(1).load_page(2, 1, page);
    EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 0);
    const auto& reads = ScriptedScheme::table_reads();
    ASSERT_EQ(reads.size(), 2u); // the second page's answer 0 ends the table
    ASSERT_EQ(reads[1][1].size(), 72u);
    // An 8-bit device's byte comes in the low byte, 0 in the high byte.
    EXPECT_EQ(reads[1][1][0], 0x0001);
    EXPECT_EQ(reads[1][1][71], 0x0048);
    EXPECT_EQ(reads[1][0][0], 0x00FF);
}

// The table of the scripted scheme calls block 2 bad in socket index 0; the factory marks read
// bad on block 3 in socket indexes 0 and 1, on block 1 in index 2 and on block 2 in index 3.
RigConfig table_and_marks()
{
    RigConfig c = scripted({4, 4, 64, 8, 8, 1});
    c.settings.set_number("bad block detection", 1);
    c.script.style = BadBlockMgr::BBMARK_TABLE;
    c.script.table_pages = {{0, 0}};
    c.script.table_answers = {1};
    c.script.fills_info = true;
    c.script.info_bytes = {{2, 0x1}};
    c.hardware.sockets[0].factory_bad_blocks = {3};
    c.hardware.sockets[1].factory_bad_blocks = {3};
    c.hardware.sockets[2].factory_bad_blocks = {1};
    c.hardware.sockets[3].factory_bad_blocks = {2};
    return c;
}

// A mark that reads bad makes its block bad whatever the scheme's table says, in every socket.
TEST(VuvArazScan, TableStyleCountsEveryMark)
{
    Rig rig(table_and_marks());
    rig.init();
    EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 0);
    const u8* info = rig.alg().m_PrimaryBadBlockInfo_p.get();
    EXPECT_EQ((std::vector<u8>(info, info + 4)), (std::vector<u8>{0, 0x4, 0x9, 0x3}));
}

// Where the data file's marks are not checked, a byte at the mark can be data a job wrote: a mark
// that reads bad on block 6 in socket index 2 is judged by what the mark page holds, before the
// scheme hears of it. The image's page 0 of block 6 carries 0x5A at the mark; the scripted
// scheme's table (or no table at all) calls every block good. Where the scripted scheme lays a
// page of its own there, it is the image's page with its code 0x33 at spare byte 10.
TEST(VuvArazScan, UncheckedMarkIsJudgedByWhatTheMarkPageHolds)
{
    enum class Page {
        AllZero,
        MarkByteOnErased,
        MakersByteOnErased,
        SpareZeroOverData,
        SpareZeroOverEarlierData, // another main area than any page laid there, its spare area 0x00
        ImagePage,
        ImagePageMarkedOver,
        ImagePageMarkedOver5A,
        ImagePageEarlierByte,
        OwnPage,            // the scheme's page as it lays it
        OwnPageMarkedOver,  // the same with 0x00 at the mark and at spare byte 20
        OwnPageEarlierByte, // the same with 0xA5 at the mark
    };
    // What the scripted scheme lays at block 6 page 0 of socket index 2.
    enum class Own {
        None,
        Coded,      // the image's page with its code
        AllZero,    // a page of zeros (a list page zero but for its entries, none listed)
        FieldAtMark // its code, with the mark byte taken from the device as a field
    };
    struct Case {
        const char* name;
        Page page;
        bool table;   // the scheme's table answers (else the default scan)
        bool bad;     // block 6 ends on socket index 2's list
        const char* line; // the event-log line that names the block, or nullptr
        Own own = Own::None;
        const char* unproven = nullptr; // the line that names the bytes that differ
    };
    const char* untold = "Block 6 reads bad by its mark on Skt2 over data a job wrote there, and the two cannot be "
                         "told apart: ";
    const std::string untold_good = std::string(untold) + "the bad block table read back calls it good, and it is "
                                                          "taken as good\n";
    const std::string untold_bad = "Block 6 reads bad by its mark on Skt2 over bytes that are not a mark as marks are "
                                   "made, and the two cannot be told apart: it is taken as bad, as its mark reads\n";
    const char* image = "Block 6 on Skt2 reads bad by its mark where its pages are the image's own, byte for byte: "
                        "taken as the image's data\n";
    const char* own_taken = "Block 6 page 0 on Skt2 reads as marks are made and is the scheme's own page there: taken "
                            "as the scheme's page\n";
    const char* earlier = "Block 6 page 0 on Skt2 is neither a mark as marks are made nor a page a job lays there: "
                          "it differs from the nearest such page at spare bytes 0\n";
    const char* field = "Block 6 page 0 on Skt2 is neither a mark as marks are made nor a page a job lays there "
                        "(the scheme lays its own page there from a field at the mark, which proves nothing), and "
                        "reads 0x00 at spare bytes 0, where the mark is read: taken as a mark, whatever a table read "
                        "back says (0x00 that an earlier image left there reads the same)\n";
    const char* zero_earlier = "Block 6 page 0 on Skt2 is neither a mark as marks are made nor a page a job lays "
                               "there, and reads 0x00 at spare bytes 0, where the mark is read: taken as a mark, "
                               "whatever a table read back says (0x00 that an earlier image left there reads the "
                               "same)\n";
    const Case cases[] = {
        {"every byte at the mark's value", Page::AllZero, true, true, nullptr},
        {"every byte at the mark's value, where the scheme lays another page", Page::AllZero, true, true, nullptr,
         Own::Coded},
        {"the same where the layout writes such a page of its own", Page::AllZero, true, false, own_taken,
         Own::AllZero},
        {"a mark byte on an erased page", Page::MarkByteOnErased, true, true, nullptr},
        {"the maker's byte on an erased page", Page::MakersByteOnErased, false, true, nullptr},
        {"the image's page", Page::ImagePage, true, false, image},
        {"the image's page, no table", Page::ImagePage, false, false, image},
        {"the scheme's own page", Page::OwnPage, true, false, nullptr, Own::Coded},
        {"the scheme's own page, no table", Page::OwnPage, false, false, nullptr, Own::Coded},
        {"the scheme's own page with a mark of two bytes made over it", Page::OwnPageMarkedOver, true, true, nullptr,
         Own::Coded},
        {"the scheme's own page with an earlier byte at the mark: the table stands", Page::OwnPageEarlierByte, true,
         false, untold_good.c_str(), Own::Coded, earlier},
        {"a page laid from a field at the mark that reads other than 0x00 is the scheme's page", Page::OwnPage, true,
         false, nullptr, Own::FieldAtMark},
        {"the same without a table", Page::OwnPage, false, false, nullptr, Own::FieldAtMark},
        {"a field at the mark that reads 0x00 lays no page: 0x00 at the mark is a mark", Page::OwnPageMarkedOver,
         true, true, nullptr, Own::FieldAtMark, field},
        {"the same without a table", Page::OwnPageMarkedOver, false, true, nullptr, Own::FieldAtMark, field},
        {"the image's page with bits cleared at the mark", Page::ImagePageMarkedOver, true, true, nullptr},
        {"the same without a table", Page::ImagePageMarkedOver, false, true, nullptr},
        {"an earlier image's byte at the mark: the table stands", Page::ImagePageEarlierByte, true, false,
         untold_good.c_str(), Own::None, earlier},
        {"the same without a table: the scan stands", Page::ImagePageEarlierByte, false, true, untold_bad.c_str(),
         Own::None, earlier},
        {"the image's page with its whole spare area zeroed", Page::SpareZeroOverData, true, true, nullptr},
        {"an earlier image's data with its whole spare area zeroed: 0x00 at the mark is a mark, whatever the table "
         "says",
         Page::SpareZeroOverEarlierData, true, true, nullptr, Own::None, zero_earlier},
        {"the same without a table", Page::SpareZeroOverEarlierData, false, true, nullptr, Own::None, zero_earlier},
        {"the image's 0x5A at the mark read as 0x00: the image's page with a mark made over it",
         Page::ImagePageMarkedOver5A, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = scripted();
        cfg.settings.set_number("Check BB Marker In DataFile", 0);
        if (c.table) {
            cfg.settings.set_number("bad block detection", 1);
            cfg.script.style = BadBlockMgr::BBMARK_TABLE;
            cfg.script.table_pages = {{0, 0}};
            cfg.script.table_answers = {1};
            cfg.script.fills_info = true;
        }
        if (c.page == Page::MakersByteOnErased)
            cfg.settings.set_number("BB: mark position", 4);
        Rig rig(cfg);
        const Geometry g(cfg.shape);
        // The image's byte at the mark: none where a mark is made over its page.
        const bool markedOver = c.page == Page::ImagePageMarkedOver;
        std::vector<u8> page = init_with_image(rig, g, 0, markedOver ? 0xFF : 0x5A);
        std::vector<u8> coded = page;
        coded[g.main_bytes + 10] = 0x33;
        if (c.own != Own::None)
            script().lay_own_pages = [c, coded, &g](u32 block, u32 p, u32 socket, bbm::DeviceFields& device,
                                                     std::vector<std::vector<u8>>& laid) {
                if (block != kBlock || p != 0 || socket != 2)
                    return;
                std::vector<u8> own = c.own == Own::AllZero ? std::vector<u8>(coded.size(), 0x00) : coded;
                if (c.own == Own::FieldAtMark)
                    own[g.main_bytes] = device.Byte(g.main_bytes);
                laid.push_back(own);
            };
        switch (c.page) {
        case Page::AllZero: std::fill(page.begin(), page.end(), u8{0x00}); break;
        case Page::MarkByteOnErased:
        case Page::MakersByteOnErased: std::fill(page.begin(), page.end(), u8{0xFF}); page[g.main_bytes] = 0x00; break;
        case Page::SpareZeroOverData: std::fill(page.begin() + g.main_bytes, page.end(), u8{0x00}); break;
        case Page::SpareZeroOverEarlierData:
            for (std::size_t i = 0; i < g.main_bytes; ++i)
                page[i] = static_cast<u8>(page[i] ^ 0x5A);
            std::fill(page.begin() + g.main_bytes, page.end(), u8{0x00});
            break;
        case Page::ImagePage: break;
        case Page::ImagePageMarkedOver:
        case Page::ImagePageMarkedOver5A: page[g.main_bytes] = 0x00; break;
        case Page::ImagePageEarlierByte: page[g.main_bytes] = 0xA5; break;
        case Page::OwnPage: page = coded; break;
        case Page::OwnPageMarkedOver:
            page = coded;
            page[g.main_bytes] = 0x00;
            page[g.main_bytes + 20] = 0x00;
            break;
        case Page::OwnPageEarlierByte:
            page = coded;
            page[g.main_bytes] = 0xA5;
            break;
        }
        rig.nand(2).load_page(kBlock, 0, page);
        rig.host().clear_records();
        EXPECT_EQ(scan(rig), c.bad ? 0x4 : 0);
        EXPECT_EQ(rig.count_events("reads bad by its mark") + rig.count_events("reads as marks are made"),
                  c.line ? 1 : 0);
        if (c.line) {
            EXPECT_EQ(rig.count_events(c.line), 1);
        }
        EXPECT_EQ(rig.count_events("is neither a mark as marks are made"), c.unproven ? 1 : 0);
        if (c.unproven) {
            EXPECT_EQ(rig.count_events(c.unproven), 1);
        }
    }
}

// A mark taken for a mark against the table's answer, on a block the scheme's map still writes
// (the scripted map is the identity whatever the list says): the socket fails at power-up with a
// line that names what the map puts there and a failure record that names the block, before
// anything is erased. Where the map writes nothing there, the block is only kept as bad.
TEST(VuvArazScan, MarkAgainstTheTableFailsTheSocketWhereTheMapStillWritesTheBlock)
{
    struct Case {
        const char* name;
        bool programmed; // block 6 in the program list
        bool own;        // the scheme's own block 6 (a pre-program block) goes there
        const char* line;
    };
    const Case cases[] = {
        {"image block", true, false,
         "Block 6 reads bad by its mark on Skt2, where the page check calls it good and the map puts image block 6\n"},
        {"the scheme's own block", false, true,
         "Block 6 reads bad by its mark on Skt2, where the page check calls it good and the map puts the scheme's own "
         "pages there\n"},
        {"nothing", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = scripted();
        cfg.settings.set_number("Check BB Marker In DataFile", 0);
        cfg.settings.set_number("bad block detection", 1);
        cfg.script.style = BadBlockMgr::BBMARK_PAGECHECK;
        cfg.script.mark_pages = 1;
        cfg.script.mark_page_numbers = {2};
        cfg.script.analyze = [](int, int, const u16*) -> u16 { return 0; };
        cfg.script.fills_info = true;
        if (c.own) {
            cfg.script.pre_prog_blocks = 1;
            cfg.script.pre_prog = {kBlock};
        }
        Rig rig(cfg);
        rig.init();
        rig.nand(2).mark_bad(kBlock, {0, 1, 63});
        if (!c.programmed)
            rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, kBlock, false);
        EXPECT_EQ(rig.alg().PowerUp(), 0u);
        EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock], 0x4);
        const std::vector<FailRecord> failed = {{AlgorithmTypes::READ, 0x4, kBlock << 12, 1}};
        EXPECT_EQ(rig.host().failures(), c.line ? failed : std::vector<FailRecord>{});
        EXPECT_EQ(rig.count_events("reads bad by its mark on Skt2"), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_EQ(rig.count_events(c.line), 1);
        }
    }
}

// A table scheme copies each socket's page out of the scan's words with BBTable_Flexmemcpy (the
// words taken as bytes, whole page, bus width), then swaps the byte order of the bus width: it
// must get the device's bytes, on either bus.
TEST(VuvArazScan, TableStyleWordsCopyToTheDevicesBytes)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SCOPED_TRACE(int{width});
        RigConfig c = scripted({4, 4, 64, 8, width, 1});
        c.settings.set_number("bad block detection", 1);
        c.script.style = BadBlockMgr::BBMARK_TABLE;
        c.script.table_pages = {{3, 2}};
        c.script.table_answers = {0};
        c.script.fills_info = true;
        Rig rig(c);
        rig.init();
        const u32 bytes = 72u * width / 8;
        std::vector<u8> page(bytes);
        for (u32 i = 0; i < bytes; ++i)
            page[i] = static_cast<u8>(i + 1); // 01 02 03 04 ...
        rig.nand(2).load_page(3, 2, page);
        EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get()), 0);
        ASSERT_EQ(ScriptedScheme::table_bytes().size(), 1u);
        std::vector<u8> copied = ScriptedScheme::table_bytes()[0][2];
        EXPECT_EQ(copied, page);
        EXPECT_EQ(ScriptedScheme::table_bytes()[0][0], std::vector<u8>(bytes, 0xFF)); // an erased page

        // After the swap, bytes 2k and 2k + 1 are the low and the high byte of word k on a 16-bit
        // bus (word k is bytes 2k, 2k + 1 of the page, high first); an 8-bit page stays as read.
        rig.alg().m_bb_mgr_p->BBMgr_SwapEndian(copied.data(), 0, nullptr, 0);
        std::vector<u8> expected = page;
        if (width == 16)
            for (u32 k = 0; k < bytes; k += 2)
                std::swap(expected[k], expected[k + 1]);
        EXPECT_EQ(copied, expected);
    }
}

TEST(VuvArazScan, TableStyleStopsAtThePagesOfTheDevice)
{
    RigConfig c = scripted({4, 4, 64, 8, 8, 1});
    c.settings.set_number("bad block detection", 1);
    c.script.style = BadBlockMgr::BBMARK_TABLE;
    c.script.table_pages = {{1, 2}};
    c.script.table_num_pages = 1000;
    c.script.fills_info = true;
    Rig rig(c);
    rig.init();
    rig.alg().BadBlockMemUpdate(rig.alg().m_PrimaryBadBlockInfo_p.get());
    EXPECT_EQ(ScriptedScheme::table_reads().size(), 16u); // 4 blocks of 4 pages
}

TEST(VuvArazScan, ABlockAfterAFoundMarkGoesWithoutIdReadWhenTheDeviceAsks)
{
    for (bool rule : {false, true}) {
        RigConfig c;
        c.device = [rule](sim::TestDevice& d) {
            if (rule)
                d.parms().reserved4 |= 0x2;
        };
        c.hardware.sockets[0].factory_bad_blocks = {kBlock};
        Rig rig(c);
        rig.init();
        rig.trace(true);
        EXPECT_EQ(scan(rig), 0x1);
        // With the rule the Read-ID command goes out twice per check, and block 7 has none.
        EXPECT_EQ(count(commands(rig.nand(1)), 0x90), rule ? 2 * 15 : 16);
    }
}

TEST(VuvArazScan, ZeroFillWritesTheMarkPagesOfTheSocketsWhereTheBlockIsBad)
{
    RigConfig c;
    c.settings.set_number("Fill00 to Initial BB", 1);
    c.hardware.sockets[1].factory_bad_blocks = {kBlock};
    Rig rig(c);
    rig.init();
    rig.alg().PowerUp();
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock], 0x2);
    for (u32 page : {0u, 1u, 63u}) {
        EXPECT_EQ(rig.nand(1).page(kBlock, page), std::vector<u8>(2176, 0x00)) << page;
        for (int s : {0, 2, 3})
            EXPECT_TRUE(rig.nand(s).erased(kBlock, page)) << s;
    }
    EXPECT_TRUE(rig.nand(1).erased(kBlock, 2));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
}

// While a byte at the mark may be data, the zero fill waits for the verdict: a block whose mark
// page is the image's own keeps it, a factory-bad block gets the zeros.
TEST(VuvArazScan, ZeroFillWaitsUntilAMarkIsJudged)
{
    RigConfig c;
    c.settings.set_number("Fill00 to Initial BB", 1);
    c.settings.set_number("Check BB Marker In DataFile", 0);
    c.hardware.sockets[1].factory_bad_blocks = {9};
    Rig rig(c);
    const std::vector<u8> page = init_with_image(rig, Geometry(c.shape), 1, 0x00);
    rig.nand(1).load_page(kBlock, 1, page);
    rig.alg().PowerUp();
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[kBlock], 0);
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[9], 0x2);
    EXPECT_EQ(rig.nand(1).page(kBlock, 1), page);
    EXPECT_TRUE(rig.nand(1).erased(kBlock, 0));
    EXPECT_EQ(rig.nand(1).page(9, 0), std::vector<u8>(2176, 0x00));
}

TEST(VuvArazScan, IsBlockBadAsksTheInfoOfThePowerUp)
{
    RigConfig c;
    c.hardware.sockets[2].factory_bad_blocks = {3};
    Rig rig(c);
    rig.init();
    rig.alg().PowerUp();
    EXPECT_TRUE(rig.alg().IsBlockBad(2, 3));
    EXPECT_FALSE(rig.alg().IsBlockBad(1, 3));
    const sim::HostError e = host_error([&] { rig.alg().IsBlockBad(0, 16); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.message(), "assert failed: nBlockNum<m_DevBlocks");
}
