// Kolvaro (118) on a bench: the three region walks with the bad blocks they record, the program
// list, the refusals, and the system block's eight device pages, worked out here from a model of
// the system block, the page format and the chunk parity's own shift register.
#include <gtest/gtest.h>

#include "tests/schemes/bbt/kolvaro_pages.h"
#include "tests/schemes/bbt/bbt_bench.h"

using namespace bbttest;
using kolvarotest::DevicePage;
using kolvarotest::SystemBlock;

namespace {
constexpr const char* kFile = "..\\BBMgr_KolvaroW4_Skip";
constexpr u32 kN = 2008; // NumBlocksProgGet on the build's device: 2048 - 40

sim::Settings Sizes(u32 boot, u32 data1, u32 data2)
{
    sim::Settings s;
    s.set_number("Kolvaro_Skip: Boot and DMSS Size (in blocks)", boot);
    s.set_number("Kolvaro_Skip: Data 1 Size (in blocks)", data1);
    s.set_number("Kolvaro_Skip: Data 2 Size (in blocks)", data2);
    return s;
}

void ExpectSystemPages(Scheme& f, int socket, const std::array<std::vector<u32>, 3>& recorded)
{
    const Page system = SystemBlock(recorded);
    for (u32 p = 0; p < 8; ++p)
        EXPECT_EQ(f.socket_page(0, p, socket), DevicePage(system, p)) << "socket " << socket << " page " << p;
}
} // namespace

TEST(Kolvaro, RegionsWithoutBadBlocks)
{
    Scheme f(118, Geometry{}, Sizes(10, 100, 200));
    std::vector<sim::ListCall> calls;
    for (const auto& [first, end] : {std::pair{10u, 384u}, {484u, 1024u}, {1224u, 2047u}})
        for (u32 b = first; b < end; ++b)
            calls.push_back({1, b, false});
    calls.push_back({1, 0, true});
    calls.push_back(sim::kCommit);
    EXPECT_EQ(f.bench.host().list_calls(), calls);
    ASSERT_FALSE(Evaluate(*f.s, {}));
    for (u32 l : {0u, 9u, 384u, 483u, 1024u, kN - 1})
        EXPECT_EQ(PhysicalOf(*f.s, l, 3), l) << l;
    for (u32 l : {10u, 383u, 484u, 1023u})
        ExpectError(host_error([&] { PhysicalOf(*f.s, l, 0); }), 553, kFile,
                    "A bad block (unused) padding sector is being translated.", std::to_string(l));
    for (int s = 0; s < 4; ++s)
        ExpectSystemPages(f, s, {});
    // Pages from 8 on, and other blocks, are the image's.
    ImageBlock b0(f.g, 0);
    EXPECT_EQ(PageOf(*f.s, b0, 0, 8).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(Kolvaro, BadBlocksRecordedPerDrive)
{
    Scheme f(118, Geometry{}, Sizes(10, 100, 200));
    // Index 1: block 5 bad; index 2: the first blocks of Data 1 and Data 2; index 3: 300 lies past
    // the boot walk and is not recorded, 400 is passed over by the Data 1 walk.
    ASSERT_FALSE(Evaluate(*f.s, {{{}, {5}, {384, 1024}, {300, 400}}}));
    for (u32 l = 0; l < 10; ++l)
        EXPECT_EQ(PhysicalOf(*f.s, l, 1), l < 5 ? l : l + 1) << l;
    EXPECT_EQ(PhysicalOf(*f.s, 384, 2), 385u);
    EXPECT_EQ(PhysicalOf(*f.s, 1024, 2), 1025u);
    EXPECT_EQ(PhysicalOf(*f.s, kN - 1, 2), kN);
    EXPECT_EQ(PhysicalOf(*f.s, 399, 3), 399u);
    EXPECT_EQ(PhysicalOf(*f.s, 400, 3), 401u);
    ExpectSystemPages(f, 0, {});
    ExpectSystemPages(f, 1, {{{5}, {}, {}}});
    ExpectSystemPages(f, 2, {{{}, {384}, {1024}}});
    ExpectSystemPages(f, 3, {{{}, {400}, {}}});
    // Drive 0's entry for block 5 is 80 (50 00 00 00) at 0xA0C: page 1, chunk 1, byte 12, in
    // device order.
    const Page p1 = f.socket_page(0, 1, 1);
    EXPECT_EQ(Page(p1.begin() + 528 + 12, p1.begin() + 528 + 16), (Page{0, 0, 0, 0x50}));
}

TEST(Kolvaro, DeviceOrderAndParity)
{
    Scheme f(118, Geometry{}, Sizes(10, 100, 200));
    ASSERT_FALSE(Evaluate(*f.s, {}));
    // The value 3 at 0x200 (03 00 00 00) reads 00 00 00 03; "TIRV" reads "VRIT".
    const Page p0 = f.socket_page(0, 0, 0);
    EXPECT_EQ(Page(p0.begin() + 528, p0.begin() + 532), (Page{0, 0, 0, 3}));
    EXPECT_EQ(Page(p0.begin(), p0.begin() + 4), (Page{'V', 'R', 'I', 'T'}));
    // Pages 5 and 6 hold only 0xFF: each chunk is 520 x FF and its parity.
    const Page ff_chunk = [] {
        Page c(528, 0xFF);
        const u8 parity[] = {0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB};
        std::copy(parity, parity + 8, c.begin() + 520);
        return c;
    }();
    for (u32 p : {5u, 6u}) {
        const Page page = f.socket_page(0, p, 2);
        for (u32 c = 0; c < 4; ++c)
            EXPECT_EQ(Page(page.begin() + 528 * c, page.begin() + 528 * (c + 1)), ff_chunk) << p << " " << c;
        EXPECT_EQ(Page(page.begin() + 2112, page.end()), Page(64, 0xFF)); // past the page image
    }
    // Each page is printed on the debug channel.
    f.bench.dbg().clear();
    f.socket_page(0, 0, 0);
    const std::string text = f.bench.dbg().text();
    EXPECT_EQ(text.rfind("PageDataGet Function Out BlockNum = 0, PageNum = 0\n\n\n\n SKT num = 4\n\n\n00000000 :56 52 49 54 ", 0),
              0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("\n00000830 :"), std::string::npos);
    EXPECT_EQ(text.find("\n00000840 :"), std::string::npos);
}

TEST(Kolvaro, RegionOverflow)
{
    // 384 boot blocks with a bad one among them reach into Data 1: that socket fails with its
    // line, the others go on.
    Scheme f(118, Geometry{}, Sizes(384, 0, 0));
    EXPECT_FALSE(Evaluate(*f.s, {{{}, {}, {17}, {}}}));
    EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_EQ(f.bench.host().events().back(), "Device Block in block map exceeds device FS start on DUT2 \n");
}

TEST(Kolvaro, RefusedSetUps)
{
    Geometry small;
    small.dev_blocks = small.img_blocks = 1024;
    Geometry small_page;
    small_page.page_size = 512;
    small_page.spare_words = 16;
    const std::vector<std::tuple<sim::Settings, Geometry, std::string>> cases = {
        {Sizes(385, 0, 0), {}, "Too many bytes in Boot and DMSS Code"},
        {Sizes(0, 641, 0), {}, "Data 1 Size too large"},
        {Sizes(0, 0, 1024), {}, "Data 2 Size too large"},
        {Sizes(0, 0, 0), small, "Device not supported by this BBM"},
        {Sizes(0, 0, 0), small_page, "Device not supported by this BBM"},
        {MemAllocFailsAt(1), {}, "Malloc is not successful."},
        {Sizes(0, 5, 6), {},
         "Kolvaro_Skip: Boot and DMSS Size (in blocks) is 0: the system block needs block 0 of the boot region."},
    };
    for (const auto& [settings, g, message] : cases)
        ExpectInitRefused(118, g, kFile, message, settings);
    EXPECT_EQ(DestructorText(118, Geometry{}, Sizes(10, 100, 200)), "BBMgr_KolvaroW4_Skip: dtor\nBadBlockMgr: dtor\n");
}
