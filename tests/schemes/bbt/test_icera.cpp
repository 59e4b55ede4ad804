// Both ICERA schemes (240, 152) on a bench: settings and partitions with their refusals, the
// program list, the socket evaluation, the header and bitmap pages worked out here field by field
// with their codes from the codes' own models, the table read-back and a 16-bit bus.
#include <gtest/gtest.h>


#include "platform/endian.h"
#include "schemes/bbt/icera_core.h"
#include "tests/schemes/bbt/icera_pages.h"
#include "tests/schemes/bbt/bbt_bench.h"
#include "support/TableWords.h"

using namespace bbttest;
using iceratest::Bitmap;
using iceratest::Header;

namespace {
constexpr const char* kFile240 = "..\\BBMgr_ICERA_4bitECC";
constexpr const char* kFile152 = "..\\BBMgr_ICERA";
constexpr u32 kM = 2048;

icera::IceraCore& Core(Scheme& f) { return dynamic_cast<icera::IceraCore&>(*f.s); }

sim::Settings Keys(std::initializer_list<std::pair<const char*, u32>> keys)
{
    sim::Settings s;
    for (const auto& [k, v] : keys)
        s.set_number(k, v);
    return s;
}

std::vector<sim::ListCall> Deselected(std::initializer_list<std::pair<u32, u32>> ranges)
{
    std::vector<sim::ListCall> calls;
    for (const auto& [first, end] : ranges)
        for (u32 b = first; b < end; ++b)
            calls.push_back({1, b, false});
    calls.push_back(sim::kCommit);
    return calls;
}

// The bytes of each 16-bit unit exchanged.
Page Exchanged(Page p)
{
    for (std::size_t i = 0; i + 1 < p.size(); i += 2)
        std::swap(p[i], p[i + 1]);
    return p;
}

// Reads copies 0 .. 3 from the four sockets' pages; answers each copy's result.
std::vector<int> ReadBack(BadBlockMgr& s, const std::array<std::array<Page, 4>, 4>& copies)
{
    s.BB_InitialHandleBBMark();
    std::vector<int> results;
    for (int index = 0; index < 4; ++index) {
        std::array<std::vector<be16>, 4> words;
        be16* w[4];
        for (std::size_t k = 0; k < 4; ++k) {
            words[k] = testsupport::ReadWords(copies[static_cast<std::size_t>(index)][k]);
            w[k] = words[k].data();
        }
        int block = -1, page = -1;
        EXPECT_EQ(s.BB_TableQueryPage(index, block, page), 1);
        EXPECT_EQ(block, index);
        EXPECT_EQ(page, 1);
        results.push_back(s.BB_TableAnalyzeResult(index, w));
        if (results.back() == 0)
            break;
    }
    return results;
}
} // namespace

TEST(Icera, DefaultLayout)
{
    for (u32 id : {240u, 152u}) {
        Scheme f(id, Geometry{});
        icera::IceraCore& c = Core(f);
        EXPECT_EQ(c.boot_spare(), 8u);
        const auto p0 = c.partition(0);
        EXPECT_EQ(p0.start, 16u);
        EXPECT_EQ(p0.used, 2008u - 16u); // NumBlocksProgGet: 2048 - 40
        EXPECT_EQ(p0.spare, 40);
        for (u32 k = 1; k < 5; ++k)
            EXPECT_FALSE(c.used(k)) << k;
        EXPECT_EQ(f.bench.host().list_calls(), Deselected({{8, 16}}));
        EXPECT_EQ(c.FindFSPartition(15), -1);
        EXPECT_EQ(c.FindFSPartition(16), 0);
        EXPECT_EQ(c.FindFSPartition(2007), 0);
        EXPECT_EQ(c.FindFSPartition(2008), -1);
        EXPECT_EQ(f.s->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
        EXPECT_EQ(f.s->BB_TableGetNumPages(), 4);
        EXPECT_EQ(f.s->BBMDisturbBlankCheck(), 0);
        int block = 0, page = 0;
        EXPECT_EQ(f.s->BB_TableQueryPage(4, block, page), 0);
    }
}

TEST(Icera, PartitionKeys)
{
    // Partition 2 starts at 100; the 3rd start key is not above it, so partitions 3 to 5 are out
    // of use whatever their keys say.
    Scheme f(240, Geometry{},
             Keys({{"ICERA: Filesystem 1st Partition Blocks", 50},
                   {"ICERA: Filesystem 2nd Partition Start Block", 100},
                   {"ICERA: Filesystem 2nd Partition Blocks", 30},
                   {"ICERA: Filesystem 3rd Partition Start Block", 90},
                   {"ICERA: Filesystem 4th Partition Start Block", 500}}));
    icera::IceraCore& c = Core(f);
    EXPECT_EQ(c.partition(0).used, 50u);
    EXPECT_EQ(c.partition(0).spare, 34); // 100 - (16 + 50)
    EXPECT_EQ(c.partition(1).start, 100u);
    EXPECT_EQ(c.partition(1).used, 30u);
    EXPECT_EQ(c.partition(1).spare, 40); // the last used partition keeps the maximum
    EXPECT_FALSE(c.used(2));
    EXPECT_FALSE(c.used(3));
    EXPECT_EQ(f.bench.host().list_calls(), Deselected({{8, 16}, {66, 100}, {130, 2008}}));
    for (u32 b : {99u, 100u, 129u, 130u})
        EXPECT_EQ(c.FindFSPartition(b), b >= 100 && b < 130 ? 1 : -1) << b;

}

TEST(Icera, StartPastTheProgrammedRange)
{
    // A start at or past NumBlocksProgGet leaves the partition out of use.
    Scheme g(240, Geometry{}, Keys({{"ICERA: Filesystem 2nd Partition Start Block", 2008}}));
    EXPECT_FALSE(Core(g).used(1));
    EXPECT_EQ(Core(g).partition(0).used, 1992u);
}

TEST(Icera, RefusedSetUps)
{
    struct Case {
        sim::Settings settings;
        Geometry g;
        std::string message;
    };
    Geometry wide; // more blocks than the bitmap's 8 x 2048 bits
    wide.dev_blocks = wide.img_blocks = 16385;
    Geometry narrow_spare; // 2048 + 32: the third chunk's parity would pass the page's end
    narrow_spare.spare_words = 32;
    const std::vector<Case> cases = {
        {Keys({{"ICERA: Max BB in Header Area", 3}}), {}, "Too many BB allowed in header area!"},
        {Keys({{"ICERA: Header Copies", 0}}), {}, "Too many BB allowed in header area!"},
        {Keys({{"ICERA: Filesystem 1st Partition Blocks", 90}, {"ICERA: Filesystem 2nd Partition Start Block", 100}}),
         {},
         "FS partition settings overlapped!"},
        {Keys({{"ICERA: Filesystem Start Block", 7}}), {}, "Filesystem start block error"},
        // 2 x 0x80000000 boot-code blocks do not wrap to a small number.
        {Keys({{"ICERA: Boot Code Blocks", 0x80000000u}, {"ICERA: Boot Code Copies", 2}}),
         {},
         "Filesystem start block error"},
        {{}, wide, "Bad block bitmap exceeds main area."},
        {{}, narrow_spare, "Page size not supported by this BBM"},
        {MemAllocFailsAt(1), {}, "Malloc is not successful."},
    };
    for (const Case& c : cases)
        for (const auto& [id, file] : {std::pair{240u, kFile240}, std::pair{152u, kFile152}})
            ExpectInitRefused(id, c.g, file, c.message, c.settings);
    // Two bad header blocks of four may be allowed.
    {
        Scheme ok(240, Geometry{}, Keys({{"ICERA: Max BB in Header Area", 2}}));
        EXPECT_EQ(ok.s->BBMDisturbBlankCheck(), 1);
    }

    SchemeBench bench(MemAllocFailsAt(13)); // the twelve page buffers, then the bitmap info
    auto s = bench.construct(240, Geometry{});
    const sim::HostError e = host_error([&] { s->Initialize(); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.message(), "assert failed: m_BadBlockInfo_p");
}

TEST(Icera, SocketEvaluation)
{
    {
        Scheme f(240, Geometry{});
        // Index 1: a bad header block; index 2: nine bad blocks in the boot area's 8 spare blocks.
        EXPECT_FALSE(Evaluate(*f.s, {{{}, {2}, {4, 5, 6, 7, 8, 9, 10, 11, 12}, {3000 % 2048}}}));
        EXPECT_EQ(f.bench.host().events(),
                  (std::vector<std::string>{
                      "Bad blocking scheme = BBM ICERA 4bit ECC",
                      "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n",
                      "There are too many bad blocks(9) within boot code copy area on DUT2, only #8 BB allowed\n"}));
        EXPECT_EQ(f.bench.host().failures(),
                  (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}, {AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
    {
        // Partition 1 holds 52 blocks and absorbs 2 (the next starts at 70); partition 2 the rest.
        Scheme f(152, Geometry{},
                 Keys({{"ICERA: Max BB in Header Area", 1},
                       {"ICERA: Filesystem 1st Partition Blocks", 52},
                       {"ICERA: Filesystem 2nd Partition Start Block", 70}}));
        EXPECT_FALSE(Evaluate(*f.s, {{{1}, {16, 40, 69}, {16, 40, 70}, {}}}));
        EXPECT_EQ(f.bench.host().events(),
                  (std::vector<std::string>{
                      "Bad blocking scheme = BBM ICERA",
                      "There are too many bad blocks(3) within FS partition(0) on DUT3, only #2 BB allowed\n"}));
        EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    }
}

TEST(Icera, HeaderAndBitmapPages)
{
    const BadBlocks bad = {{{}, {700, 2047}, {5}, {8, 9, 10}}};
    for (const auto& [id, bch] : {std::pair{240u, true}, std::pair{152u, false}}) {
        Scheme f(id, Geometry{});
        ASSERT_FALSE(Evaluate(*f.s, bad));
        const std::size_t bytes = PageBytes(f.g);
        for (u32 copy : {0u, 3u}) {
            const Page image = ImageBlock(f.g, copy).page(0);
            for (int s = 0; s < 4; ++s) {
                // A bad block 5 moves the socket's copies 2 to 4 one block up.
                const bool moved = s == 2;
                const std::array<u32, 4> firsts = moved ? std::array<u32, 4>{4, 6, 7, 8} : std::array<u32, 4>{4, 5, 6, 7};
                const u32 last = moved ? 8 : 7;
                const Page header = f.socket_page(copy, 0, s);
                EXPECT_EQ(header, Header(image, copy, 2048, firsts, last, kM, bch)) << id << " copy " << copy << " " << s;
                EXPECT_EQ(f.socket_page(copy, 1, s), Bitmap(bytes, kM, bad[static_cast<std::size_t>(s)], bch))
                    << id << " copy " << copy << " " << s;
            }
        }
        // Socket index 2's header names block 6 for copy 2; 152 leaves bytes 56 .. 59 to the image.
        const Page h = f.socket_page(1, 0, 2);
        EXPECT_EQ(Page(h.begin() + 28, h.begin() + 32), (Page{6, 0, 0, 0}));
        const Page image = ImageBlock(f.g, 1).page(0);
        if (!bch) {
            EXPECT_EQ(Page(h.begin() + 56, h.begin() + 60), Page(image.begin() + 56, image.begin() + 60));
        }
        // The codes lie at spare bytes 8, 24, 40 and 56; spare bytes 64 on keep the image's.
        EXPECT_EQ(Page(h.begin() + kM + 64, h.end()), Page(image.begin() + kM + 64, image.end()));
        // Other pages of the header blocks, and every page from block 4 on, are the image's.
        ImageBlock b(f.g, 2);
        EXPECT_EQ(PageOf(*f.s, b, 2, 5).mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

TEST(Icera, BadHeaderBlockGetsNothing)
{
    Scheme f(240, Geometry{}, Keys({{"ICERA: Max BB in Header Area", 1}}));
    ASSERT_FALSE(Evaluate(*f.s, {{{}, {3}, {}, {}}}));
    EXPECT_EQ(f.s->BBMDisturbBlankCheck(), 1);
    for (u32 page : {0u, 1u, 5u}) {
        ImageBlock b(f.g, 3);
        const Handed h = PageOf(*f.s, b, 3, page);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << page;
        EXPECT_EQ(h.data[1], nullptr) << page;
        EXPECT_NE(h.data[0], nullptr) << page;
    }
    ImageBlock b(f.g, 2);
    EXPECT_EQ(PageOf(*f.s, b, 2, 5).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(Icera, TableReadBack)
{
    const BadBlocks bad = {{{}, {700, 2047}, {5}, {8, 9, 10}}};
    for (const auto& [id, bch] : {std::pair{240u, true}, std::pair{152u, false}}) {
        Scheme f(id, Geometry{});
        const std::size_t bytes = PageBytes(f.g);
        std::array<std::array<Page, 4>, 4> copies;
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t s = 0; s < 4; ++s)
                copies[c][s] = Bitmap(bytes, kM, bad[s], bch);
        // Copy 2 of socket index 0 names one more bad block: the copies are united.
        copies[2][0] = Bitmap(bytes, kM, {1234}, bch);
        EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{1, 1, 1, 1})) << id;
        std::vector<u8> info(2048, 0xEE);
        ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data())) << id;
        for (u32 b = 0; b < 2048; ++b) {
            u8 want = 0;
            for (std::size_t s = 0; s < 4; ++s)
                if (std::count(bad[s].begin(), bad[s].end(), b) || (s == 0 && b == 1234))
                    want = static_cast<u8>(want | 1u << s);
            ASSERT_EQ(info[b], want) << id << " block " << b;
        }

        // One flipped bitmap bit refuses the copy: that socket has no table, its marks tell; the
        // other sockets' tables stand.
        copies[1][3][100] ^= 0x10;
        EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{1, 1, 1, 1})) << id;
        ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data())) << id;
        EXPECT_NE(f.bench.host().event_log().find("BB_TableAnalyzeResult ECC mismatch!\n"), std::string::npos);
        EXPECT_EQ(f.s->BB_MarkScanSockets(8), 0x8) << id;
        EXPECT_EQ(info[8], 0) << id;
        EXPECT_EQ(info[700], 0x2) << id;
        // An erased page (a fresh device) does not pass either; with no socket's table the
        // read-back gives nothing.
        for (std::size_t s = 0; s < 4; ++s)
            copies[0][s] = Page(bytes, 0xFF);
        EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{0})) << id;
        EXPECT_FALSE(f.s->BB_GetBadBlockInfo(info.data())) << id;
    }
}

// Header blocks whose page 1 is no copy of the table: one that does not pass its codes, or that
// passes them but is not the bitmap page written there (zeroed since: zeros pass every code).
// Within "ICERA: Max BB in Header Area" each is a bad header block of its socket and the other
// copies give the table; one more leaves the socket without a table, and with "bad block
// detection" 1 the socket fails, its line naming the blocks.
TEST(Icera, HeaderBlocksWithoutACopy)
{
    for (const auto& [id, bch] : {std::pair{240u, true}, std::pair{152u, false}}) {
        SCOPED_TRACE(id);
        Scheme f(id, Geometry{}, Keys({{"ICERA: Max BB in Header Area", 1}, {"bad block detection", 1}}));
        const std::size_t bytes = PageBytes(f.g);
        std::array<std::array<Page, 4>, 4> copies;
        for (auto& c : copies)
            c.fill(Bitmap(bytes, kM, {5}, bch));
        copies[2][1] = Page(bytes, 0x00);                   // socket index 1: copy 2 zeroed
        copies[0][2][100] ^= 0x10;                          // socket index 2: copy 0 refused by its codes,
        copies[3][2] = Page(bytes, 0x00);                   // and copy 3 zeroed: one more than allowed
        copies[1][3][kM] = copies[1][3][kM + 1] = 0x00;     // socket index 3: a mark made over copy 1
        EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{1, 1, 1, 1}));
        std::vector<u8> info(2048, 0xEE);
        f.bench.host().clear_records();
        ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data()));
        EXPECT_EQ(info[5], 0xB);
        EXPECT_EQ(info[1], 0x8);
        EXPECT_EQ(info[2], 0x2);
        EXPECT_EQ(info[0], 0x0);
        EXPECT_EQ(info[3], 0x0);
        EXPECT_EQ(f.s->BB_MarkScanSockets(5), 0x4);
        EXPECT_EQ(f.bench.host().event_log(),
                  "The bad block table's header copies in blocks 0, 3 on DUT2 do not pass their codes or are not the "
                  "bitmap page written there: more bad header blocks than \"ICERA: Max BB in Header Area\" = 1 "
                  "allows\n");
        EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
    // Without the allowance a zeroed copy alone leaves its socket without a table.
    Scheme f(240, Geometry{});
    std::array<std::array<Page, 4>, 4> copies;
    for (auto& c : copies)
        c.fill(Bitmap(PageBytes(f.g), kM, {}, true));
    copies[3][0] = Page(PageBytes(f.g), 0x00);
    EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(f.s->BB_MarkScanSockets(0), 0x1);
}

TEST(Icera, MismatchLinesOf152)
{
    Scheme f(152, Geometry{});
    std::array<std::array<Page, 4>, 4> copies;
    for (auto& c : copies)
        c.fill(Bitmap(PageBytes(f.g), kM, {}, false));
    copies[0][2][600] ^= 1; // fragment 1
    f.bench.dbg().clear();
    EXPECT_EQ(ReadBack(*f.s, copies), (std::vector<int>{1, 1, 1, 1}));
    const std::string text = f.bench.dbg().text();
    EXPECT_NE(text.find("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #0\n"
                        "dut#2 ecc mismatch while  fragment = 0x1, ecclocation = #2072 offset = #528\n"),
              std::string::npos)
        << text;
}

TEST(Icera, SixteenBitBus)
{
    Geometry g = reservetest::LargePage(16);
    for (const auto& [id, bch] : {std::pair{240u, true}, std::pair{152u, false}}) {
        Scheme f(id, g);
        ASSERT_FALSE(Evaluate(*f.s, {{{}, {9}, {}, {}}}));
        const Page image = ImageBlock(f.g, 0).page(0);
        const u32 main = reservetest::MainBytes(g);
        const Page target = Header(Exchanged(image), 0, 2048, {4, 5, 6, 7}, 7, main, bch);
        EXPECT_EQ(f.socket_page(0, 0, 1), Exchanged(target)) << id;
        EXPECT_EQ(f.socket_page(0, 1, 1), Exchanged(Bitmap(PageBytes(g), main, {9}, bch))) << id;
    }
}

TEST(Icera, Destructors)
{
    EXPECT_EQ(DestructorText(240, Geometry{}), "BBMgr_ICERA_4bitECC: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(DestructorText(152, Geometry{}), "BBMgr_ICERA: dtor\nBadBlockMgr: dtor\n");
}
