// Scheme 281: its settings and build line, the partition table checked slot by slot, the
// 64-code descriptor with its plain keys, the maps' worked examples with their lines, the block
// bounds, its version-2 DBBT pages byte for byte against the model (the bound of the last DBBT
// partition, an empty list, the 16-bit bus, the encoder's check), the pages it hands out (bad
// boot blocks left out, each socket's DBBT pages, the chip-ID page of the active sockets once
// the FCB matched), its own tables read back, and the destructor's line of the encoder's
// buffers.
#include <gtest/gtest.h>

#include <map>

#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX28_BBT.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::BlockWindow;
using testsupport::host_error;
using G28 = BBMgr_GMPF_NFC_IMX28_BBT;
using imxmodel::Page;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
// Part index 1 ends at 300, the bound of "iMX DBBT last partition included in DBBT" 2.
const std::vector<Slot> kBound = {{0, 99, 100}, {100, 300, 150}, {301, 1999, 1500}};
constexpr auto G = BadBlockMgr::DATA_MODE_GANG;
constexpr auto P = BadBlockMgr::DATA_MODE_PER_SOCKET;

Page template_of(const std::vector<u8>& image, u32 page_no)
{
    const auto at = static_cast<long>(std::size_t{page_no} * kPageBytes);
    return Page(image.begin() + at, image.begin() + at + kPageBytes);
}

Page of(const HostBuffer<u8>& b) { return Page(b.get(), b.get() + b.size()); }

std::string plain_build_line(const Page& header, const Page& parity)
{
    const u8* h = header.data();
    const u8* p = parity.data();
    return strprintf("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                     h[10], h[11], h[12], h[13], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                     p[11], p[12]);
}
} // namespace

TEST(ImxG28Settings, DefaultsBuildLineAndKeys)
{
    Rig<G28> rig(kFull);
    rig.scheme->Initialize();
    const G28& s = *rig.scheme;
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"BBMgr_IMX28_BBT built on May 27 2021 14:21:07 - FW Blk:8 "
                                                            "FCB:4 DBBT:4 0 0 4096 dbg:1"});
    EXPECT_EQ(s.m_debug_level, 1u);
    EXPECT_EQ(s.m_FW_start_blk, 8u);
    EXPECT_EQ(s.m_FCB_copies, 4u);
    EXPECT_EQ(s.m_DBBT_copies, 4u);
    EXPECT_EQ(s.m_DBBT_create, 0u);
    EXPECT_EQ(s.m_ChipID_sector, 4096u);
    const std::vector<std::string> keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 9);
    EXPECT_EQ(keys, (std::vector<std::string>{"Debug Messages in Eventlog", "iMX FW Starting Block #",
                                              "iMX DBBT Create?", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                              "iMX DBBT last partition included in DBBT", "ChipID-Programming",
                                              "ChipID-Sector", "SIGNATURE"}));
    // DBBT creation off: the template stays zero, the image is not read.
    for (u8 b : s.m_DBBT_ImagePage0.span())
        ASSERT_EQ(b, 0);
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>{sim::kCommit});
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
}

// Each partition's keys and checks before the next partition's keys; End at the device's block
// count passes, above it the line and the error.
TEST(ImxG28Settings, TableSlotBySlot)
{
    {
        Rig<G28> rig({{0, 99, 100}, {50, 150, 50}});
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "Partition overlap.");
        EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 2 Length");
    }
    {
        Rig<G28> rig({{0, 99, 100}, {100, kDev - 1, 100}});
        EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    {
        Rig<G28> rig({{0, 99, 100}, {100, kDev, 100}});
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                  "Partition 2 End 2048 lies past the device.");
    }
    Rig<G28> rig({{0, 99, 100}, {100, kDev + 1, 100}});
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_NFC_IMX28_BBT");
    EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    EXPECT_EQ(rig.host().events().back(), "Partition Table Error: Partition End Address exceeds device size 1  2048 2049 ");
}

TEST(ImxG28Settings, DescriptorWithPlainKeys)
{
    testsupport::Geometry wide;
    wide.page_size = 256;
    wide.spare_words = 8;
    wide.dev_width_bits = 16;
    {
        Rig<G28> rig(kFull, blank_image(), wide);
        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number("Bad Block Marker Offset", 2);
        rig.bench.settings().set_number("Bad Block Mark Masks", 2);
        rig.scheme->Initialize();
        std::vector<u16> want(64, 0);
        want[0] = want[2] = want[5] = 5;
        want[63] = 15;
        const u16* got = rig.scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
    }

    Rig<G28> past(kFull);
    past.bench.settings().set_number("Special BB Mark Valid", 1);
    past.bench.settings().set_number("Bad Block Marker Offset", 63);
    EXPECT_EQ(host_error([&] { past.scheme->Initialize(); }).message(), "Bad Block Marker Offset exceeds 62.");
}

// With DBBT creation or chip-ID programming on, a page must hold 10 + 525 bytes a chunk; the
// page copy of the read-back refuses a width other than 8 and 16 with its plain text.
TEST(ImxG28Settings, PageLayoutAndCopyWidth)
{
    const struct {
        u32 page_words, spare_words;
        const char* key;
        bool refused;
    } cases[] = {
        {512, 16, "ChipID-Programming", true},          // 528 < 535
        {512, 16, "iMX DBBT Create?", true},
        {512, 32, "ChipID-Programming", false},         // 544
        {2048, 64, "ChipID-Programming", false},        // 2112 >= 2110
        {512, 16, "Debug Messages in Eventlog", false}, // neither switch on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.page_words << "+" << c.spare_words << " " << c.key);
        testsupport::Geometry g;
        g.page_size = c.page_words;
        g.spare_words = c.spare_words;
        Rig<G28> rig(kFull, b8_image(), g);
        rig.bench.settings().set_number(c.key, 1);
        rig.bench.settings().set_number("ChipID-Sector", 100);
        if (c.refused)
            EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "DBBT page layout does not fit page size.");
        else
            EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    Rig<G28> rig(kFull);
    u8 dst[4] = {};
    const u8 src[4] = {1, 2, 3, 4};
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 32); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_NFC_IMX28_BBT");
    EXPECT_EQ(e.message(), "Flexmemcpy Error\n");
}

// The encoder's buffers after a normal Initialize are 0x65; none without one. Every buffer goes
// back whichever allocation Initialize is refused.
TEST(ImxG28Lifecycle, DestructorLineAndMemory)
{
    for (const bool init : {false, true}) {
        Rig<G28> rig(kFull);
        const std::size_t before = rig.host().live_allocations();
        if (init)
            rig.scheme->Initialize();
        rig.host().clear_records();
        rig.scheme.reset();
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{init ? "IMX28 dtor 65" : "IMX28 dtor 0"});
        EXPECT_EQ(rig.host().live_allocations(), before);
    }
    const u32 taken = initialize_allocations<G28>(kFull);
    for (u32 fail_at = 1; fail_at <= taken; ++fail_at) {
        SCOPED_TRACE(fail_at);
        Rig<G28> rig(kFull);
        const std::size_t before = rig.host().live_allocations();
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + fail_at);
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).code(), 553u);
        rig.scheme.reset();
        EXPECT_EQ(rig.host().live_allocations(), before);
        EXPECT_TRUE(rig.host().memory_errors().empty());
    }
}

// Partition 0 (0..7) keeps bad blocks 2 and 5 in place with a line each; the skipping partition
// 100..109 of Length 8 passes 101 and 105; a third bad block there is a shortage.
TEST(ImxG28Map, WorkedExamples)
{
    Rig<G28> rig({{0, 7, 8}, {8, 99, 92}, {100, 109, 8}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{2, 5}, {101, 105}, {101, 105, 107}, {}}}));
    for (u32 l = 0; l <= 7; ++l)
        EXPECT_EQ(rig.map(0, l), l);
    std::vector<u32> got;
    for (u32 l = 100; l <= 109; ++l)
        got.push_back(rig.map(1, l));
    EXPECT_EQ(got, (std::vector<u32>{100, 102, 103, 104, 106, 107, 108, 109, 110, 111}));
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    7",
                                        "BB found & ignored for Skt: 4 P: 0 i:2 LogB:    5 Map2:    5 EndP:    7",
                                        "Not enough blocks in partition 2 on DUT2 \n"}));
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
    EXPECT_EQ(rig.map(2, 100), 100u);
    EXPECT_EQ(rig.map(2, 105), 108u);

    EXPECT_EQ(rig.at(kDev - 1)[0], kDev - 1);
    const sim::HostError e = host_error([&] { rig.at(kDev); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Wrong Block # Passed In");
}

// Each socket's DBBT page and list page; the list bounded by partition 2's End (300).
TEST(ImxG28Pages, ByteForByte)
{
    const BadBlocks bad = {{{}, {5, 299, 300, 1200}, {7}, {3, 40, 301}}};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        const std::vector<u8> image = b8_image();
        const Page tmpl = template_of(image, 4 * 64);
        Rig<G28> rig(kBound, image, wide ? wide_geometry() : testsupport::Geometry{});
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 2);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(bad));
        const std::array<std::vector<u32>, 4> listed = {{{}, {5, 299, 300}, {7}, {3, 40}}};
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            Page header = imxmodel::v2_dbbt_page(tmpl, static_cast<u32>(listed[s].size()));
            Page list = imxmodel::v2_list_page(listed[s], kPageBytes, wide ? 1024 : 2048);
            if (s == 0) { // one line, of socket index 0, with its checksum and its last chunk's parity
                const Page parity(header.begin() + 2097, header.begin() + 2110);
                const std::vector<std::string>& ev = rig.host().events();
                EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string& l) { return l.rfind("DBBT Page", 0) == 0; }), 1);
                EXPECT_EQ(ev.back(), plain_build_line(header, parity));
            }
            if (wide) {
                header = imxmodel::swapped(header);
                list = imxmodel::swapped(list);
            }
            EXPECT_EQ(of(rig.scheme->m_DBBT_page[s]), header);
            EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[s]), list);
        }
    }
}

// The encoder is checked against an erased chunk: a template whose last chunk is not erased
// stops the power-up; a template without "DBBT" is refused at Initialize.
TEST(ImxG28Pages, EncoderCheckAndTemplate)
{
    {
        std::vector<u8> image = b8_image();
        image[4 * 64 * kPageBytes + 1600] = 0x00;
        Rig<G28> rig(kFull, image);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.scheme->Initialize();
        const sim::HostError e = host_error([&] { rig.power_up({}); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.message(), "DBBT->ECC Generation error!");
    }

    Rig<G28> none(kFull, blank_image(4 * 64 + 1));
    none.bench.settings().set_number("iMX DBBT Create?", 1);
    EXPECT_EQ(host_error([&] { none.scheme->Initialize(); }).message(), "Image: DBBT signature incorrect");
}

// Pages 0 and 4 of blocks 4 to 7 carry each socket's pages; a boot block bad in a socket is left
// out there; an unmatched FCB gives no chip-ID page; a matched one gives it to the active
// sockets only.
TEST(ImxG28PageData, BootAreaAndChipId)
{
    constexpr u32 kChip = 120;
    sim::Settings programmer;
    programmer.set_number("sim.populated", 0xA); // socket indexes 1 and 3
    Rig<G28> rig(kFull, b8_image(), {}, programmer);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", kChip);
    rig.bench.settings().set_bytes("SIGNATURE", signature(0x12));
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {2}, {}, {}}}));
    rig.host().clear_records();
    const testsupport::Geometry g;
    const auto ask = [&](BlockWindow& w, u32 block, u32 page, BadBlockMgr::DATA_MODE_E want) {
        BadBlockMgr::DATA_MODE_E mode{};
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(block, page, mode, data.data(), w.info());
        EXPECT_EQ(mode, want) << block << "/" << page;
        return data;
    };
    BlockWindow two(g, 2);
    EXPECT_EQ(ask(two, 2, 0, P), (std::array<u8*, 4>{two.page_p(g, 0), nullptr, two.page_p(g, 0), two.page_p(g, 0)}));
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"PageDataGet-Device bad block igored DUT 3 block: 2"});
    BlockWindow five(g, 5);
    const std::array<u8*, 4> lists = ask(five, 5, 4, P);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(lists[s], rig.scheme->m_DBBT_BB_page[s].get());
    EXPECT_EQ(ask(five, 5, 5, G)[3], five.page_p(g, 5));
    EXPECT_EQ(ask(five, 5, 0, P)[2], rig.scheme->m_DBBT_page[2].get());

    // The chip-ID block's window: one erased page.
    Page window(kPageBytes, 0xFF);
    ImagePageInfo info;
    info.beg_data_p = window.data();
    info.buf_last = window.data() + window.size() - 1;
    info.start_sector = kChip;
    info.num_sectors = 1;
    const auto chip = [&](BadBlockMgr::DATA_MODE_E& mode) {
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(kChip, 0, mode, data.data(), info);
        return data;
    };
    BadBlockMgr::DATA_MODE_E mode{};
    BlockWindow zero(g, 0); // block 0 as the image gives it: no FCB
    ask(zero, 0, 0, G);
    EXPECT_EQ(chip(mode), (std::array<u8*, 4>{window.data(), window.data(), window.data(), window.data()}));
    EXPECT_EQ(mode, G);

    const Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    std::copy(fcb.begin(), fcb.end(), zero.page_p(g, 0));
    ask(zero, 0, 0, G);
    EXPECT_EQ(rig.scheme->m_fcb_verified, 1u);
    rig.host().clear_records();
    const std::array<u8*, 4> data = chip(mode);
    EXPECT_EQ(mode, P);
    Page want(kPageBytes, 0xFF);
    const std::vector<u8> sig = signature(0x12);
    std::copy(sig.begin(), sig.end(), want.begin() + 10);
    want = imxmodel::meta10_page(want);
    EXPECT_EQ(data[0], window.data());
    EXPECT_EQ(data[2], window.data());
    for (std::size_t s : {1u, 3u})
        EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want) << s;
    ASSERT_EQ(rig.host().events().size(), 4u);
    EXPECT_EQ(rig.host().events()[0], "CHIP-ID - Blk:120 P:0 - Relocated to offset 10  12 34 56  0");
}

// Its own tables read back from the probes: header pages at page 0, list pages at page 4 of the
// DBBT blocks, a block's pair together; a count of 0 is a table without entries; a list whose
// count differs from its DBBT page's is not taken (no DBBT, but no fresh device either). The
// probe line from level 3, the entry lines from 2.
TEST(ImxG28ReadBack, OwnTablesAndLevels)
{
    const std::vector<u8> image = b8_image();
    const Page tmpl = template_of(image, 4 * 64);
    const Page erased(kPageBytes, 0xFF);
    for (const u32 level : {1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        Rig<G28> rig(kFull, image);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.scheme->Initialize();
        rig.host().clear_records();
        // Socket index -> (block, page) -> page.
        std::array<std::map<std::pair<int, int>, Page>, 4> pages;
        pages[0] = {{{4, 0}, imxmodel::v2_dbbt_page(tmpl, 2)},
                    {{4, 4}, imxmodel::v2_list_page({5, 0x234}, kPageBytes, 2048)}};
        pages[1] = {{{4, 0}, imxmodel::v2_dbbt_page(tmpl, 0)}};
        pages[2] = {{{5, 0}, imxmodel::v2_dbbt_page(tmpl, 2)}, {{5, 4}, imxmodel::v2_list_page({9}, kPageBytes, 2048)}};
        std::vector<u8> info;
        ASSERT_TRUE(scan_probes(
            *rig.scheme,
            [&](std::size_t s, int block, int page) {
                const auto it = pages[s].find({block, page});
                return it == pages[s].end() ? erased : it->second;
            },
            info));
        std::vector<u8> want(kDev, 0);
        want[5] = 0x01;
        want[0x234] = 0x01;
        EXPECT_EQ(info, want);
        // Socket index 2's list counts 1 where its DBBT page counts 2: no DBBT, its marks tell;
        // index 3 holds none.
        EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0x4242, 1}}));
        const std::vector<std::string>& ev = rig.host().events();
        const auto count = [&](const std::string& prefix) {
            return std::count_if(ev.begin(), ev.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        };
        EXPECT_EQ(count("TableQuery  pI, bchkI, pchkI  "), level >= 3 ? 8 : 0);
        EXPECT_EQ(count("  Tables here: DUT:  4 "), level >= 2 ? 2 : 0);
        EXPECT_EQ(count("DBBT-Table found in Dut: 4  indx: 1  BB Count: 2"), 1);
        EXPECT_EQ(count("DBBT-Signature found-      Dut:4  indx:0  Adr: 16 BB Countt: 2"), 1);
        EXPECT_EQ(count("Fresh and Reprogram devices are mixed  skt:1 badDUT:8 "), 1);
    }
}
