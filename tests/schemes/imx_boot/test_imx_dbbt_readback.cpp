// The DBBT read-back of schemes 338, 342, 349, 359, 325 and 372 at power-up: the pages it reads
// (the DBBT page and the list page of every block of the layout's DBBT area, none without DBBT
// creation), each socket's DBBT taken from the first block whose pair it reads whole (entries
// past the first BCH-4 chunk included), a DBBT page without its list page taken as no DBBT (the
// marks then tell), a DBBT page whose version bytes are the template's, empty tables, list pages
// refused for a bad entry or count, fresh and programmed devices mixed, the lines by diagnostic
// level, and the page copy's width error.
#include <gtest/gtest.h>

#include <map>

#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX6_BBT.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/bch16_j5_model.h"
#include "tests/schemes/imx_boot/c8_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"
#include "tests/schemes/imx_boot/v3_model.h"

using namespace imxtest;
using testsupport::host_error;
using Bch4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6;
using J5 = BBMgr_Skip_DBBT_MPF_iMX6_J5;
using B4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B;
using B8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B;
using imxmodel::Page;

namespace {
const std::vector<Slot> kTwo = {{0, 39, 30}, {40, 99, 50}};
std::vector<u32> blocks(u32 first, u32 n)
{
    std::vector<u32> out;
    for (u32 k = 0; k < n; ++k)
        out.push_back(first + k);
    return out;
}

Page bch4_header(u32 n) { return imxmodel::bch4_dbbt_page(n, 2048, 2018, kPageBytes); }
Page bch4_list(const std::vector<u32>& l) { return imxmodel::bch4_list_page(l, 2048, 2018, kPageBytes); }

Page j5_template()
{
    const std::vector<u8> image = j5_image();
    const auto at = static_cast<long>(std::size_t{8} * 64 * kPageBytes);
    return Page(image.begin() + at, image.begin() + at + kPageBytes);
}

const std::vector<std::pair<int, int>> kNoProbes;

std::vector<std::pair<int, int>> area(int first, int end, int header)
{
    std::vector<std::pair<int, int>> probes;
    for (int b = first; b < end; ++b) {
        probes.push_back({b, header});
        probes.push_back({b, header + 4});
    }
    return probes;
}

template <class S> std::vector<std::pair<int, int>> probes_of(S& scheme)
{
    std::vector<std::pair<int, int>> probes;
    std::vector<u8> info;
    read_back(scheme, {}, info, false, &probes);
    return probes;
}
} // namespace

// The DBBT page and the list page of every block of the DBBT area, block by block: 338's
// default area 4..7 and one of FCB copies 2 and firmware start 6; 342's area 8..15, and none
// without DBBT creation; 326's pages S and S + 4 of every boot block, none where page S lies past
// a block's pages. Past the last probe: no probe, no analysis, nothing posted.
TEST(ImxDbbtReadBack, ProbesOfTheDbbtArea)
{
    {
        Rig<Bch4> rig(kTwo);
        rig.scheme->Initialize();
        EXPECT_EQ(probes_of(*rig.scheme), area(4, 8, 0));
        rig.host().clear_records();
        int block = 77, page = 88;
        EXPECT_EQ(rig.scheme->BB_TableQueryPage(8, block, page), 0);
        EXPECT_EQ(std::make_pair(block, page), std::make_pair(77, 88));
        EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(8, nullptr), 0);
        EXPECT_TRUE(rig.host().events().empty());
    }
    {
        Rig<Bch4> rig(kTwo);
        rig.bench.settings().set_number("iMX FCB Copies", 2);
        rig.bench.settings().set_number("iMX FW Starting Block #", 6);
        rig.scheme->Initialize();
        EXPECT_EQ(probes_of(*rig.scheme), area(2, 6, 0));
    }
    for (const u32 create : {0u, 1u}) {
        Rig<J5> rig(kTwo, j5_image());
        rig.bench.settings().set_number("iMX DBBT Create?", create);
        rig.scheme->Initialize();
        EXPECT_EQ(probes_of(*rig.scheme), create ? area(8, 16, 0) : kNoProbes) << create;
    }
    for (const u32 start : {0u, 256u}) {
        // The template is image page S: block 0, page 0, or block 4, page 0.
        Rig<BBMgr_GMPF_NFC_IMX6_BBT> rig(kTwo, b8_image(start / 64));
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", start);
        rig.scheme->Initialize();
        EXPECT_EQ(probes_of(*rig.scheme), start == 0 ? area(0, 8, 0) : kNoProbes) << start;
    }
}

// 338, 359 and 367 at their default area: a table of 130 entries (from 126 on in later chunks);
// one without bad blocks (a DBBT page announcing no list page); a DBBT page whose own block's
// list page is erased, the list page of another block not taken for it, then a later block's
// whole pair; a fresh device, failed as mixed. A table's lines once, however many copies follow.
template <class S> void expect_bch4_own_tables()
{
    Rig<S> rig(kTwo);
    rig.scheme->Initialize();
    const std::vector<u32> many = blocks(1000, 130);
    std::array<DevicePages, 4> devices;
    devices[0] = {{{4, 0}, bch4_header(130)}, {{4, 4}, bch4_list(many)}, {{5, 0}, bch4_header(1)}, {{5, 4}, bch4_list({3})}};
    devices[1] = {{{5, 0}, bch4_header(0)}};
    devices[2] = {{{4, 0}, bch4_header(2)}, {{5, 4}, bch4_list({11})}, {{6, 0}, bch4_header(2)}, {{6, 4}, bch4_list({7, 9})}};
    std::vector<u8> info;
    rig.host().clear_records();
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    std::vector<u8> want(kDev, 0);
    for (u32 b : many)
        want[b] = 0x01;
    want[7] = want[9] = 0x04;
    EXPECT_EQ(info, want);
    EXPECT_EQ(rig.scheme->m_DBBT_found, 2);
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"DBBT-Table found in\tDut: 4\t indx: 1  BB Count: 82",
                                        "DBBT-Table found in\tDut: 2\t indx: 5  BB Count: 2",
                                        "Fresh and Reprogram\tdevices\tare\tmixed  skt:1 badDUT:8\t2"}));
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0x4242, 1}}));

    // The next power-up starts afresh; no DBBT page anywhere: no answer, nothing posted.
    rig.host().clear_records();
    ASSERT_FALSE(read_back(*rig.scheme, {}, info));
    EXPECT_EQ(info, std::vector<u8>(kDev, 0xEE));
    EXPECT_EQ(rig.scheme->m_DBBT_found, -1);
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_TRUE(rig.host().failures().empty());
}

TEST(ImxDbbtReadBack, Bch4OwnTables)
{
    expect_bch4_own_tables<Bch4>();
    expect_bch4_own_tables<B4>();
    expect_bch4_own_tables<BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS>();
}

// A socket whose DBBT pages come without their list pages (the list pages' blocks bad) holds no
// DBBT, yet no fresh device: it is not failed, lists nothing, and its marks alone tell its bad
// blocks. The sockets with a whole DBBT keep it where a mark cannot be told from data, up to
// the last block it covers; past that block the marks alone tell in every socket.
TEST(ImxDbbtReadBack, DbbtPageWithoutItsListIsNoTable)
{
    Rig<Bch4> rig(kTwo);
    rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 1);
    rig.scheme->Initialize();
    std::array<DevicePages, 4> devices;
    for (auto& d : devices)
        d = {{{4, 0}, bch4_header(1)}, {{4, 4}, bch4_list({20})}};
    devices[1] = {{{4, 0}, bch4_header(1)}, {{5, 0}, bch4_header(1)}, {{6, 4}, bch4_list({21})}};
    std::vector<u8> info;
    rig.host().clear_records();
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    EXPECT_EQ(info[20], 0x0D);
    EXPECT_EQ(info[21], 0x00);
    EXPECT_TRUE(rig.host().failures().empty());
    for (const u32 b : {0u, 20u, 39u})
        EXPECT_EQ(rig.scheme->BB_MarkScanSockets(b), 0x02) << b;
    for (const u32 b : {40u, kDev - 1})
        EXPECT_EQ(rig.scheme->BB_MarkScanSockets(b), 0x0F) << b;
}

// A 16-bit bus: the pages as the device holds them (their byte pairs exchanged when they were
// written) come back in their own order.
TEST(ImxDbbtReadBack, SixteenBitBus)
{
    Rig<Bch4> rig(kTwo, blank_image(), wide_geometry());
    rig.scheme->Initialize();
    std::array<DevicePages, 4> devices;
    for (auto& d : devices)
        d = {{{4, 0}, bch4_header(2)}, {{4, 4}, bch4_list({9, 1500})}};
    std::vector<u8> info;
    ASSERT_TRUE(read_back(*rig.scheme, devices, info, true));
    EXPECT_EQ(info[9], 0x0F);
    EXPECT_EQ(info[1500], 0x0F);
    EXPECT_TRUE(rig.host().failures().empty());
}

// A list page is refused for an entry past the device or a count its page cannot hold: that
// block's pair is no DBBT, and the socket goes on to the next block's.
TEST(ImxDbbtReadBack, BadListPagesRefused)
{
    Rig<J5> rig(kTwo, j5_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    const Page header = imxmodel::j5_dbbt_page(j5_template(), 1, 2048);
    Page too_many = imxmodel::j5_list_page({5}, kPageBytes);
    imxmodel::put32(too_many, 16, 127);
    std::array<DevicePages, 4> devices;
    devices[0] = {{{8, 0}, header}, {{8, 4}, imxmodel::j5_list_page({5, 2048}, kPageBytes)}};
    devices[1] = {{{8, 0}, header}, {{8, 4}, too_many}, {{9, 0}, header}, {{9, 4}, imxmodel::j5_list_page({6}, kPageBytes)}};
    devices[2] = {{{8, 0}, header}, {{8, 4}, imxmodel::j5_list_page({5, 2047}, kPageBytes)}};
    devices[3] = {{{8, 0}, header}, {{8, 4}, imxmodel::j5_list_page(blocks(100, 126), kPageBytes)}};
    std::vector<u8> info;
    rig.host().clear_records();
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    EXPECT_EQ(info[5], 0x04);
    EXPECT_EQ(info[6], 0x02);
    EXPECT_EQ(info[2047], 0x04);
    EXPECT_EQ(info[225], 0x08);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), kDev - 129);
    EXPECT_TRUE(rig.host().failures().empty());
}

// 342's DBBT page is the image's template with its fields: one whose template holds other bytes
// than 00 00 00 01 behind "DBBT" is its DBBT page all the same.
TEST(ImxDbbtReadBack, DbbtPageByItsFingerprintWhateverItsVersionBytes)
{
    std::vector<u8> image = j5_image();
    const std::size_t at = std::size_t{8} * 64 * kPageBytes + 20;
    const u8 other[] = {0x12, 0x34, 0x56, 0x78};
    std::copy(std::begin(other), std::end(other), image.begin() + static_cast<long>(at));
    Page tmpl(image.begin() + static_cast<long>(at - 20), image.begin() + static_cast<long>(at - 20 + kPageBytes));
    Rig<J5> rig(kTwo, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    std::array<DevicePages, 4> devices;
    for (auto& d : devices)
        d = {{{8, 0}, imxmodel::j5_dbbt_page(tmpl, 2, 2048)}, {{8, 4}, imxmodel::j5_list_page({12, 700}, kPageBytes)}};
    std::vector<u8> info;
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    EXPECT_EQ(info[12], 0x0F);
    EXPECT_EQ(info[700], 0x0F);
    EXPECT_TRUE(rig.host().failures().empty());
}

// Sockets 0 and 1 active, a DBBT only in socket 0: socket 1 is failed with the mixed line
// (3, 2, 0); 342's lines by level.
TEST(ImxDbbtReadBack, MixedDevicesAndLinesByLevel)
{
    const auto count = [](const std::vector<std::string>& events, const std::string& prefix) {
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    for (const u32 level : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        sim::Settings two;
        two.set_number("sim.populated", 0x3);
        Rig<J5> rig(kTwo, j5_image(), {}, two);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        rig.scheme->Initialize();
        rig.host().clear_records();
        std::array<DevicePages, 4> devices;
        devices[0] = {{{11, 0}, imxmodel::j5_dbbt_page(j5_template(), 2, 2048)},
                      {{11, 4}, imxmodel::j5_list_page({7, 300}, kPageBytes)}};
        devices[2] = devices[0]; // not active: never looked at
        std::vector<u8> info;
        ASSERT_TRUE(read_back(*rig.scheme, devices, info));
        EXPECT_EQ(info[7], 0x01);
        EXPECT_EQ(info[300], 0x01);
        EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0x4242, 1}}));
        const std::vector<std::string>& ev = rig.host().events();
        EXPECT_EQ(count(ev, "Fresh and Reprogram\tdevices\tare\tmixed  skt:3 badDUT:2\t0"), 1);
        EXPECT_EQ(count(ev, "DBBT-Table found in\tDut: 4\t indx: 7  BB Count: 2"), 1);
        EXPECT_EQ(count(ev, "TableQuery\t pI, bchkI,\tpchkI  "), level >= 1 ? 16 : 0);
        EXPECT_EQ(count(ev, "TableQuery\t pI, bchkI,\tpchkI  7 11 4"), level >= 1 ? 1 : 0);
        EXPECT_EQ(count(ev, "Searching\tDBBT pageindex:#0 MaxBlk#:16 Psize:800"), level >= 1 ? 1 : 0);
        EXPECT_EQ(count(ev, "Searching\tDBBT pageindex:#"), level >= 3 ? 11 : level >= 1 ? 1 : 0);
        EXPECT_EQ(count(ev, "DBBT-Signature found-\t   Dut:4  indx:6"), 0); // index 5 and above
        EXPECT_EQ(count(ev, "\tTables here: DUT:  4 "), level >= 1 ? 2 : 0);
        EXPECT_EQ(count(ev, "\tTables here: DUT:  4 1 BB-cnt\t2\t BB-Blk#: 300 44"), level >= 1 ? 1 : 0);
        EXPECT_EQ(count(ev, "Dut:"), level >= 2 ? 32 : 0); // two active sockets, 16 pages
        EXPECT_EQ(count(ev, "Searching\tDBBT table-\t\t Dut 4\t indx: 7  count: 1 adr:0x0 BB\tCount: 2 0 0\t0 "),
                  level >= 2 ? 1 : 0);
    }
}

// A DBBT page among the first five probes posts its line, with the list-page count's place.
TEST(ImxDbbtReadBack, DbbtPageLineAmongTheFirstProbes)
{
    Rig<J5> rig(kTwo, j5_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    rig.host().clear_records();
    rig.scheme->BB_InitialHandleBBMark();
    std::array<std::vector<be16>, 4> words;
    std::array<be16*, 4> p{};
    for (std::size_t s = 0; s < 4; ++s) {
        words[s] = testsupport::ReadWords(imxmodel::j5_dbbt_page(j5_template(), 1, 2048));
        p[s] = words[s].data();
    }
    EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(0, p.data()), 1);
    EXPECT_EQ(rig.host().events()[1], "DBBT-Signature found-\t   Dut:4  indx:0\tAdr: 1c\tBB Countt: 1");
    EXPECT_EQ(rig.scheme->m_DBBT_found, 3);
}

// 374 reads back the tables it writes, in any block of its DBBT area (8..15); a socket without a
// DBBT page is failed as mixed; its own width error.
TEST(ImxDbbtReadBack, Bch16J5OwnTables)
{
    Rig<BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5> rig(kTwo, j5_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    std::array<DevicePages, 4> devices;
    devices[0] = {{{8, 0}, imxmodel::j5_bch16_dbbt_page(j5_template(), 2, 2048)},
                  {{8, 4}, imxmodel::j5_bch16_list_page({12, 1500}, kPageBytes)}};
    devices[1] = {{{9, 0}, imxmodel::j5_bch16_dbbt_page(j5_template(), 0, 2048)}}; // no bad block
    devices[2] = {{{15, 0}, imxmodel::j5_bch16_dbbt_page(j5_template(), 1, 2048)},
                  {{15, 4}, imxmodel::j5_bch16_list_page({7}, kPageBytes)}};
    std::vector<u8> info;
    rig.host().clear_records();
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    EXPECT_EQ(info[12], 0x01);
    EXPECT_EQ(info[1500], 0x01);
    EXPECT_EQ(info[7], 0x04);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), kDev - 3);
    EXPECT_EQ(rig.scheme->m_DBBT_found, 2);
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0x4242, 1}}));
    u8 dst[4] = {};
    const u8 src[4] = {};
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 4); });
    EXPECT_EQ(e.message(), "Flexmemcpy\tError\n");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5");
}

TEST(ImxDbbtReadBack, FlexmemcpyWidths)
{
    Rig<Bch4> rig(kTwo);
    const u8 src[4] = {0x12, 0x34, 0x56, 0x78};
    u8 dst[4] = {};
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 8);
    EXPECT_EQ(dst[0], 0x34);
    EXPECT_EQ(dst[1], 0x78);
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 16);
    EXPECT_EQ(dst[0], 0x12);
    EXPECT_EQ(dst[3], 0x78);
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 32); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Flexmemcpy\tError\n");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6");
}

// 349's own tables: the first block's whole pair is the socket's DBBT (a later copy adds
// nothing); a block listed by sockets 0 and 2 is 0x05; a DBBT page without its list page is no
// DBBT and fails nothing; a socket without any DBBT page is failed as mixed; the list-search line
// as 349 spells it; a NULL info answers false.
TEST(ImxDbbtReadBack, B8OwnTables)
{
    const std::vector<u8> image = b8_image();
    const auto at = static_cast<long>(std::size_t{4} * 64 * kPageBytes);
    const Page tmpl(image.begin() + at, image.begin() + at + kPageBytes);
    Rig<B8> rig(kTwo, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 2);
    rig.scheme->Initialize();
    rig.host().clear_records();
    const auto header = [&](u32 n) { return imxmodel::b8_dbbt_page(tmpl, n, 2048); };
    const auto list = [](const std::vector<u32>& l) { return imxmodel::b8_list_page(l, kPageBytes); };
    std::array<DevicePages, 4> devices;
    devices[0] = {{{4, 0}, header(2)}, {{4, 4}, list({5, 0x234})}, {{5, 0}, header(1)}, {{5, 4}, list({9})}};
    devices[1] = {{{5, 0}, header(1)}};
    devices[2] = {{{7, 0}, header(1)}, {{7, 4}, list({5})}};
    std::vector<u8> info;
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    std::vector<u8> want(kDev, 0);
    want[5] = 0x05;
    want[0x234] = 0x01;
    EXPECT_EQ(info, want);
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0x4242, 1}}));
    const std::vector<std::string>& ev = rig.host().events();
    const auto has = [&](const std::string& line) { return std::find(ev.begin(), ev.end(), line) != ev.end(); };
    EXPECT_TRUE(has("DBBT-Table found in\tDut: 4\t indx: 1  BB Count: 2"));
    EXPECT_TRUE(has("DBBT-Table found in\tDut: 2\t indx: 7  BB Count: 1"));
    EXPECT_TRUE(has("Searching\tDBBT table-\t\t Dut 4\t indx: 1  count: 1 adr:0x0 BB\tCount: 2 0 0\t0 "));
    EXPECT_TRUE(has("Fresh and Reprogram\tdevices\tare\tmixed  skt:1 badDUT:8\t2"));
    EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(nullptr));
}

// The B schemes' page copy: width 8 with an odd count copies that many low bytes; another width
// is refused on the unit's own line; the byte-pair exchange.
TEST(ImxDbbtReadBack, BFlexmemcpyAndSwap)
{
    const u8 src[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    {
        Rig<B4> rig(kTwo);
        u8 dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 8);
        EXPECT_EQ(Page(dst, dst + 4), Page({0x34, 0x78, 0xBC, 0xEE}));
        const sim::HostError e =
            host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 32); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 1204u);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B");
        EXPECT_EQ(e.message(), "Flexmemcpy\tError\n");
    }
    Rig<B8> rig(kTwo);
    u8 dst[6] = {};
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 16);
    EXPECT_EQ(Page(dst, dst + 6), Page(src, src + 6));
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 2, 12); });
    EXPECT_EQ(e.line(), 1476u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
    u8 pairs[4] = {0x01, 0x02, 0x03, 0x04};
    B8::SwapEndianBuff(pairs, 4);
    EXPECT_EQ(Page(pairs, pairs + 4), Page({0x02, 0x01, 0x04, 0x03}));
}

// Scheme 325 reads its own tables back with its plain lines; a fresh device among programmed
// ones fails.
TEST(ImxDbbtReadBack, Bch8OwnTablesPlainLines)
{
    const std::vector<u8> image = b8_image();
    const auto at = static_cast<long>(std::size_t{4} * 64 * kPageBytes);
    const Page tmpl(image.begin() + at, image.begin() + at + kPageBytes);
    Rig<BBMgr_Skip_DBBT_MPF_BCH8_iMX6> rig(kTwo, image);
    for (u32 n = 1; n <= 16; ++n)
        rig.bench.settings().set_number(strprintf("QMP Partition %u Attribute", n), 0);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    rig.host().clear_records();
    const auto header = [&](u32 n) { return imxmodel::v3_dbbt_page(tmpl, n, 2048, imxmodel::meta10_page); };
    const auto list = [](const std::vector<u32>& l) {
        return imxmodel::v3_list_page(l, kPageBytes, imxmodel::meta10_page);
    };
    std::array<DevicePages, 4> devices;
    devices[0] = {{{4, 0}, header(2)}, {{4, 4}, list({5, 0x234})}};
    devices[1] = {{{5, 0}, header(1)}, {{5, 4}, list({7})}};
    std::vector<u8> info;
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    std::vector<u8> want(kDev, 0);
    want[5] = 0x01;
    want[0x234] = 0x01;
    want[7] = 0x02;
    EXPECT_EQ(info, want);
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0x4242, 1},
                                                                   {AlgorithmTypes::READ, 0x08, 0x4242, 1}}));
    const std::vector<std::string>& ev = rig.host().events();
    const auto has = [&](const std::string& line) { return std::find(ev.begin(), ev.end(), line) != ev.end(); };
    EXPECT_TRUE(has("TableQuery  pI, bchkI, pchkI  0 4 0"));
    EXPECT_TRUE(has("Searching DBBT pageindex:#0 MaxBlk#:8 Psize:800"));
    EXPECT_TRUE(has("DBBT-Signature found-      Dut:4  indx:0  Adr: 1a BB Countt: 1"));
    EXPECT_TRUE(has("DBBT-Table found in Dut: 4  indx: 1  BB Count: 2"));
    EXPECT_TRUE(has("  Tables here: DUT:  4 1 BB-cnt 2   BB-Blk#: 564 52"));
    EXPECT_TRUE(has("Fresh and Reprogram devices are mixed  skt:2 badDUT:4 1"));
}

// 372's own tables: a socket's list page taken with an entry line each at level 1; a table of no
// entries (list-page count 0) is a table; a block listed by sockets 0 and 2 is 0x05; the fresh
// socket is failed with the plain line.
TEST(ImxDbbtReadBack, C8OwnTables)
{
    const std::vector<u8> image = b8_image();
    const auto at = static_cast<long>(std::size_t{4} * 64 * kPageBytes);
    const Page tmpl(image.begin() + at, image.begin() + at + kPageBytes);
    C8Rig rig(kTwo, image);
    rig.created(1);
    rig.host().clear_records();
    const auto header = [&](u32 n) { return imxmodel::c8_dbbt_page(tmpl, n, 2048); };
    const auto list = [](const std::vector<u32>& l) { return imxmodel::c8_list_page(l, kPageBytes, 2048); };
    std::array<DevicePages, 4> devices;
    devices[0] = {{{4, 0}, header(2)}, {{4, 4}, list({5, 0x234})}};
    devices[1] = {{{4, 0}, header(0)}, {{4, 4}, list({})}};
    devices[2] = {{{5, 0}, header(1)}, {{5, 4}, list({5})}};
    std::vector<u8> info;
    ASSERT_TRUE(read_back(*rig.scheme, devices, info));
    std::vector<u8> want(kDev, 0);
    want[5] = 0x05;
    want[0x234] = 0x01;
    EXPECT_EQ(info, want);
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0x4242, 1}}));
    const std::vector<std::string>& ev = rig.host().events();
    const auto has = [&](const std::string& line) { return std::find(ev.begin(), ev.end(), line) != ev.end(); };
    EXPECT_TRUE(has("DBBT-Table found in Dut: 4  indx: 1  BB Count: 2"));
    EXPECT_TRUE(has("  Tables here: DUT:  4 0 BB-cnt 2   BB-Blk#: 5 5"));
    EXPECT_TRUE(has("  Tables here: DUT:  4 1 BB-cnt 2   BB-Blk#: 564 52"));
    EXPECT_TRUE(has("  Tables here: DUT:  2 0 BB-cnt 1   BB-Blk#: 5 5"));
    EXPECT_TRUE(has("Fresh and Reprogram devices are mixed  skt:1 badDUT:8 2"));
}
