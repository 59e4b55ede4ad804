// VuvAraz Erase and BlankCheck on four simulated devices with different bad blocks: the whole
// device or the scheme's map, bad blocks left alone, failures of one socket, and the addresses
// of the words that are not blank.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kSmall{16, 8, 256, 16, 8, 4};
const Geometry kGeo(kSmall);
const std::array<std::set<u32>, 4> kBad = {{{2, 5}, {}, {3, 4}, {7, 15}}};
constexpr u16 kStatusExpected = 0xC0;

RigConfig config(u32 scheme, const std::array<std::set<u32>, 4>& bad = kBad)
{
    RigConfig c;
    c.shape = kSmall;
    c.settings.set_number("Bad block handling type", scheme);
    for (std::size_t s = 0; s < 4; ++s)
        c.hardware.sockets[s].factory_bad_blocks.assign(bad[s].begin(), bad[s].end());
    // A failing erase is not polled 100000 times here.
    c.device = [](sim::TestDevice& d) { d.parms().erase_poll_count = 20; };
    return c;
}

// Every page of every block holds data: a block that an erase reaches reads erased afterwards.
void fill_devices(Rig& rig)
{
    std::vector<u8> data(kGeo.main_bytes, 0x3C);
    for (int s = 0; s < 4; ++s)
        for (u32 b = 0; b < kGeo.blocks; ++b)
            for (u32 p = 0; p < kGeo.pages; ++p) {
                std::vector<u8> page = rig.nand(s).page(b, p); // keeps a factory mark
                std::copy(data.begin(), data.end(), page.begin());
                rig.nand(s).load_page(b, p, page);
            }
}

std::set<u32> erased_blocks(Rig& rig, int socket)
{
    std::set<u32> out;
    for (u32 b = 0; b < kGeo.blocks; ++b) {
        bool all = true;
        for (u32 p = 0; p < kGeo.pages && all; ++p)
            all = rig.nand(socket).erased(b, p);
        if (all)
            out.insert(b);
    }
    return out;
}

} // namespace

TEST(VuvArazErase, WholeDeviceOrTheSchemesMap)
{
    struct Case {
        const char* name;
        u32 scheme;
        u32 reserved4; // 0x2051: erase by the scheme's map
    };
    const Case cases[] = {
        {"whole device, skip scheme", 1, 0x2050},
        {"whole device, no scheme", 0, 0x2050},
        {"by the skip scheme's map", 1, 0x2051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = config(c.scheme);
        cfg.settings.set_number("SFSPCFY: reserved4", c.reserved4);
        Rig rig(cfg);
        power_up(rig);
        fill_devices(rig);
        // Block 4 is in neither list; block 13 lies past the skip scheme's 12 blocks.
        rig.host().SectorSelectSet(vuvaraz::SECTLIST_ERASE, 4, false);
        rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 4, false);
        rig.host().SectorSelectSet(vuvaraz::SECTLIST_ERASE, 13, false);
        EXPECT_EQ(rig.alg().Erase(), 0u);
        EXPECT_TRUE(rig.host().failures().empty());
        for (int s = 0; s < 4; ++s) {
            const auto& bad = kBad[static_cast<std::size_t>(s)];
            std::set<u32> expected;
            if (c.reserved4 & 1) {
                const std::vector<u32> places = skip_places(12, kGeo.blocks, bad);
                for (u32 k = 0; k < 12; ++k)
                    if (k != 4)
                        expected.insert(places[k]);
            } else {
                const u32 bound = c.scheme == 0 ? 16 : 12;
                for (u32 b = 0; b < kGeo.blocks; ++b)
                    if (!(b == 4 || (b == 13 && b < bound)) && (c.scheme == 0 || !bad.count(b)))
                        expected.insert(b);
                // And every block the layout programs (block 13 for "None"; the block that
                // takes logical block 3 for the skip scheme, in a socket with a bad block below).
                const std::vector<u32> places = c.scheme == 0 ? identity_places(16) : skip_places(12, kGeo.blocks, bad);
                for (u32 k = 0; k < bound; ++k)
                    if (k != 4 && !bad.count(places[k]))
                        expected.insert(places[k]);
            }
            EXPECT_EQ(erased_blocks(rig, s), expected) << "socket " << s;
            EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
        }
    }
}

// A block the erase list leaves out but a socket's layout programs is erased in that socket
// (where it is not bad), so that no page is programmed over what an earlier job left; the other
// sockets keep it.
TEST(VuvArazErase, EveryBlockTheLayoutProgramsIsErased)
{
    for (const u32 reserved4 : {0x2050u, 0x2051u}) {
        SCOPED_TRACE(reserved4);
        RigConfig cfg = config(1);
        cfg.settings.set_number("SFSPCFY: reserved4", reserved4);
        Rig rig(cfg);
        power_up(rig);
        fill_devices(rig);
        for (const u32 b : {4u, 9u})
            rig.host().SectorSelectSet(vuvaraz::SECTLIST_ERASE, b, false);
        EXPECT_EQ(rig.alg().Erase(), 0u);
        for (int s = 0; s < 4; ++s) {
            const auto& bad = kBad[static_cast<std::size_t>(s)];
            const std::vector<u32> places = skip_places(12, kGeo.blocks, bad);
            std::set<u32> expected(places.begin(), places.end());
            if (!(reserved4 & 1))
                for (u32 b = 0; b < kGeo.blocks; ++b)
                    if (!bad.count(b) && b != 4 && b != 9)
                        expected.insert(b);
            EXPECT_EQ(erased_blocks(rig, s), expected) << "socket " << s;
        }
    }
}

TEST(VuvArazErase, BadBlockSocketIsOffDuringItsBlock)
{
    Rig rig(config(1));
    power_up(rig);
    EXPECT_EQ(rig.alg().Erase(), 0u);
    // Block 3 is bad in socket index 2 only (host socket 2): off for that block, then on again.
    const auto& calls = rig.host().calls();
    const std::vector<std::string> expected = {"SocketStateSet(4,2)", "SocketStateSet(1,2)", "SocketStateSet(4,2)",
                                               "SocketStateSet(1,2)"};
    std::vector<std::string> socket2;
    for (const auto& call : calls)
        if (call.rfind("SocketStateSet(", 0) == 0 && call.back() == ')' && call[call.size() - 2] == '2')
            socket2.push_back(call);
    EXPECT_EQ(socket2, expected); // blocks 3 and 4
}

TEST(VuvArazErase, EraseFailureInOneSocket)
{
    for (const HostAnswer& c : go_on_or_stop(10)) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = config(1, {});
        cfg.hardware.sockets[2].faults.erase_fail = {6};
        cfg.settings.set_number("sim.fail_policy", c.fail_policy);
        Rig rig(cfg);
        power_up(rig);
        fill_devices(rig);
        EXPECT_EQ(rig.alg().Erase(), c.result);
        EXPECT_EQ(rig.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::OP_ERASE, 0x4, 6u << 12, kStatusExpected}}));
        EXPECT_TRUE(rig.nand(0).erased(6, 0));
        EXPECT_FALSE(rig.nand(2).erased(6, 0));
        // Going on, the other sockets are erased to the end; stopping ends the erase at block 6.
        EXPECT_EQ(rig.nand(0).erased(7, 0), c.fail_policy == 0);
    }
}

TEST(VuvArazBlankCheck, ReportsEachWordThatIsNotBlankAtItsLogicalAddress)
{
    for (const HostAnswer& c : go_on_or_stop(3)) {
        SCOPED_TRACE(c.name);
        // Socket 3 has block 1 bad: its logical block 1 lies on device block 2.
        RigConfig cfg = config(1, {{{}, {}, {}, {1}}});
        cfg.settings.set_number("sim.fail_policy", c.fail_policy);
        Rig rig(cfg);
        power_up(rig);
        EXPECT_EQ(rig.alg().BlankCheck(), 0u);
        std::vector<u8> page(kGeo.page_bytes, 0xFF);
        page[37] = 0x7F;
        page[40] = 0x00;
        rig.nand(3).load_page(2, 1, page);
        EXPECT_EQ(rig.alg().BlankCheck(), c.result);
        // Going on, the socket is failed at its first word and not looked at again.
        EXPECT_EQ(rig.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::OP_BLANK_CHECK, 0x8, ((1u << 12) | 1) + 37, 0xFFFF}}));
    }
}

TEST(VuvArazBlankCheck, SchemeLeavesSocketsOutOfABlock)
{
    RigConfig cfg = config(ScriptedScheme::kId, {});
    cfg.script.disturb_blank_check = 1;
    cfg.script.per_socket = true;
    // Block 2 only for sockets 0 and 1, block 3 for none.
    cfg.script.page_sockets = [](u32 block, u32) { return block == 2 ? 0x3u : block == 3 ? 0u : 0xFu; };
    Rig rig(cfg);
    power_up(rig);
    std::vector<u8> page(kGeo.page_bytes, 0xFF);
    page[0] = 0x00;
    rig.nand(3).load_page(2, 0, page); // left out
    for (int s = 0; s < 4; ++s)
        rig.nand(s).load_page(3, 5, page); // the block is skipped
    page[0] = 0xFF;
    page[9] = 0xFE;
    rig.nand(1).load_page(2, 6, page);
    EXPECT_EQ(rig.alg().BlankCheck(), 0u);
    EXPECT_EQ(rig.host().failures(),
              (std::vector<FailRecord>{{AlgorithmTypes::OP_BLANK_CHECK, 0x2, ((2u << 12) | 6) + 9, 0xFFFF}}));
    for (int s : {0, 2, 3})
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
}

// A map that sends a logical block onto a device block the socket lists as bad (the identity
// map over socket 0's bad block 2 and socket 3's bad block 7): the erase by map leaves those
// sockets' blocks, and their marks, as they are; the other sockets' blocks are erased.
TEST(VuvArazErase, ByMapNeverErasesABadBlock)
{
    RigConfig cfg = config(ScriptedScheme::kId);
    cfg.script.bbm_erase = 1;
    Rig rig(cfg);
    power_up(rig);
    fill_devices(rig);
    EXPECT_EQ(rig.alg().Erase(), 0u);
    EXPECT_TRUE(rig.host().failures().empty());
    const std::vector<u32> marks = sim::bad_block_mark_pages(rig.device().definition());
    for (int s = 0; s < 4; ++s) {
        const auto& bad = kBad[static_cast<std::size_t>(s)];
        std::set<u32> expected;
        for (u32 b = 0; b < kGeo.blocks; ++b)
            if (!bad.count(b))
                expected.insert(b);
        EXPECT_EQ(erased_blocks(rig, s), expected) << "socket " << s;
        for (u32 b : bad)
            for (u32 p : marks)
                EXPECT_EQ(rig.nand(s).page(b, p)[kGeo.main_bytes], 0x00) << s << " " << b << " " << p;
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE);
    }
}
