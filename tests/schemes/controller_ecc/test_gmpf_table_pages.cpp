// The flash bad-block table pages of id 220, byte by byte: the spare data and the parity of a
// table without bad blocks as the Part gives them, the two-bit entries at their page offsets,
// every chunk a code word of the controller's Reed-Solomon code (checked with arithmetic of
// the test's own), the mirror, the 16-bit swap and the parity self-check.
#include <gtest/gtest.h>

#include <algorithm>

#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/ecc/rs_reference.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr u32 kPageBytes = 2176;

// Whether the 528-byte chunk at `offset` is a code word of the i.MX35 NFC code: 462 symbols
// from its inverted bytes 0 .. 518 and the six low bits of byte 519 read as 0xFF, then the
// eight parity symbols from its bytes 519 .. 527; roots alpha^1 .. alpha^8 over GF(2^9).
bool is_code_word(const Page& page, std::size_t offset)
{
    Page chunk(page.begin() + static_cast<std::ptrdiff_t>(offset), page.begin() + static_cast<std::ptrdiff_t>(offset + 528));
    const Page parity(chunk.begin() + 519, chunk.end());
    chunk[519] = 0xFF;
    rsref::Symbols word = rsref::symbols_of(chunk, 4158, 0xFF, 9, 462);
    const rsref::Symbols regs = rsref::symbols_of(parity, 72, 0xFF, 9, 8);
    word.insert(word.end(), regs.begin(), regs.end());
    return rsref::has_roots(word, 8, 9, 0x211);
}

// A scheme of id 220 with "BBT Enabled" 0 whose table partition is the device's last eight
// blocks, powered up with these bad blocks.
struct TableRig : GmpfRig {
    explicit TableRig(const BadBlocks& bad, const Geometry& geometry = {}, sim::Settings settings = {},
                      std::vector<std::pair<std::string, u32>> numbers = {})
        : GmpfRig(220, {{0, geometry.dev_blocks - 9, 100}, {geometry.dev_blocks - 8, geometry.dev_blocks - 1, 2}},
                  with_table(numbers), geometry, std::move(settings))
    {
        init();
        EXPECT_FALSE(power_up(bad));
        bench.host().clear_records();
    }
    static std::vector<std::pair<std::string, u32>> with_table(std::vector<std::pair<std::string, u32>> numbers)
    {
        numbers.emplace_back("BBT Enabled", 0);
        return numbers;
    }
    // Page 0 of logical block `block` for each socket.
    std::array<Page, 4> pages(u32 block, BadBlockMgr::DATA_MODE_E want_mode = BadBlockMgr::DATA_MODE_PER_SOCKET)
    {
        return page0_per_socket(*scheme, g, block, want_mode);
    }
};

Page with_parity(Page p, const std::vector<u8>& chunk0_parity)
{
    std::copy(chunk0_parity.begin(), chunk0_parity.end(), p.begin() + 519);
    return p;
}
} // namespace

// No bad block: bytes 0 .. 511 0xFF, the spare data and the Part's parity in chunk 0, chunks
// 1 .. 3 0xFF throughout (an erased chunk's parity is 0xFF), bytes 2112 .. 2175 0xFF.
TEST(GmpfTablePages, NoBadBlock)
{
    TableRig rig({});
    const Page main = with_parity(model_table_page(kPageBytes, true, {}), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
    const Page mirror = with_parity(model_table_page(kPageBytes, false, {}), Hex("C8 2B 8B C6 30 9A EB 9B 35"));
    EXPECT_EQ(Page(main.begin() + 512, main.begin() + 528),
              Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
    // The test's own parity model agrees with the Part's values.
    EXPECT_EQ(model_table_page_with_parity(kPageBytes, true, {}), main);
    EXPECT_EQ(model_table_page_with_parity(kPageBytes, false, {}), mirror);
    for (const Page& p : rig.pages(2047))
        EXPECT_EQ(p, main);
    EXPECT_TRUE(rig.posted("ecc-SanityChk blk:2047  C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_TRUE(rig.posted("ecc-tbl0Check blk:2047  C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_TRUE(rig.posted("Added BB-TABLE in image.bin 2047 0 42 62"));
    for (const Page& p : rig.pages(2046))
        EXPECT_EQ(p, mirror);
    EXPECT_TRUE(rig.posted("Added BB-TABLE in image.bin 2046 0 31 74"));
}

// Where a block's two bits lie: block 0 in bits 0 and 1 of byte 0, block 2047 in bits 6 and 7
// of byte 511, block 2048 in byte 528 (chunk 1), block 8191 in the last table byte, 2095.
TEST(GmpfTablePages, EntryOffsets)
{
    struct Case {
        u32 block, offset;
        u8 value;
    };
    for (const Case c : {Case{0, 0, 0xFC}, Case{1, 0, 0xF3}, Case{6, 1, 0xCF}, Case{2047, 511, 0x3F},
                         Case{2048, 528, 0xFC}, Case{4096, 1056, 0xFC}, Case{8191, 2095, 0x3F}}) {
        Page p(2176, 0xFF);
        EXPECT_EQ(flashbbt::MarkBlockBad(p, c.block), c.offset) << c.block;
        EXPECT_EQ(p[c.offset], c.value) << c.block;
        EXPECT_EQ(std::count(p.begin(), p.end(), 0xFF), 2175) << c.block;
    }
    Page p(2176, 0xFF);
    flashbbt::MarkBlockBad(p, 8192); // no entry
    EXPECT_EQ(p, Page(2176, 0xFF));
}

// Every chunk of a page with entries stays a code word; the last block's entry is byte 511.
TEST(GmpfTablePages, EntriesAndParity)
{
    TableRig rig({{{}, {4}, {2047}, {1, 2, 3, 6}}}, {}, {}, {{"Debug Messages in Eventlog", 2}});
    const std::array<Page, 4> pages = rig.pages(2047);
    const std::array<std::vector<u32>, 4> bad = {{{}, {4}, {2047}, {1, 2, 3, 6}}};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const Page model = model_table_page(kPageBytes, true, bad[s]);
        // Everything but the parity of chunk 0 is the model's.
        EXPECT_TRUE(std::equal(pages[s].begin(), pages[s].begin() + 519, model.begin()));
        EXPECT_TRUE(std::equal(pages[s].begin() + 528, pages[s].end(), model.begin() + 528));
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_TRUE(is_code_word(pages[s], 528 * c)) << "chunk " << c;
        EXPECT_EQ(pages[s], model_table_page_with_parity(kPageBytes, true, bad[s]));
    }
    EXPECT_EQ(pages[1][1], 0xFC);
    EXPECT_EQ(pages[2][511], 0x3F);
    EXPECT_EQ(pages[3][0], 0x03);
    EXPECT_EQ(pages[3][1], 0xCF);
    EXPECT_NE(Page(pages[1].begin() + 519, pages[1].begin() + 528), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
    // Level 2: each entry added is posted.
    EXPECT_TRUE(rig.posted("Dut: 3 Tbl:1: Adding B.Blk#    4 loc:   1 dat:fc  0"));
    EXPECT_TRUE(rig.posted("Dut: 2 Tbl:1: Adding B.Blk# 2047 loc: 1ff dat:3f  3"));
    EXPECT_TRUE(rig.posted("ecc-tbl1Check blk:2047  FF FF FF FF FF FF FF FF FF"));
    EXPECT_FALSE(rig.posted("ecc-tbl2Check blk:2047  FF FF FF FF FF FF FF FF FF"));
}

// On a device of 4096 blocks block 2048 is the first entry of chunk 1, at page byte 528.
TEST(GmpfTablePages, SecondChunkOnALargerDevice)
{
    Geometry g;
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    TableRig rig({{{2048}, {4095}, {}, {}}}, g);
    const std::array<Page, 4> pages = rig.pages(4095);
    EXPECT_EQ(pages[0][528], 0xFC);
    EXPECT_EQ(pages[1][528 + 511], 0x3F);
    EXPECT_EQ(Page(pages[0].begin() + 519, pages[0].begin() + 528), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_TRUE(is_code_word(pages[0], 528));
    EXPECT_TRUE(is_code_word(pages[1], 528));
    EXPECT_EQ(pages[0], [&] {
        Page m = model_table_page(kPageBytes, true, {2048});
        std::copy(pages[0].begin() + 519, pages[0].begin() + 528, m.begin() + 519);
        std::copy(pages[0].begin() + 528 + 519, pages[0].begin() + 1056, m.begin() + 528 + 519);
        return m;
    }());
}

// The pages follow the Linux MTD flash bad-block table: pattern "Bbt0" (mirror "1tbB") with
// a version byte behind it, and two bits per block from bit 0 of byte 0 on, 11 good, 00 bad.
TEST(GmpfTablePages, LinuxMtdPatternAndEncoding)
{
    const std::vector<u32> bad = {3, 4, 5, 511, 512, 1000, 2046};
    TableRig rig(BadBlocks{bad, {}, {}, {}});
    const Page main = rig.pages(2047)[0];
    const Page mirror = rig.pages(2046)[0];
    EXPECT_EQ(std::string(main.begin() + 512, main.begin() + 516), "Bbt0");
    EXPECT_EQ(std::string(mirror.begin() + 512, mirror.begin() + 516), "1tbB");
    EXPECT_EQ(main[516], 1);
    EXPECT_EQ(mirror[516], 1);
    for (const Page* p : {&main, &mirror})
        for (u32 b = 0; b < 2048; ++b) {
            const u32 bits = ((*p)[b >> 2] >> ((b & 3) * 2)) & 3;
            const bool listed = std::find(bad.begin(), bad.end(), b) != bad.end();
            EXPECT_EQ(bits, listed ? 0u : 3u) << b;
        }
}

// On a 16-bit bus the bytes of every word are exchanged when host option 8 is 0.
TEST(GmpfTablePages, SixteenBitSwapByHostOption)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    std::array<Page, 2> by_option;
    for (u32 option : {0u, 1u}) {
        sim::Settings s;
        s.set_number("sim.host_option_8", option);
        TableRig rig({{{9}, {}, {}, {}}}, g, s);
        by_option[option] = rig.pages(2047)[0];
    }
    const Page& plain = by_option[1];
    EXPECT_EQ(Page(plain.begin() + 512, plain.begin() + 519), Hex("42 62 74 30 01 FF FF"));
    EXPECT_EQ(plain[2], 0xF3);
    Page swapped = plain;
    for (std::size_t i = 0; i < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    EXPECT_EQ(by_option[0], swapped);
    // An 8-bit bus is never swapped.
    sim::Settings s;
    s.set_number("sim.host_option_8", 0);
    TableRig narrow({{{9}, {}, {}, {}}}, {}, s);
    EXPECT_EQ(narrow.pages(2047)[0][2], 0xF3);
}

// Only the first page of the two table blocks, and only with "BBT Enabled" 0; inactive sockets
// keep the image page.
TEST(GmpfTablePages, ImageDataElsewhere)
{
    sim::Settings three;
    three.set_number("sim.populated", 0x7);
    TableRig rig({}, {}, three);
    BlockWindow w(rig.g, 2047);
    const PageData d = page_data(*rig.scheme, w, 2047, 0);
    EXPECT_EQ(d.data[3], w.page_p(rig.g, 0));
    for (u32 page : {1u, 63u}) {
        const PageData other = page_data(*rig.scheme, w, 2047, page);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(other.data[0], w.page_p(rig.g, page));
    }
    BlockWindow low(rig.g, 2045);
    EXPECT_EQ(page_data(*rig.scheme, low, 2045, 0).data[0], low.page_p(rig.g, 0));
}

// "BBT Enabled" 1: the table blocks carry image data; the main table block is still named
// for pre-programming.
TEST(GmpfTablePages, NoTableWhenDisabled)
{
    GmpfRig off(220, {{0, 2047, 2000}}, {{"BBT Enabled", 1}});
    off.init();
    off.power_up({});
    BlockWindow top(off.g, 2047);
    const PageData image = page_data(*off.scheme, top, 2047, 0);
    EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(image.data[0], top.page_p(off.g, 0));
    // The main table block is programmed first, whatever the setting.
    std::array<u32, 4> phys{};
    EXPECT_EQ(off.scheme->GetNumBlocksPreProg(), 1);
    EXPECT_EQ(off.scheme->GetPreProgBlock(5, phys.data()), 2047u);
    EXPECT_EQ(phys, (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_TRUE(off.posted("PreProgram (BB-table) Block # 2047 "));
}

// The pre-programmed block lands where the table partition moved the main table.
TEST(GmpfTablePages, PreProgrammedBlockFollowsTheMap)
{
    TableRig rig({{{2047}, {}, {2046}, {}}});
    std::array<u32, 4> phys{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(0, phys.data()), 2047u);
    EXPECT_EQ(phys, (std::array<u32, 4>{2046, 2047, 2047, 2047}));
}

// A parity code that does not give the Part's values stops the table with error 552.
TEST(GmpfTablePages, ParitySelfCheck)
{
    struct Faulty : BBMgr_GMPF_NFC_IMX35_BBT {
        using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;
        void ChunkParity(std::span<const u8>, std::span<u8, flashbbt::kParityBytes> parity, u32) override
        {
            std::fill(parity.begin(), parity.end(), u8{0xC8});
        }
    };
    testsupport::SchemeBench bench;
    slottest::set_slots(bench.settings(), {{0, 2039, 100}, {2040, 2047, 2}});
    bench.settings().set_number("BBT Enabled", 0);
    auto scheme = bench.make<Faulty>();
    scheme->Initialize();
    testsupport::SchemeBench::report(*scheme, {});
    scheme->BadBlocksReadNotify();
    BlockWindow w(Geometry{}, 2046);
    const sim::HostError e = host_error([&] { page_data(*scheme, w, 2046, 0); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Bbt0 Signature has wrong ECC value.");
    const std::vector<std::string>& events = bench.host().events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "ecc-SanityChk blk:2046  C8 C8 C8 C8 C8 C8 C8 C8 C8");
    EXPECT_EQ(events.back(), "BB-TABLE ECC Calculation Error! 1 2B C8 ");
}

// Pages under 2112 bytes or devices above 8192 blocks would not hold the table.
TEST(GmpfTablePages, GeometriesWithoutRoomForTheTable)
{
    Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    Geometry large;
    large.dev_blocks = 8193;
    large.img_blocks = 8193;
    Geometry largest = large;
    largest.dev_blocks = 8192;
    const std::pair<Geometry, const char*> cases[] = {
        {small, "Page Size is not supported"}, {large, "BBTable format is wrong."}, {largest, nullptr}};
    for (const auto& [g, error] : cases) {
        GmpfRig rig(220, {{0, 99, 90}}, {}, g);
        slottest::expect_initialize(*rig.scheme, error);
    }
}
