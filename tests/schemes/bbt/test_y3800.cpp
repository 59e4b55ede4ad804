// The Y3800 scheme (id 117): its page parity, the signature and table pages, and the scheme's
// run check, table block and pages on the QMP partitions of the "SMP Partition" keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "schemes/bbt/y3800_pages.h"
#include "support/BadList.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"
#include "support/SchemeRig.h"
#include "tests/schemes/bbt/y3800_reference.h"
#include "tests/schemes/partition/slot_jobs.h"

using namespace testsupport;
namespace y = bbt::y3800;

namespace {

// The length is handed on, so this serves full 512-byte sectors as well as the 29-byte tail of a
// page.
std::vector<u8> Parity(const std::vector<u8>& data)
{
    // The 52-bit remainder leaves the low four bits of the seventh byte at zero, which is why the
    // expected values end in 80, A0 or D0.
    std::vector<u8> p(7);
    y::CalculateECC(p.data(), data.data(), static_cast<u32>(data.size()));
    return p;
}

// There is no bounds check: at + n must not run past the end of the page.
std::vector<u8> Bytes(const std::vector<u8>& page, u32 at, u32 n)
{
    return {page.begin() + at, page.begin() + at + n};
}

TEST(Y3800Pages, ParityOfTheGivenSectors)
{
    std::vector<u8> abc(512, 0x00);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(Parity(std::vector<u8>(512, 0xFF)), Hex("D7 EC 33 C6 69 53 80"));
    // An all-zero sector must give zero parity, so the encoder may neither start from a preset nor
    // invert its result.
    EXPECT_EQ(Parity(std::vector<u8>(512, 0x00)), std::vector<u8>(7, 0x00));
    EXPECT_EQ(Parity(abc), Hex("BC 2E EA 96 F2 DE 80"));
    EXPECT_EQ(Parity(std::vector<u8>(29, 0xFF)), Hex("13 42 A4 88 A1 01 D0"));
}

TEST(Y3800Pages, ParityFollowsTheCodeDefinition)
{
    std::mt19937 rng(117);
    // 29 and 512 are the lengths the pages use; the others show that the parity does not depend on
    // whole sectors or even lengths.
    for (u32 n : {1u, 29u, 200u, 511u, 512u}) {
        std::vector<u8> data(n);
        for (u8& b : data)
            b = static_cast<u8>(rng());
        const std::array<u8, 7> ref = y3800test::ReferenceParity(data);
        EXPECT_EQ(Parity(data), std::vector<u8>(ref.begin(), ref.end())) << n << " bytes";
    }
}

// The layout repeats every 519 bytes, 512 of data and 7 of parity, four times up to 2076. Then
// come 29 bytes with their own parity at 2105, and from 2112 on the page is blank.
TEST(Y3800Pages, SignaturePage)
{
    // The page starts as zeros, so the comparison also proves that the builder fills the unused
    // bytes with 0xFF itself.
    std::vector<u8> page(2176);
    y::BuildSignaturePage(page);
    std::vector<u8> expected(2176, 0xFF);
    expected[3] = 0x00;
    std::ranges::copy(Hex("BB BB AC AC"), expected.begin() + 28);
    std::ranges::copy(Hex("9E 4B 78 80 5E 19 A0"), expected.begin() + 512);
    for (u32 at : {1031u, 1550u, 2069u})
        std::ranges::copy(Hex("D7 EC 33 C6 69 53 80"), expected.begin() + at);
    // The tail is blank on this page, so its parity is that of 29 bytes of 0xFF; on the table page
    // the tail carries BB BB AC AC and the parity differs.
    std::ranges::copy(Hex("13 42 A4 88 A1 01 D0"), expected.begin() + 2105);
    EXPECT_EQ(page, expected);
}

// Each sector holds 256 two-byte entries, and the blocks are chosen on both sides of each sector
// border. Block 255 ends sector 0 at 2 * 255 + 1 = 511; block 256 opens sector 1 at 519 + 1 = 520.
TEST(Y3800Pages, TableEntriesEachInTheirSector)
{
    std::vector<u8> page(2176);
    y::BuildTablePage(page, listed({255, 256, 511, 512, 767, 768}));
    std::vector<u32> low_bytes;
    // Parity bytes differ from 0xFF too, so positions 512 to 518 of each 519-byte group are left
    // out of the search.
    for (u32 i = 0; i < 2076; ++i)
        if (i % 519 < 512 && page[i] != 0xFF)
            low_bytes.push_back(i);
    EXPECT_EQ(low_bytes, (std::vector<u32>{511, 520, 1030, 1039, 1549, 1558}));
    for (u32 at : low_bytes)
        EXPECT_EQ(page[at], 0x3F);
    EXPECT_EQ(Bytes(page, 2076, 29), Hex("FF FF FF FF FF FF FF FF BB BB AC AC FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
                                         "FF FF FF"));
    EXPECT_EQ(Bytes(page, 2105, 7), Hex("80 1E 86 EC 1F 84 90"));
    for (u32 c = 0; c < 4; ++c) {
        // The reference runs over the finished page, so parity computed before the entries were
        // written would not match.
        const std::array<u8, 7> ref = y3800test::ReferenceParity({page.data() + 519 * c, 512});
        EXPECT_EQ(Bytes(page, 519 * c + 512, 7), std::vector<u8>(ref.begin(), ref.end())) << "sector " << c;
    }
    EXPECT_TRUE(std::all_of(page.begin() + 2112, page.end(), [](u8 b) { return b == 0xFF; }));
}

// Four sectors of 256 entries end at block 1023. Higher blocks must be dropped without touching a
// byte, as a write for block 1024 would land behind the last sector's entries.
TEST(Y3800Pages, BlocksFrom1024HaveNoEntry)
{
    std::vector<u8> with(2176), without(2176);
    y::BuildTablePage(with, listed({3, 1023, 1024, 1500, 2047}));
    y::BuildTablePage(without, listed({3, 1023}));
    EXPECT_EQ(with, without);
    EXPECT_EQ(with[y::EntryByte(1023)], 0x3F);
    EXPECT_EQ(y::EntryByte(1023), 2068u);
}

// The scheme from the registry with two partitions, [0, 99] with 90 blocks of data and
// [100, 1999] with 1800.
class Y3800Scheme : public ::testing::Test {
protected:
    void SetUp() override { Make({}); }
    // Also used to rebuild the scheme on another geometry. It calls Initialize directly, so tests
    // that expect a refusal construct the scheme themselves.
    void Make(const Geometry& g)
    {
        // The old scheme goes first; a plain assignment would construct the new one on the bench
        // while the old one still exists.
        rig.scheme.reset();
        slottest::set_slots(rig.bench.settings(), {{0, 99, 90}, {100, 1999, 1800}}, 16, "SMP");
        rig.scheme = rig.bench.construct(117, g);
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(rig.scheme);
        rig.scheme->Initialize();
    }
    // The pages the scheme hands out for page `page` of its table block (its own buffers).
    std::pair<BadBlockMgr::DATA_MODE_E, std::array<u8*, 4>> Page(u32 block, u32 page, const Geometry& g = {})
    {
        // The window ends with this call, so use the helper only for pages served from the
        // scheme's buffers, not for pointers into the image.
        BlockWindow window(g, block);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(block, page, mode, data.data(), window.info());
        return {mode, data};
    }
    sim::SimHost& host() { return rig.bench.host(); }

    SchemeRig<> rig;
};

TEST_F(Y3800Scheme, KeysAndProgramList)
{
    const std::vector<std::string>& keys = host().keys_asked();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "SMP Partition 16 Length"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "QMP Partition 1 Start"), keys.end());
    // The table block is put back into list 1 after the tail behind partition 2 was taken out.
    const std::vector<sim::ListCall>& calls = host().list_calls();
    // Guards the index size() - 2 below, which would wrap around with fewer than two calls.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], (sim::ListCall{1, 2047, true}));
    EXPECT_EQ(calls.back(), sim::kCommit);
    EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
}

TEST_F(Y3800Scheme, RunsOfBadBlocks)
{
    // Three in a row pass; four fail the socket, wherever they lie.
    EXPECT_FALSE(rig.power_up({{{10, 11, 12}, {500, 501, 502, 503}, {1, 2, 4, 5, 6, 8}, {2044, 2045, 2046, 2047}}}));
    // Socket index s is reported as SKT 4 - s and as bit s of the failure mask. Index 2 has six
    // bad blocks but no run above three, so it passes; index 3 fails twice, for its run and
    // because 2044 to 2047 leave no table block.
    EXPECT_EQ(host().events(), (std::vector<std::string>{"There are 4 bad blocks straight on SKT 3 \n",
                                                         "There are 4 bad blocks straight on SKT 1 \n",
                                                         "There is no block for the bad block table on SKT 1. \n"}));
    EXPECT_EQ(host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                               {AlgorithmTypes::READ, 0x8, 0, 1},
                                                               {AlgorithmTypes::READ, 0x8, 0, 1}}));
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2047, 2047, 2043}));
    // Index 2 loses 1, 2, 4, 5, 6 and 8 before the target, so logical block 10 moves six blocks on
    // to 16.
    EXPECT_EQ(rig.at(10), (std::array<u32, 4>{13, 10, 16, 10}));
}

TEST_F(Y3800Scheme, TableBlockIsTheHighestGoodBlock)
{
    // The result is false here as well as with failed sockets, so the failure list is what tells
    // them apart. Index 1 takes 2046: the bad block 2045 below it plays no part.
    EXPECT_FALSE(rig.power_up({{{2047}, {2045, 2047}, {2046, 2047}, {}}}));
    EXPECT_TRUE(host().failures().empty());
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, 2046, 2045, 2047}));
}

TEST_F(Y3800Scheme, SignatureAndTablePages)
{
    ASSERT_FALSE(rig.power_up({{{}, {255, 1030}, {}, {768}}}));
    const auto [mode0, sig] = Page(2047, 0);
    EXPECT_EQ(mode0, BadBlockMgr::DATA_MODE_GANG);
    std::vector<u8> expected_sig(2176);
    y::BuildSignaturePage(expected_sig);
    // Even in gang mode all four pointers must be set, each to the same content.
    for (u8* p : sig)
        EXPECT_EQ(std::vector<u8>(p, p + 2176), expected_sig);

    const auto [mode1, table] = Page(2047, 1);
    EXPECT_EQ(mode1, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // Block 1030 has no table entry; the full list goes to the builder, which drops it.
    const std::vector<u32> bad[4] = {{}, {255, 1030}, {}, {768}};
    for (int s = 0; s < 4; ++s) {
        std::vector<u8> expected(2176);
        std::vector<bbm::BadBlkTable> list;
        for (u32 b : bad[s])
            list.push_back({b, 0});
        y::BuildTablePage(expected, list);
        EXPECT_EQ(std::vector<u8>(table[s], table[s] + 2176), expected) << "socket index " << s;
    }
    // Other pages of the block and other blocks are the image's.
    BlockWindow window({}, 2047);
    // Called directly instead of through Page, because the returned pointer is compared with a
    // window that must still exist.
    BadBlockMgr::DATA_MODE_E mode2{};
    std::array<u8*, 4> other{};
    rig.scheme->PageDataGet(2047, 2, mode2, other.data(), window.info());
    EXPECT_EQ(mode2, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other[0], window.page_p({}, 2));
}

TEST_F(Y3800Scheme, PagesOnA16BitBusHaveTheirBytesExchanged)
{
    Geometry g;
    // Sizes are in words here: (1024 + 64) * 2 gives the same 2176 bytes as on the 8-bit bus.
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    Make(g);
    ASSERT_FALSE(rig.power_up({{{5}, {}, {}, {}}}));
    std::vector<u8> sig(2176), table(2176);
    y::BuildSignaturePage(sig);
    y::BuildTablePage(table, listed({5}));
    // The exchange comes after the parity has been built, so the parity covers the bytes in their
    // unswapped order. The zero at byte 3 moves to byte 2.
    y::SwapEndianBuff(sig, 2176);
    y::SwapEndianBuff(table, 2176);
    EXPECT_EQ(sig[2], 0x00);
    // Page runs once for the begin and once for the end of the range, which relies on both calls
    // returning the same buffer.
    EXPECT_EQ(std::vector<u8>(Page(2047, 0, g).second[0], Page(2047, 0, g).second[0] + 2176), sig);
    EXPECT_EQ(std::vector<u8>(Page(2047, 1, g).second[0], Page(2047, 1, g).second[0] + 2176), table);
}

TEST_F(Y3800Scheme, PageSizes)
{
    struct Case {
        u32 main_words, spare_words;
        // Null means that Initialize must succeed.
        const char* error;
    };
    // 512-byte pages cannot hold the 2112-byte layout; 8192-byte main areas have no descriptor.
    for (const Case& c : {Case{2048, 128, nullptr}, Case{4096, 224, nullptr}, Case{512, 16, "Page Size is not supported"},
                          Case{8192, 448, "Page Size is not supported"}}) {
        Geometry g;
        g.page_size = c.main_words;
        g.spare_words = c.spare_words;
        rig.scheme.reset();
        slottest::set_slots(rig.bench.settings(), {{0, 99, 90}}, 16, "SMP");
        rig.scheme = rig.bench.construct(117, g);
        slottest::expect_initialize(*rig.scheme, c.error);
    }
}

TEST_F(Y3800Scheme, OverlappingPartitionsAreRefused)
{
    rig.scheme.reset();
    // 120 blocks of data do not fit into the 100 blocks of [0, 99] and would run on into the
    // second partition at 100.
    slottest::set_slots(rig.bench.settings(), {{0, 99, 120}, {100, 1999, 1800}}, 16, "SMP");
    rig.scheme = rig.bench.construct(117);
    slottest::expect_initialize(*rig.scheme, "Partition overlap.");
}

} // namespace
