// "Mixed style Multiple Partition" (id 156): styles and limits from the partition keys, the
// NO PADDING shift, in-place, skip-up and skip-down translation, the map pages with their
// signature and RS(520, 512) parity, the swap of the map block with block 0 while programming,
// and the map read-back at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/ecc/rs_reference.h"

using skiptest::ImageWindow;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile = "..\\BBMgr_MixedStyleMPF";
constexpr const char* kLegend =
    "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n";
constexpr const char* kMarkLine = "BB Mark Location = #49, m_bbmarkmask = 0xFF00\n";
constexpr u8 kBlankParity[10] = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};

struct Part {
    u32 start, end, length, attribute;
};

sim::Settings settings(const std::vector<Part>& parts, u32 populated = 0xF)
{
    sim::Settings s;
    s.set_number("sim.populated", populated);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string k = "QMP Partition " + std::to_string(i + 1);
        s.set_number(k + " Start", parts[i].start);
        s.set_number(k + " End", parts[i].end);
        s.set_number(k + " Length", parts[i].length);
        s.set_number(k + " Attribute", parts[i].attribute);
    }
    return s;
}

// Partition 1: blocks 0 .. 99, 90 of data, skip; partition 2: the map partition 100 .. 109 with
// its 2 data blocks at the end (108 and 109), skip down.
const std::vector<Part> kMapJob = {{0, 99, 90, 0xFFFF0001}, {100, 109, 2, 0xFFFF0002}};

struct Rig {
    explicit Rig(const std::vector<Part>& parts, u32 populated = 0xF) : bench(settings(parts, populated))
    {
        scheme = bench.construct(156);
        bench.host().clear_records();
    }
    std::array<u32, 4> at(u32 l) { return slottest::at(*scheme, l); }
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};

// Whether a 528-byte sector's 512 map bytes and 10 parity bytes form an RS(520, 512) code word
// (roots alpha^1 .. alpha^8 over GF(2^10) with x^10 + x^3 + 1), checked without the codec.
bool IsCodeWord(const u8* sector)
{
    rsref::Symbols word(sector, sector + 512);
    const rsref::Symbols p = rsref::symbols_of(std::span<const u8>(sector + 518, 10), 80, 0, 10, 8);
    word.insert(word.end(), p.rbegin(), p.rend());
    return rsref::has_roots(word, 8, 10, 0x409);
}
} // namespace

TEST(MixedStyleMPF, StylesAndLimitsFromTheKeys)
{
    sim::Settings s = settings({{0, 99, 80, 0}, {100, 199, 90, 0x00030082}, {200, 299, 50, 0xFFFFFFFF}});
    s.set_number("QMP Partition 3 Style", 5);
    // Partition 4: Style 5 and no Attribute: skip; partition 5: maxBB -1 lifts the limit.
    s.set_number("QMP Partition 4 Start", 300);
    s.set_number("QMP Partition 4 End", 309);
    s.set_number("QMP Partition 4 Length", 9);
    s.set_number("QMP Partition 4 Style", 5);
    s.set_number("QMP Partition 5 Start", 400);
    s.set_number("QMP Partition 5 End", 409);
    s.set_number("QMP Partition 5 Length", 10);
    s.set_number("QMP Partition 5 maxBB", 0xFFFFFFFF);
    SchemeBench bench(s);
    auto scheme = bench.construct(156);
    bench.host().clear_records();
    scheme->Initialize();
    EXPECT_EQ(bench.host().events(),
              (std::vector<std::string>{
                  "Partition#0: start = 0x0, end = 0x63, length = 0x50, (datafile start = #0) style = 0x0, maxBB = #0 "
                  "[IN BLOCK]\n",
                  "Partition#1: start = 0x64, end = 0xC7, length = 0x5A, (datafile start = #100) NO PADDING style = "
                  "0x2, maxBB = #3 [IN BLOCK]\n",
                  "Partition#2: start = 0xC8, end = 0x12B, length = 0x32, (datafile start = #190) style = 0x1, maxBB "
                  "= #50 [IN BLOCK]\n",
                  "Partition#3: start = 0x12C, end = 0x135, length = 0x9, (datafile start = #290) style = 0x1, maxBB "
                  "= #1 [IN BLOCK]\n",
                  "Partition#4: start = 0x190, end = 0x199, length = 0xA, (datafile start = #390) style = 0x1, maxBB "
                  "= #-1 [IN BLOCK]\n",
                  kLegend, kMarkLine}));
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme->BB_TableGetNumPages(), 90);
    EXPECT_EQ(scheme->BBMDisturbBlankCheck(), 1);

    // Limits: 4 bad in partition 2 (limit 3) of socket 1; 10 bad in partition 5 pass.
    BadBlocks bad{{{}, {190, 191, 192, 193}, {}, {400, 401, 402, 403, 404, 405, 406, 407, 408, 409}}};
    SchemeBench::report(*scheme, bad);
    bench.host().clear_records();
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(),
              std::vector<std::string>{"There are too many bad blocks(4) in partition#1 on DUT3, only #3 BB allowed\n"});
    ASSERT_EQ(bench.host().failures().size(), 1u);
    EXPECT_EQ(bench.host().failures()[0], (sim::FailRecord{AlgorithmTypes::OP_BB_DETECT, 0x02, 0, 1}));
}

TEST(MixedStyleMPF, StyleStyleKeyAndTranslationErrors)
{
    {
        sim::Settings s = settings({{0, 9, 10, 0}, {10, 19, 10, 7}});
        s.set_number("QMP Partition 1 Style", 0xFFFFFFFF);
        SchemeBench bench(s);
        auto scheme = bench.construct(156);
        bench.host().clear_records();
        scheme->Initialize();
        EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
        EXPECT_EQ(scheme->BB_TableGetNumPages(), 0);
        EXPECT_EQ(scheme->BBMDisturbBlankCheck(), 0);
        for (const u32 l : {0u, 15u, 20u}) {
            const sim::HostError e = host_error([&] { slottest::at(*scheme, l); });
            EXPECT_EQ(e.code(), 40u);
            EXPECT_EQ(e.line(), l == 20 ? 620u : 640u) << l;
            EXPECT_EQ(e.file(), kFile);
        }
    }
    // End past the device.
    SchemeBench past(settings({{0, 2049, 10, 1}}));
    auto other = past.construct(156);
    const sim::HostError e = host_error([&] { other->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 356u);
    EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
}

TEST(MixedStyleMPF, InPlaceSkipUpAndSkipDown)
{
    {
        Rig rig({{0, 99, 90, 0xFFFF0001}, {100, 109, 2, 0xFFFF0002}, {110, 119, 10, 0xFFFF0000}});
        rig.scheme->Initialize();
        rig.bench.host().set_operation(13);
        SchemeBench::report(*rig.scheme, BadBlocks{{{5, 109, 115}, {}, {115}, {}}});
        EXPECT_FALSE(rig.scheme->BadBlocksReadNotify());
        skiptest::ExpectTranslations(*rig.scheme,
                                     {{0, {0, 0, 0, 0}},
                                      {5, {6, 5, 5, 5}},
                                      {109, {108, 109, 109, 109}},
                                      {108, {107, 108, 108, 108}},
                                      {115, {115, 115, 115, 115}}},
                                     "verify: no swap");
        // Style 0: the bad sockets are left out of the page.
        ImageWindow window(*rig.scheme, 120);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        rig.scheme->PageDataGet(115, 2, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(data[0], nullptr);
        EXPECT_EQ(data[1], window.page(115, 2));
        EXPECT_EQ(data[2], nullptr);
    }
    // Skip down below block 0 in an active socket: error 40 at line 573; not in an inactive one.
    Rig low({{0, 1, 2, 0xFFFF0002}}, 0x7);
    low.scheme->Initialize();
    low.bench.host().set_operation(13);
    SchemeBench::report(*low.scheme, BadBlocks{{{1}, {}, {}, {0, 1}}});
    EXPECT_EQ(low.at(1), (std::array<u32, 4>{0, 1, 1, 0xFFFFFFFF}));
    const sim::HostError e = host_error([&] { low.at(0); });
    EXPECT_EQ(e.code(), 40u);
    EXPECT_EQ(e.line(), 573u);
}

TEST(MixedStyleMPF, MapPagesAndTheSwapWhileProgramming)
{
    Rig rig(kMapJob);
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 2);
    // Blocks 108 and 109 selected (one commit each); 90 .. 107 and from 110 on taken out.
    const auto& calls = rig.bench.host().list_calls();
    EXPECT_EQ(calls[2 * 18], (sim::ListCall{1, 108, true}));
    EXPECT_EQ(calls[2 * 19], (sim::ListCall{1, 109, true}));
    SchemeBench::report(*rig.scheme, BadBlocks{{{}, {3, 1029}, {}, {}}});
    rig.scheme->BadBlocksReadNotify();

    // Programming (operation 3): block 0 and map block 109 change places.
    rig.bench.host().set_operation(3);
    EXPECT_EQ(rig.at(0), (std::array<u32, 4>{109, 109, 109, 109}));
    EXPECT_EQ(rig.at(109), (std::array<u32, 4>{0, 0, 0, 0}));
    std::vector<u8> image(std::size_t{110} * 64 * 2176);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 7 + i / 2176);
    rig.bench.host().set_image(image);
    ImageWindow window(*rig.scheme, 8);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    rig.scheme->PageDataGet(0, 0, mode, data, window.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8* img = image.data() + std::size_t{109} * 64 * 2176;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const u8* page = data[s];
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(page) + 514, 4), "1tbB");
        for (int sector = 0; sector < 4; ++sector) {
            const u8* sec = page + sector * 528;
            const bool blocks_here = sector == 0 && s == 1;
            if (!blocks_here) {
                EXPECT_TRUE(std::equal(kBlankParity, kBlankParity + 10, sec + 518)) << sector;
            }
            EXPECT_TRUE(IsCodeWord(sec)) << sector;
            EXPECT_EQ(sec[512], sector == 1 ? 0x01 : img[sector * 528 + 512]);
            EXPECT_EQ(sec[513], img[sector * 528 + 513]);
        }
        // Block 3 (byte 0, bits 6-7) and 1029 (byte 257, bits 2-3) bad in socket 1.
        EXPECT_EQ(page[0], s == 1 ? 0x3F : 0xFF);
        EXPECT_EQ(page[257], s == 1 ? 0xF3 : 0xFF);
        EXPECT_TRUE(std::equal(page + 4 * 528, page + 2176, img + 4 * 528)) << "bytes behind the sectors";
    }
    // Pages past the first are the image's; the map block's place gets block 0's data.
    rig.scheme->PageDataGet(0, 1, mode, data, window.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_TRUE(std::equal(data[0], data[0] + 2176, img + 2176));
    rig.scheme->PageDataGet(109, 0, mode, data, window.info());
    EXPECT_TRUE(std::equal(data[0], data[0] + 2176, image.data()));
    // Verify (operation 13) sees no swap: block 108 is a map block of its own.
    rig.bench.host().set_operation(13);
    EXPECT_EQ(rig.at(0), (std::array<u32, 4>{0, 0, 0, 0}));
    ImageWindow high(*rig.scheme, 110);
    rig.scheme->PageDataGet(108, 0, mode, data, high.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data[0]) + 514, 4), "1tbB");
}

TEST(MixedStyleMPF, ReadBackOfTheMaps)
{
    Rig rig(kMapJob);
    rig.scheme->Initialize();
    rig.bench.host().set_operation(13);
    SchemeBench::report(*rig.scheme, BadBlocks{{{7}, {3, 1029}, {}, {2047}}});
    ImageWindow window(*rig.scheme, 110);
    // The map pages as programmed, as words high byte first (an 8-bit bus drives the low byte).
    std::array<std::vector<be16>, 4> words;
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    rig.scheme->PageDataGet(108, 0, mode, data, window.info());
    for (int s = 0; s < 4; ++s)
        for (u32 i = 0; i < 2176; ++i)
            words[s].push_back(be16{{0, data[s][i]}});
    words[2][600] = be16{{0, 0}}; // socket 2: sector 1's map byte spoilt: parity error
    be16* w[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};

    int block = 0, page = 0;
    EXPECT_EQ(rig.scheme->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(rig.scheme->BB_TableQueryPage(0, block, page), 1);
    EXPECT_EQ(block, 108);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(rig.scheme->BB_TableQueryPage(1, block, page), 1);
    EXPECT_EQ(block, 109);
    EXPECT_EQ(rig.scheme->BB_TableQueryPage(2, block, page), 0);
    rig.bench.dbg().clear();
    EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(0, w), 1);
    // Only sector 0 is checked on a device of 2048 blocks: socket 2 passes.
    EXPECT_EQ(rig.bench.dbg().text(), "");
    std::vector<u8> info(2048, 0xEE);
    EXPECT_TRUE(rig.scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expected(2048, 0);
    expected[7] = 0x01;
    expected[3] = 0x02;
    expected[1029] = 0x02;
    expected[2047] = 0x08;
    EXPECT_EQ(info, expected);

    // A wrong signature and a wrong parity in sector 0.
    words[1][514] = be16{{0, 'X'}};
    words[3][3] = be16{{0, 0}};
    EXPECT_EQ(rig.scheme->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(0, w), 1);
    EXPECT_EQ(rig.bench.dbg().text(), "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"
                                      "BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
    EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(2, w), 0);
}

TEST(MixedStyleMPF, NoPaddingShiftsTheLaterPartitionsData)
{
    // Partition 1: 0 .. 19 with 10 data blocks and NO PADDING; partition 2 (skip) from 20 takes
    // its data from image block 10 on, and every one of its 10 data blocks is programmed.
    Rig rig({{0, 19, 10, 0xFFFF0081}, {20, 39, 10, 0xFFFF0001}});
    rig.scheme->Initialize();
    EXPECT_EQ(rig.bench.host().events().at(1),
              "Partition#1: start = 0x14, end = 0x27, length = 0xA, (datafile start = #10) style = 0x1, maxBB = #10 "
              "[IN BLOCK]\n");
    const auto& calls = rig.bench.host().list_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], (sim::ListCall{1, 20, false})) << "image blocks 0 .. 19 all belong to a partition";
    rig.bench.host().set_operation(13);
    SchemeBench::report(*rig.scheme, BadBlocks{{{21}, {}, {}, {}}});
    EXPECT_EQ(rig.at(10), (std::array<u32, 4>{20, 20, 20, 20}));
    EXPECT_EQ(rig.at(11), (std::array<u32, 4>{22, 21, 21, 21}));
    EXPECT_EQ(rig.at(19), (std::array<u32, 4>{30, 29, 29, 29}));
}

TEST(MixedStyleMPF, MemoryAndMapBlockReadFailures)
{
    // Each allocation of Initialize fails in turn: the page buffers' with error 553, the
    // bitmap's with error 32; nothing is left allocated once the scheme is gone.
    std::vector<std::string> messages;
    for (u32 n = 1; n <= 12; ++n) {
        sim::Settings s = settings(kMapJob);
        s.set_number("sim.alloc_fail_at", n);
        SchemeBench bench(s);
        auto scheme = bench.construct(156);
        try {
            scheme->Initialize();
        } catch (const sim::HostError& e) {
            messages.push_back(std::to_string(e.code()) + " " + e.message());
        }
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u) << n;
    }
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "553 Malloc is not successful."), 5);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "32 assert failed: m_BadBlockInfo_p"), 1);
    // The image does not hold the map block: its page cannot be fetched for block 0.
    Rig rig(kMapJob);
    rig.scheme->Initialize();
    rig.bench.host().set_image(std::vector<u8>(std::size_t{8} * 64 * 2176, 0x11));
    ImageWindow window(*rig.scheme, 8);
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    const sim::HostError e = host_error([&] { rig.scheme->PageDataGet(0, 0, mode, data, window.info()); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Image Error: map block could not be read.");
}

TEST(MixedStyleMPF, UnitLines)
{
    skiptest::ExpectUnit({156, "Mixed style Multiple Partition", kFile, "BBMgr_MixedStyleMPF: dtor\nBadBlockMgr: dtor\n"},
                         {}, settings({{0, 9, 5, 1}}));
}

TEST(MixedStyleMPF, SixteenBitBusWarnsAndMapsAsOnEight)
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    SchemeBench bench(settings(kMapJob));
    auto scheme = bench.construct(156, g);
    bench.host().clear_records();
    scheme->Initialize();
    const auto& ev = bench.host().events();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[3], "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                     "function under 16bit mode.\n");
    EXPECT_EQ(ev[4], "BB Mark Location = #536, m_bbmarkmask = 0xFF00\n");
    bench.host().set_operation(13);
    SchemeBench::report(*scheme, BadBlocks{{{3}, {}, {109}, {}}});
    skiptest::ExpectTranslations(*scheme, {{3, {4, 3, 3, 3}}, {109, {109, 109, 108, 109}}}, "16-bit bus");
    // The map page is built on the byte-swapped page and swapped back: the signature's bytes
    // stand exchanged in each 16-bit word.
    ImageWindow window(*scheme, 110);
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    scheme->PageDataGet(108, 0, mode, data, window.info());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data[0]) + 514, 4), "t1Bb");
}
