// Skip in Partitions with Table (id 183) on its 4096 + 128-byte test geometry: Initialize's
// lines, list and refusals, the pair maps of the partitions and the free area, the shortage line,
// and the table pages each socket receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/BlockWindow.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/schemes/patched_boot/pair_table_model.h"

using pairtest::Expected;
using pairtest::Model;
using testsupport::BadBlocks;
using testsupport::BlockWindow;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kId = 183;
const char* const kFile = "..\\BBMgr_Skip_Partition_Table";
constexpr u32 kNone = 0xFFFFFFFF;

// 4096 blocks of P pages of 4096 + 128 bytes.
Geometry Table4K(u32 pages = 128)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 4096;
    g.pages_per_blk = pages;
    g.page_size = 4096;
    g.spare_words = 128;
    return g;
}

using Settings = std::vector<std::pair<std::string, u32>>;

struct Powered {
    explicit Powered(const BadBlocks& bad, const Geometry& geometry = Table4K(), const Settings& settings = {})
        : g(geometry)
    {
        for (const auto& [key, value] : settings)
            bench.settings().set_number(key, value);
        s = bench.construct(kId, g);
        s->Initialize();
        bench.host().clear_records();
        SchemeBench::report(*s, bad);
        EXPECT_FALSE(s->BadBlocksReadNotify());
    }
    std::array<u32, 4> at(u32 logical)
    {
        std::array<u32, 4> p{};
        s->BlockNumTranslate(logical, p.data());
        return p;
    }
    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

struct Handed {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    std::array<u8*, 4> data{};
};
Handed PageOf(BadBlockMgr& s, BlockWindow& w, u32 block, u32 page)
{
    Handed h;
    s.PageDataGet(block, page, h.mode, h.data.data(), w.info());
    return h;
}

std::vector<u8> Bytes(const u8* p, std::size_t n) { return {p, p + n}; }
} // namespace

// The page buffers and maps per socket, the defaults and their lines, blocks 0 .. 63 out of the
// program list, the base Initialize last; the destructor returns the memory.
TEST(SkipPartitionTable, Initialize)
{
    SchemeBench bench;
    auto s = bench.construct(kId, Table4K());
    bench.host().clear_records();
    const u64 before = bench.host().live_bytes();
    s->Initialize();
    EXPECT_EQ(bench.host().events(),
              (std::vector<std::string>{
                  "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n",
                  "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"}));
    const std::vector<std::string> keys = bench.host().keys_asked();
    const std::vector<std::string> own(keys.begin(), keys.begin() + 4);
    EXPECT_EQ(own, (std::vector<std::string>{"SPWT:Table Partition Start Block", "SPWT:Table Partition Block Number",
                                             "SPWT:Data Partition Start Block", "SPWT:Free Block Numer"}));
    EXPECT_EQ(keys.at(4), "Required good block area: Start block");
    const auto& calls = bench.host().list_calls();
    ASSERT_EQ(calls.size(), 65u);
    for (u32 b = 0; b < 64; ++b)
        EXPECT_EQ(calls[b], (sim::ListCall{1, b, false})) << b;
    EXPECT_EQ(calls[64], sim::kCommit);
    // Four pages and four maps before the base's lists.
    EXPECT_GE(bench.host().live_bytes() - before, 4u * (4096 + 128) + 4u * 4096 * 4);
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u - 208);
    EXPECT_EQ(s->NumBlocksReadGet(), 4096u - 208);

    bench.dbg().clear();
    s.reset();
    EXPECT_EQ(bench.host().live_allocations(), 0u);
    EXPECT_NE(bench.dbg().text().find("BBMgr_Skip_Partition_Table: dtor\n"), std::string::npos);
}

// Pages the table does not fit, settings whose partitions straddle pairs, and settings that would
// take the maps or table entries outside the device's map or the page.
TEST(SkipPartitionTable, Refusals)
{
    Geometry build; // this build's 2048 + 128-byte device
    Geometry narrow_spare = Table4K();
    narrow_spare.spare_words = 64;
    const struct {
        const char* what;
        Geometry g;
        Settings settings;
        const char* message;
    } cases[] = {
        {"build device", build, {}, "Page Size is not supported"},
        {"8 spare bytes per sector", narrow_spare, {}, "Page Size is not supported"},
        {"odd start", Table4K(), {{"SPWT:Table Partition Start Block", 65}}, "Partition Length is invalid value."},
        {"odd length", Table4K(), {{"SPWT:Table Partition Block Number", 3775}}, "Partition Length is invalid value."},
        {"odd free area", Table4K(), {{"SPWT:Free Block Numer", 207}}, "Partition Length is invalid value."},
        {"start past the device",
         Table4K(),
         {{"SPWT:Table Partition Start Block", 4098}, {"SPWT:Table Partition Block Number", 0}},
         "the value of 'SPWT:Table Partition Start Block' is over range!"},
        {"partition 1 past the device",
         Table4K(),
         {{"SPWT:Table Partition Block Number", 4034}},
         "the value of 'SPWT:Table Partition Block Number' is over range!"},
        {"free area past the device", Table4K(), {{"SPWT:Free Block Numer", 4098}},
         "the value of 'SPWT:Free Block Numer' is over range!"},
        // 322 + 16 * 235 + 14 = 4096
        {"data entries past the device", Table4K(), {{"SPWT:Data Partition Start Block", 322}},
         "the value of 'SPWT:Data Partition Start Block' is over range!"},
        // 460 pairs: entries up to byte 2260 + 4 * 460 = 4100
        {"free entries past the page", Table4K(), {{"SPWT:Free Block Numer", 920}},
         "the value of 'SPWT:Free Block Numer' is over range!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench bench;
        for (const auto& [key, value] : c.settings)
            bench.settings().set_number(key, value);
        auto s = bench.construct(kId, c.g);
        const sim::HostError e = host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_TRUE(bench.host().list_calls().empty());
    }
}

// The limits themselves pass: the last data entry on the last block, 459 free pairs on a page,
// and a free area of any size where no page carries it (P = 64).
TEST(SkipPartitionTable, SettingsAtTheirLimits)
{
    const struct {
        Geometry g;
        Settings settings;
    } cases[] = {
        {Table4K(), {{"SPWT:Data Partition Start Block", 320}}},
        {Table4K(), {{"SPWT:Free Block Numer", 918}}},
        {Table4K(64), {{"SPWT:Free Block Numer", 920}}},
        {Table4K(), {{"SPWT:Table Partition Block Number", 4032}, {"SPWT:Free Block Numer", 0}}},
    };
    for (const auto& c : cases) {
        SchemeBench bench;
        for (const auto& [key, value] : c.settings)
            bench.settings().set_number(key, value);
        auto s = bench.construct(kId, c.g);
        EXPECT_NO_THROW(s->Initialize());
    }
}

// A page buffer or map the host refuses: error 553.
TEST(SkipPartitionTable, HostMemory)
{
    for (const u32 n : {1u, 8u}) {
        SchemeBench bench;
        bench.settings().set_number("sim.alloc_fail_at", n);
        auto s = bench.construct(kId, Table4K());
        const sim::HostError e = host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc is not successful.");
    }
}

// Listed 71: pair 70/71 is bad, logical 70/71 on 72/73 and every later pair one pair further.
// Listed 100 and 101: one bad pair; 101 and 102: two. Blocks below partition 1 are laid pair by
// pair too (5 in socket index 3). Every entry of every map is the model's.
TEST(SkipPartitionTable, PairMaps)
{
    const BadBlocks bad{{{71}, {100, 101}, {101, 102}, {5}}};
    Powered p(bad);
    EXPECT_TRUE(p.bench.host().events().empty());
    for (u32 l = 64; l < 70; ++l)
        EXPECT_EQ(p.at(l)[0], l);
    EXPECT_EQ(p.at(70)[0], 72u);
    EXPECT_EQ(p.at(71)[0], 73u);
    EXPECT_EQ(p.at(99)[1], 99u);
    EXPECT_EQ(p.at(100)[1], 102u);
    EXPECT_EQ(p.at(100)[2], 104u);
    EXPECT_EQ(p.at(102)[2], 106u);
    EXPECT_EQ(p.at(4)[3], 6u);
    EXPECT_EQ(p.at(62)[3], 64u); // partition 0 runs into partition 1's blocks
    EXPECT_EQ(p.at(64)[3], 64u);
    for (std::size_t s = 0; s < 4; ++s) {
        const pairtest::ModelMap m = Model(bad[s], 4096, 64, 3776, 208);
        for (u32 l = 0; l < 4096; ++l)
            ASSERT_EQ(p.at(l)[s], m.map[l]) << "socket " << s << " logical " << l;
    }
}

// Partition 1 reaching the last block (no free area) with a bad pair in socket index 2: its last
// data block lands behind the device. The "DUT" line and the failure, the map built all the
// same, no free area.
TEST(SkipPartitionTable, Shortage)
{
    Powered p({{{}, {}, {200}, {}}}, Table4K(),
              {{"SPWT:Table Partition Block Number", 4032}, {"SPWT:Free Block Numer", 0}});
    EXPECT_EQ(p.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 1 on DUT2 \n"});
    EXPECT_EQ(p.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
    EXPECT_NE(p.bench.dbg().text().find("endBlock = 4095, m_dev_blocks = 4096, map = 4097\n"
                                        "m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = 4096\n"),
              std::string::npos);
    EXPECT_EQ(p.at(4094), (std::array<u32, 4>{4094, 4094, 4096, 4094}));
    EXPECT_EQ(p.at(198)[2], 198u);
    EXPECT_EQ(p.at(200)[2], 202u);
}

// The free area goes on where partition 1 stopped: with 71 listed the pairs 3890 .. 4094, 103 of
// them, and one pair entry behind the device; without bad blocks 104 pairs from 3888.
TEST(SkipPartitionTable, FreeArea)
{
    Powered p({{{71}, {}, {}, {}}});
    EXPECT_EQ(p.at(3886)[0], 3888u);
    EXPECT_EQ(p.at(3888)[0], 3890u);
    EXPECT_EQ(p.at(4092)[0], 4094u);
    EXPECT_EQ(p.at(4094)[0], 4096u);
    EXPECT_EQ(p.at(4095)[0], 4097u);
    EXPECT_EQ(p.at(4094)[1], 4094u);
    EXPECT_EQ(Model({71}, 4096, 64, 3776, 208).free_pairs, 103u);
    EXPECT_EQ(Model({}, 4096, 64, 3776, 208).free_pairs, 104u);
}

// Table pages, P = 128, listed blocks differing per socket: every socket's copy is the image page
// with the layout's entries of its own map and counts and the parity of the changed sectors
// (0, 2, 3, 6 on even pages, all on the last table page, 0 on odd pages); other pages and reads
// are the image's.
TEST(SkipPartitionTable, TablePages)
{
    const BadBlocks bad{{{71}, {100, 101}, {101, 102, 3900}, {}}};
    Powered p(bad);
    const struct {
        u32 block, page, n;
        bool last;
    } pages[] = {
        {64, 0, 0, false}, {64, 1, 0, false},  {65, 2, 1, false},    {67, 40, 84, false},
        {69, 127, 191, false}, {70, 86, 235, true}, {71, 86, 235, true}, {71, 87, 235, false},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page);
        BlockWindow w(p.g, c.block);
        const std::vector<u8> image = Bytes(w.page_p(p.g, c.page), 4096 + 128);
        const Handed h = PageOf(*p.s, w, c.block, c.page);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(Bytes(w.page_p(p.g, c.page), image.size()), image);
        for (std::size_t s = 0; s < 4; ++s) {
            const pairtest::ModelMap m = Model(bad[s], 4096, 64, 3776, 208);
            const std::vector<u8> expected = Expected(image, m, {64, 112, 208}, c.block, c.page, c.n, c.last, bad[s]);
            ASSERT_NE(h.data[s], nullptr);
            EXPECT_EQ(Bytes(h.data[s], expected.size()), expected) << "socket " << s;
        }
        u8* read = nullptr;
        p.s->PageDataGetRead(c.block, c.page, read, w.info());
        EXPECT_EQ(read, w.page_p(p.g, c.page));
    }
    for (const auto& [block, page] : {std::pair{63u, 0u}, std::pair{71u, 88u}, std::pair{72u, 0u}}) {
        BlockWindow w(p.g, block);
        const Handed h = PageOf(*p.s, w, block, page);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(h.data[0], w.page_p(p.g, page));
    }
}

// Golden bytes of the even table page 0 in a socket with 71 listed: logical 64, 66, 68, 70, ...
// on 64, 66, 68, 72, ...; data blocks 112 .. 126 on 114 .. 128; the table's own pair 64; 4030
// good and 2 bad blocks.
TEST(SkipPartitionTable, EvenPageBytes)
{
    Powered p({{{71}, {}, {}, {}}});
    BlockWindow w(p.g, 64);
    const u8* page = PageOf(*p.s, w, 64, 0).data[0];
    EXPECT_EQ(Bytes(page + 12, 20), (std::vector<u8>{64, 0, 0, 0, 66, 0, 0, 0, 68, 0, 0, 0, 72, 0, 0, 0, 74, 0, 0, 0}));
    EXPECT_EQ(Bytes(page + 104, 4), (std::vector<u8>{112, 0, 0, 0})); // logical 110
    EXPECT_EQ(Bytes(page + 1208, 8), (std::vector<u8>{114, 0, 0, 0, 116, 0, 0, 0}));
    EXPECT_EQ(Bytes(page + 1236, 4), (std::vector<u8>{128, 0, 0, 0}));
    EXPECT_EQ(Bytes(page + 1804, 4), (std::vector<u8>{64, 0, 0, 0}));
    EXPECT_EQ(Bytes(page + 3284, 8), (std::vector<u8>{0xBE, 0x0F, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(page[11], w.page_p(p.g, 0)[11]);
    EXPECT_EQ(page[108], w.page_p(p.g, 0)[108]);
}

// P = 64: the table pages of the last two blocks reach n = 127 (data blocks up to 112 + 16 * 127
// + 14) and none carries the free area.
TEST(SkipPartitionTable, SixtyFourPages)
{
    const BadBlocks bad{{{}, {2100}, {}, {}}};
    Powered p(bad, Table4K(64));
    for (const u32 page : {62u, 63u}) {
        BlockWindow w(p.g, 71);
        const std::vector<u8> image = Bytes(w.page_p(p.g, page), 4096 + 128);
        const Handed h = PageOf(*p.s, w, 71, page);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const pairtest::ModelMap m = Model(bad[1], 4096, 64, 3776, 208);
        const std::vector<u8> expected = Expected(image, m, {64, 112, 208}, 71, page, 127, false, bad[1]);
        EXPECT_EQ(Bytes(h.data[1], expected.size()), expected);
        EXPECT_EQ(Bytes(h.data[1] + 2256, 8), Bytes(w.page_p(p.g, page) + 2256, 8));
    }
}
