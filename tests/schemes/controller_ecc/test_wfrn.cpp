// Id 237: the QMP partitions with an attribute key each, block 0 always programmed, and each
// socket's list page (pages 0 .. 2 of logical block 0) and status page (page 3) rebuilt in the
// host's work space at every power-up, BCH-8 parity per 512-byte sector in the spare area.
#include <gtest/gtest.h>

#include <array>

#include "schemes/controller_ecc/wfrn_pages.h"
#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"
#include "tests/schemes/controller_ecc/wfrn_model.h"

using namespace gmpftest;
using testsupport::host_error;
using wfrntest::list_page;
using wfrntest::status_page;

namespace {
constexpr u32 kId = 237;
constexpr u32 kNone = 0xFFFFFFFF; // a map entry without a device block

struct Rig : GmpfRig {
    explicit Rig(const std::vector<Slot>& slots, const Geometry& g = {}, sim::Settings settings = {})
        : GmpfRig(kId, slots, {}, g, with_attributes(std::move(settings)))
    {
    }
    static sim::Settings with_attributes(sim::Settings s)
    {
        slottest::set_attributes(s, {}, 16);
        return s;
    }
    // Page `page` of logical block 0 per socket, handed per socket.
    std::array<Page, 4> block0(u32 page)
    {
        BlockWindow w(g, 0);
        const PageData d = page_data(*scheme, w, 0, page);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        std::array<Page, 4> out;
        for (std::size_t s = 0; s < 4; ++s)
            out[s].assign(d.data[s], d.data[s] + PageBytesOf(g));
        return out;
    }
};

using testsupport::PageBytesOf;
} // namespace

TEST(WfrnPages, SectorParityIsTheBch8Code)
{
    std::array<u8, 512> sector{};
    std::array<u8, 13> parity{};
    sector[511] = 0x01;
    wfrn::SectorParity(sector, parity);
    EXPECT_EQ(Page(parity.begin(), parity.end()),
              (Page{0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23}));
    sector.fill(0xFF);
    wfrn::SectorParity(sector, parity);
    EXPECT_EQ(Page(parity.begin(), parity.end()),
              (Page{0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}));
    sector.fill(0x00);
    wfrn::SectorParity(sector, parity);
    EXPECT_EQ(Page(parity.begin(), parity.end()), Page(13, 0x00));
    const std::vector<u8> random = bchref::pattern(512, 237);
    std::copy(random.begin(), random.end(), sector.begin());
    wfrn::SectorParity(sector, parity);
    EXPECT_EQ(Page(parity.begin(), parity.end()), bbttest::Bch8Parity(random, false));
}

// A list longer than the main area holds (1100 blocks, of a socket the evaluation failed) builds
// no list page: nothing is written into the page or past it. 1020 blocks fill the main area.
TEST(WfrnPages, AListThatDoesNotFitBuildsNoPage)
{
    std::vector<bbm::BadBlkTable> listed(1100);
    std::vector<u32> blocks;
    for (std::size_t j = 0; j < listed.size(); ++j) {
        listed[j].dwBadBlock = static_cast<u32>(2 * j + 1);
        blocks.push_back(listed[j].dwBadBlock);
    }
    Page page(2176, 0xFF);
    EXPECT_FALSE(wfrn::BuildListPage(page, listed));
    EXPECT_EQ(page, Page(2176, 0xFF));
    listed.resize(1020);
    blocks.resize(1020);
    EXPECT_TRUE(wfrn::BuildListPage(page, listed));
    EXPECT_EQ(page, list_page(blocks));
    Page short_page(2048 + 58, 0xFF);
    EXPECT_FALSE(wfrn::BuildListPage(short_page, {}));
}

// Pages 0 .. 2 the list page, page 3 the status page, in every socket, active or not; page 4
// and other blocks are the image's.
TEST(Wfrn, ListAndStatusPages)
{
    Rig rig({{0, 2047, 2000}});
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {0x0123, 0x0456}, {}, {7}}}));
    for (u32 page = 0; page < 3; ++page) {
        const auto pages = rig.block0(page);
        EXPECT_EQ(range_of(pages[0], 0, 10), (Page{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7, 0xFF, 0xFF}));
        EXPECT_EQ(range_of(pages[1], 0, 10), (Page{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x04, 0x56}));
        EXPECT_EQ(pages[0], list_page({}));
        EXPECT_EQ(pages[1], list_page({0x0123, 0x0456}));
        EXPECT_EQ(pages[3], list_page({7}));
    }
    const auto status = rig.block0(3);
    EXPECT_EQ(range_of(status[1], 0, 16), (Page{'S', 'T', 'A', 'T', 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(status[s], status_page(s == 1 ? 2 : (s == 3 ? 1 : 0))) << s;
    // Spare bytes between the sectors' parity stay 0xFF.
    for (u32 at : {2048u, 2051u, 2065u, 2079u, 2093u, 2107u})
        EXPECT_EQ(status[0][at], 0xFF) << at;
    for (const auto& [block, page] : {std::pair{0u, 4u}, std::pair{1u, 0u}}) {
        BlockWindow w(rig.g, block);
        const PageData d = page_data(*rig.scheme, w, block, page);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(d.data[0], w.page_p(rig.g, page));
    }
}

// A block number past 65535 keeps its low 16 bits.
TEST(Wfrn, BlockNumbersKeepTheirLow16Bits)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 70000;
    Rig rig({{0, 69999, 60000}}, g);
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{65537}, {}, {}, {}}}));
    EXPECT_EQ(range_of(rig.block0(0)[0], 4, 8), (Page{0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(rig.block0(0)[0], list_page({1}));
}

// Program list 1 holds block 0 and each used partition's data blocks, one commit; a Length of 0
// selects nothing of its partition, which is mapped all the same.
TEST(Wfrn, ProgramListAndMaps)
{
    Rig rig({{0, 9, 4}, {10, 19, 0}});
    rig.init();
    std::vector<sim::ListCall> want;
    for (u32 b = 0; b < 2048; ++b)
        want.push_back({1, b, false});
    for (u32 b : {0u, 0u, 1u, 2u, 3u})
        want.push_back({1, b, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {12}, {}, {}}}));
    EXPECT_EQ(rig.at(12), (std::array<u32, 4>{12, 13, 12, 12}));
    EXPECT_EQ(rig.at(20)[0], kNone);
}

// No slot in use: no image block but block 0's own pages would be placed; Initialize refuses the
// job before the program list is touched.
TEST(Wfrn, NoSlotInUse)
{
    Rig rig({});
    const sim::HostError e = host_error([&] { rig.init(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    EXPECT_TRUE(rig.bench.host().list_calls().empty());
}

// A failed base evaluation leaves the maps as they were and still rebuilds the pages.
TEST(Wfrn, PagesRebuiltAfterAFailedEvaluation)
{
    Rig rig({{0, 99, 90}});
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {3}, {}, {}}}));
    EXPECT_EQ(rig.at(3)[1], 4u);
    rig.bench.host().set_fail_policy(sim::FailPolicy::Stop);
    EXPECT_TRUE(rig.power_up(BadBlocks{{{}, {0}, {}, {50}}}));
    EXPECT_EQ(rig.at(3)[1], 4u); // the last maps
    EXPECT_EQ(rig.at(50)[3], 50u);
    EXPECT_EQ(rig.block0(0)[1], list_page({0}));
    EXPECT_EQ(rig.block0(3)[3], status_page(1));
}

TEST(Wfrn, ShortPartitionFailsItsSocket)
{
    Rig rig({{0, 9, 9}});
    rig.init();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{}, {}, {4, 5}, {}}}));
    EXPECT_TRUE(rig.posted("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
}

// The work space must hold eight whole pages and never less than 16,896 bytes.
TEST(Wfrn, WorkSpaceSize)
{
    Geometry small;
    small.spare_words = 64;
    const std::pair<Geometry, u32> cases[] = {{Geometry{}, 17408}, {small, 16896}};
    for (const auto& [g, least] : cases) {
        for (u32 size : {least - 1, least}) {
            sim::Settings settings;
            settings.set_number("sim.work_space", size);
            Rig rig({{0, 99, 90}}, g, settings);
            if (size < least) {
                const sim::HostError e = host_error([&] { rig.init(); });
                EXPECT_EQ(e.code(), 545u);
                EXPECT_EQ(e.message(), "Work Space not large enough, check Database !!!");
            } else {
                rig.init();
                ASSERT_FALSE(rig.power_up(BadBlocks{}));
                EXPECT_EQ(rig.block0(3)[0], status_page(0, PageBytesOf(g)));
            }
        }
    }
}

TEST(Wfrn, RefusedSettingsAndDevices)
{
    Geometry big_page;
    big_page.page_size = 4096;
    big_page.spare_words = 224;
    Geometry small_spare;
    small_spare.spare_words = 58;
    Geometry wide;
    wide.page_size = 1024;
    wide.spare_words = 32;
    wide.dev_width_bits = 16;
    struct Case {
        std::vector<Slot> slots;
        Geometry g;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 99, 90}}, big_page, "Page Size is not supported"},
        {{{0, 99, 90}}, small_spare, "Page Size is not supported"},
        {{{0, 99, 90}}, testsupport::WithMaxBad(1021), "the value of 'BB: max allowed' is over range!"},
        {{{0, 2048, 90}}, {}, "Partition End Address exceeds device size."},
        {{{0, 99, 101}}, {}, "Partition Length is invalid value."},
        {{{0, 99, 90}, {2049, 0xFFFFFFFF, 1}}, {}, "Partition Start Address is invalid value."},
    };
    for (const Case& c : cases) {
        Rig rig(c.slots, c.g);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
    // 1020 listed blocks fill the main area; a 16-bit bus with 1024-word pages holds it too.
    Rig(std::vector<Slot>{{0, 99, 90}}, testsupport::WithMaxBad(1020)).init();
    Rig(std::vector<Slot>{{0, 99, 90}}, wide).init();
}

// Every one of the 64 keys is required, the attributes included.
TEST(Wfrn, MissingAttributeKey)
{
    sim::Settings settings;
    slottest::set_attributes(settings, {}, 6);
    settings.set_number("QMP Partition 8 Attribute", 0);
    GmpfRig rig(kId, {{0, 99, 90}}, {}, {}, settings);
    for (u32 k = 9; k <= 16; ++k)
        rig.bench.settings().set_number("QMP Partition " + std::to_string(k) + " Attribute", 0);
    const sim::HostError e = host_error([&] { rig.init(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 7 Attribute");
}

// A map the host has no memory for ends Initialize.
TEST(Wfrn, MapWithoutMemory)
{
    for (u32 socket = 0; socket < 4; ++socket) {
        Rig rig({{0, 99, 90}});
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.bench.host().alloc_count() + 1 + socket);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc is not successful.");
    }
}
