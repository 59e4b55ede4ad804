// Scheme 163, ADI With ZoFFS System: checks, the boot area, map blocks, replacements and the
// reserved-block map entries, the map pages with their spare codes, the 16-bit exchange, the
// spare code against a model of its rule, and a whole job on four devices of this build's page.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>

#include "ecc/xsr_ecc.h"
#include "schemes/ftl/gbbm_rig.h"
#include "schemes/ftl/adi_job.h"
#include "tests/ecc/xsr_ecc_model.h"

using namespace gbbmtest;
using testsupport::host_error;

namespace {
constexpr u32 kZoffs = 163;
constexpr const char* kFile = "..\\BBMgr_ZoFFS_ADI";
// 32 blocks of 4 pages of 2048 + 128 bytes, M = 4, C = 2: NR = 6, S0 = K = 26, map blocks 26
// and 27, replacement zone 28 to 31.
const Geometry kGeometry{32, 32, 4, 4, 2048, 128, 8};
constexpr u32 kS0 = 26;

sim::Settings zoffs_settings(u32 version = 0, u32 code = 6)
{
    sim::Settings s;
    s.set_number("ZoFFS Version", version);
    s.set_number("BootCode SizeBlock", code);
    return s;
}

// The spare code by its rule, bit by bit.
std::array<u8, 3> spare_code(const u8* q)
{
    const u32 w = u32{q[0]} | u32{q[1]} << 8 | u32{q[2]} << 16 | u32{q[3]} << 24;
    auto parity = [](u32 v) {
        unsigned p = 0;
        for (; v; v >>= 1)
            p ^= v & 1;
        return p;
    };
    const u32 x = (w & 0xFFFF) ^ (w >> 16);
    const u32 v = x | x << 16;
    const u32 t = parity(w & 0xFFFF) * 4 + parity(w >> 16) * 2;
    const u32 u = t | t << 16;
    unsigned vb[6], ub[6], n = 0;
    for (u32 mask : {0x3E8A993Cu, 0xE1D1EE60u, 0x443F13C7u}) {
        vb[n] = parity((v & mask) & 0xFFFF);
        ub[n] = parity((u & mask) & 0xFFFF);
        vb[n + 1] = parity((v & mask) >> 16);
        ub[n + 1] = parity((u & mask) >> 16);
        n += 2;
    }
    u8 b0 = 0, b1 = 0;
    for (unsigned i = 0; i < 6; ++i) {
        b0 = static_cast<u8>(b0 | vb[i] << (5 - i));
        b1 = static_cast<u8>(b1 | ub[i] << (5 - i));
    }
    unsigned zeros = 0;
    for (int i = 0; i < 6; ++i)
        for (int bit = 0; bit < 8; ++bit)
            zeros += ((q[i] >> bit) & 1) == 0;
    return {static_cast<u8>(~b0), static_cast<u8>(~b1), static_cast<u8>(zeros)};
}

// A map page of `page_bytes` bytes (main `main_bytes`): the map frame with sequence and page,
// the entries, 0xFFFFFFFF after them, zeros, the sum; the spare bytes with the XSR code by the
// word size and FF FF at 11 and 12, 00 at 14.
Bytes map_page(u32 sequence, u32 page, const std::vector<u32>& entries, u32 main_bytes, u32 page_bytes,
               u32 word_size, bool exchange)
{
    Bytes p(page_bytes, 0xFF);
    auto le32 = [&p](std::size_t at, u32 v) {
        for (std::size_t i = 0; i < 4; ++i)
            p[at + i] = static_cast<u8>(v >> (8 * i));
    };
    p[0] = 0x0E;
    p[1] = 0xC7;
    p[2] = 0xB3;
    p[3] = 0x5D;
    le32(4, sequence);
    le32(8, page);
    for (std::size_t j = 0; j < 120; ++j)
        le32(12 + 4 * j, j < entries.size() ? entries[j] : 0xFFFFFFFF);
    std::fill(p.begin() + 492, p.begin() + 508, u8{0});
    u32 sum = 0;
    for (std::size_t at = 0; at < 508; at += 4)
        sum += u32{p[at]} | u32{p[at + 1]} << 8 | u32{p[at + 2]} << 16 | u32{p[at + 3]} << 24;
    le32(508, sum);
    const auto code = xsrmodel::get_ecc(p.data(), word_size);
    std::copy(code.begin(), code.end(), p.begin() + main_bytes + 8);
    p[main_bytes + 14] = 0x00;
    return exchange ? swapped_pairs(p) : p;
}

constexpr u32 kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;
} // namespace

TEST(BBMgr_ADI_ZoFFS, SpareCodeAgainstItsRule)
{
    const u8 ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    u8 got[3];
    ecc::xsr::ECC_SpareGen(ff, got);
    EXPECT_EQ((std::array<u8, 3>{got[0], got[1], got[2]}), (std::array<u8, 3>{0xFF, 0xFF, 0x00}));
    std::mt19937 gen(163);
    for (int n = 0; n < 200; ++n) {
        u8 q[6];
        for (u8& b : q)
            b = static_cast<u8>(gen());
        ecc::xsr::ECC_SpareGen(q, got);
        EXPECT_EQ((std::array<u8, 3>{got[0], got[1], got[2]}), spare_code(q)) << n;
    }
}

TEST(BBMgr_ADI_ZoFFS, ChecksAndBlockLists)
{
    struct Case {
        const char* text;
        Geometry g;
        u32 code = 6;
    };
    Geometry small_image = kGeometry, large_image = kGeometry, reserve = kGeometry;
    small_image.img_blocks = 30;
    large_image.img_blocks = 33;
    reserve.blk_bad_max = 30;
    const Case cases[] = {
        {"bootloader block size overlaps with ZoFFS area", kGeometry, 9},
        {"Current only support 512 bytes or larger pages.", Geometry{32, 32, 4, 4, 256, 8, 8}},
        {"Image blks exceed device blks", large_image},
        {"Image blks must equal device blks", small_image},
        {"'ZoFFS Version' 2 map blocks and 'BB: max allowed' 30 reserved blocks reach into the boot area (blocks 0 "
         "to 7)",
         reserve},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kZoffs, c.g, zoffs_settings(0, c.code), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.text;
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.file(), kFile);
    }
    GbbmRig rig(kZoffs, kGeometry, zoffs_settings(3, 5), false);
    rig.host().select_all(false);
    rig.initialize();
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), 28u); // K + C with C = 3: S0 = 25
    for (u32 b = 0; b < 32; ++b)
        EXPECT_EQ(rig.host().SectorSelectGet(1, b), b >= 25 && b < 28) << b;
    EXPECT_NE(rig.bench().dbg().text().find("25 block of Map Blocks sets enabled for program\n"), std::string::npos);
}

TEST(BBMgr_ADI_ZoFFS, BootMapReserveAndEntries)
{
    struct Case {
        const char* name;
        std::vector<u32> bad;
        std::array<u32, 2> map_blocks;
        std::vector<u32> entries;
        std::map<u32, u32> replaced;
    };
    const Case cases[] = {
        {"no bad block", {}, {26, 27}, {kMap, kMap, kFree, kFree, kFree, kFree}, {}},
        {"first replacements", {10, 12}, {26, 27}, {kMap, kMap, kFree, kFree, 12, 10}, {{10, 31}, {12, 30}}},
        {"D - 1 bad", {10, 31}, {26, 27}, {kMap, kMap, kFree, kFree, 10, kBad}, {{10, 30}}},
        {"S0 bad", {26}, {27, 28}, {kBad, kMap, kMap, kFree, kFree, 26}, {{26, 31}}},
        {"a block at D - M", {28}, {26, 27}, {kMap, kMap, kFree, kFree, kFree, kFree}, {{28, 31}}},
        {"boot block 3", {3, 20}, {26, 27}, {kMap, kMap, kFree, kFree, kFree, 20}, {{20, 31}}},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kZoffs, kGeometry, zoffs_settings());
        rig.power_up(BadBlocks{{c.bad, {}, {}, {}}});
        u32 physical[4];
        for (u32 k = 0; k < 2; ++k) {
            rig.scheme().BlockNumTranslate(kS0 + k, physical);
            EXPECT_EQ(physical[0], c.map_blocks[k]) << c.name;
            EXPECT_EQ(physical[1], kS0 + k) << c.name;
        }
        for (const auto& [bad, repl] : c.replaced) {
            if (bad >= kS0)
                continue;
            rig.scheme().BlockNumTranslate(bad, physical);
            EXPECT_EQ(physical[0], repl) << c.name << " " << bad;
        }
        for (std::size_t i = 0; i < c.bad.size(); ++i) {
            if (c.replaced.count(c.bad[i])) {
                EXPECT_EQ(rig.scheme().m_bad_blk_table_p[0][i].dwReplaceBlock, c.replaced.at(c.bad[i])) << c.name;
            }
        }
        for (u32 k = 0; k < 2; ++k)
            EXPECT_EQ(rig.page(kS0 + k, 0, 0), map_page(k, 0, c.entries, 2048, 2176, 1, false)) << c.name << " copy " << k;
    }
    {
        // Boot block 3 bad with code size 6: the boot blocks move past it.
        GbbmRig rig(kZoffs, kGeometry, zoffs_settings());
        rig.power_up(BadBlocks{{{3}, {}, {}, {}}});
        const std::array<u32, 8> boot{0, 1, 2, 4, 5, 6, 7, 8};
        u32 physical[4];
        for (u32 b = 0; b < 8; ++b) {
            rig.scheme().BlockNumTranslate(b, physical);
            EXPECT_EQ(physical[0], boot[b]) << b;
        }
        const Got blank = rig.get(kS0, 1);
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(rig.bytes(blank.data[0]), Bytes(2176, 0xFF));
        const sim::HostError e = host_error([&] { rig.get(kS0 + 2, 0); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.message(), "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    }
    // Bad 1, 2 and 3 leave too little padding after 6 code blocks.
    GbbmRig rig(kZoffs, kGeometry, zoffs_settings());
    rig.initialize();
    testsupport::SchemeBench::report(rig.scheme(), BadBlocks{{{}, {}, {1, 2, 3}, {}}});
    rig.scheme().BadBlocksReadNotify();
    EXPECT_NE(rig.host().event_log().find("There are too many bad blocks in boot partition on the device need:2 "
                                          "blocks of padding on DUT2 \n"),
              std::string::npos);
    ASSERT_EQ(rig.host().failures().size(), 1u);
    EXPECT_EQ(rig.host().failures()[0].mask, 0x4);
}

TEST(BBMgr_ADI_ZoFFS, ThisBuildsDevice)
{
    // M = 40, C = 2: S0 = 2006, replacement zone 2008 to 2047, 42 entries on one page per copy.
    GbbmRig rig(kZoffs, testsupport::WithMaxBad(40), zoffs_settings(), false);
    rig.power_up();
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), 2008u);
    std::vector<u32> entries(42, kFree);
    entries[0] = entries[1] = kMap;
    for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(rig.page(2006 + k, 0, 3), map_page(k, 0, entries, 2048, 2176, 1, false)) << k;
        EXPECT_EQ(rig.get(2006 + k, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

TEST(BBMgr_ADI_ZoFFS, MapPagesOnASixteenBitBus)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = zoffs_settings();
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kZoffs, Geometry{32, 32, 4, 4, 1024, 32, 16}, s);
        rig.power_up(BadBlocks{{{12}, {}, {}, {}}});
        EXPECT_EQ(rig.page(kS0 + 1, 0, 0),
                  map_page(1, 0, {kMap, kMap, kFree, kFree, kFree, 12}, 2048, 2112, 2, option == 0))
            << option;
    }
}

TEST(BBMgr_ADI_ZoFFS, WholeJobOnFourDevices)
{
    using namespace jobtest;
    const sim::TestDeviceShape shape{32, 4, 2048, 128, 8, 4};
    const std::array<std::set<u32>, 4> bad{{{3, 10}, {}, {26, 31}, {1, 20, 28}}};
    struct SocketModel {
        std::array<u32, 8> boot;
        std::array<u32, 2> map_blocks;
        std::map<u32, u32> replacement;
        std::vector<u32> entries;
    };
    const std::array<SocketModel, 4> model{{
        {{0, 1, 2, 4, 5, 6, 7, 8}, {26, 27}, {{10, 31}}, {kMap, kMap, kFree, kFree, kFree, 10}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {26, 27}, {}, {kMap, kMap, kFree, kFree, kFree, kFree}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {27, 28}, {}, {kBad, kMap, kMap, kFree, 26, kBad}},
        {{0, 2, 3, 4, 5, 6, 7, 8}, {26, 27}, {{20, 31}}, {kMap, kMap, kFree, kFree, kFree, 20}},
    }};
    adijob::Model job;
    job.place = [&model](std::size_t s, u32 k) -> u32 {
        const SocketModel& m = model[s];
        if (k < 8)
            return m.boot[k];
        if (k >= kS0)
            return m.map_blocks[k - kS0];
        return m.replacement.count(k) ? m.replacement.at(k) : k;
    };
    job.image_end = kS0;
    job.logical_end = kS0 + 2;
    job.built_pages = [&model](std::size_t s, ExpectedDevice& d) {
        for (u32 k = 0; k < 2; ++k)
            d.program(model[s].map_blocks[k], 0, map_page(k, 0, model[s].entries, 2048, 2176, 1, false).data());
    };
    adijob::run_and_check(kZoffs, shape, bad, zoffs_settings(), job);
}
