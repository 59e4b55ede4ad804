// VuvAraz verify path through the FPGA's page state machine: bit errors that the machine counts
// per socket against the page, block, device and sector budgets, and a socket whose device stops
// showing ready, which times out in the machine's program and compare on its own.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"
#include "sim/AddressMap.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
// Bit flips of one page, one bit or more in each of these bytes.
std::vector<sim::BitFlip> flips(u32 block, u32 page, std::initializer_list<std::pair<u32, u8>> bytes)
{
    std::vector<sim::BitFlip> out;
    for (const auto& [byte, mask] : bytes)
        out.push_back({block, page, byte, mask});
    return out;
}

void append(std::vector<sim::BitFlip>& to, const std::vector<sim::BitFlip>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Compare value left by the device reset that starts the verify: the ready bit.
constexpr u16 kReadyBit = 0x40;
} // namespace

TEST(VuvArazVerifySM, BitErrorsOfEachSocketAreWeighedAgainstTheBudgets)
{
    // 2048 main bytes: four sectors of 528 bytes for the per-sector limit (bytes 0, 600, 1000 and
    // 1200 lie in sectors 0, 1, 1 and 2).
    const sim::TestDeviceShape shape{8, 8, 2048, 64, 8, 2};
    const Geometry g(shape);
    RigConfig cfg;
    cfg.shape = shape;
    set_fpga(cfg.settings, 0xF116, 4); // with the bit-error records
    cfg.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    cfg.settings.set_number("Error bits allowed in one page", 4);
    cfg.settings.set_number("Error bits allowed per chip", 8);
    cfg.settings.set_number("Error bits allowed per sector", 2);
    cfg.script.block_budget = 7;
    auto& f = cfg.hardware.sockets;
    // Socket index 0: 3 bit errors on page 0 of both blocks pass; 3 more on page 1 of block 1
    // exceed what is left of the device's 8.
    append(f[0].faults.read_flips, flips(0, 0, {{0, 0x01}, {600, 0x01}, {1200, 0x01}}));
    append(f[0].faults.read_flips, flips(1, 0, {{0, 0x01}, {600, 0x01}, {1200, 0x01}}));
    append(f[0].faults.read_flips, flips(1, 1, {{0, 0x01}, {600, 0x01}, {1200, 0x01}}));
    // Socket index 1: 5 bit errors on one page, one more than a page may have.
    append(f[1].faults.read_flips, flips(0, 1, {{0, 0x03}, {600, 0x03}, {1200, 0x01}}));
    // Socket index 2: 2 bit errors on each of pages 0 to 3 of block 0: the fourth page finds
    // only 1 of the block's 7 left.
    for (u32 p = 0; p < 4; ++p)
        append(f[2].faults.read_flips, flips(0, p, {{0, 0x01}, {600, 0x01}}));
    // Socket index 3: 3 bit errors within the page budget, all in sector 1.
    append(f[3].faults.read_flips, flips(0, 0, {{1000, 0x07}}));
    Rig rig(cfg);
    power_up(rig);

    std::vector<u8> image = make_image(g, 2, 5);
    ImagePageInfo w = window(image, g, 0, 2);
    ASSERT_EQ(rig.alg().Program(w), 0u);
    ASSERT_TRUE(rig.host().failures().empty());
    // Socket index 0 fails last: no socket is left to go on with.
    EXPECT_EQ(rig.alg().Verify(w), 11u);

    const std::vector<FailRecord> expected = {
        {AlgorithmTypes::OP_VERIFY, 0x8, 0x0000, kReadyBit},
        {AlgorithmTypes::OP_VERIFY, 0x2, 0x0001, kReadyBit},
        {AlgorithmTypes::OP_VERIFY, 0x4, 0x0003, kReadyBit},
        {AlgorithmTypes::OP_VERIFY, 0x1, 0x1001, kReadyBit},
    };
    EXPECT_EQ(rig.host().failures(), expected);
    const std::vector<std::string> lines = {
        "Verify blk 0 page 0 sector 1 - fail Skt1 (3 bit-errors)- ErrBitsAllowedPerSector 2\n",
        "Verify blk 0 page 1 - fail Skt3 (5 bit-errors) - PageErrorBitsAllowed 4\n",
        "Verify blk 0 page 3 - fail Skt2 (2 bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #1\n",
        "Verify blk 0 page 3 - fail Skt2 (2 bit-errors, only 1 bit-errors left allowed in this block)\n",
        "Verify blk 1 page 1 - fail Skt4 (3 bit-errors) - m_pErrorBitsAllowLeftPerChip left #2\n",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(rig.count_events(line), 1) << line;
    EXPECT_EQ(rig.count_events("- fail Skt"), static_cast<int>(lines.size()));

    VuvAraz& alg = rig.alg();
    EXPECT_EQ(alg.m_pErrorBitsAllowLeftPerChip[0], -1);
    EXPECT_EQ(alg.m_pErrorBitsAllowLeftPerChip[1], 3);
    EXPECT_EQ(alg.m_pErrorBitsAllowLeftPerChip[2], 0);
    EXPECT_EQ(alg.m_pErrorBitsAllowLeftPerChip[3], 5);
    EXPECT_EQ(alg.m_BitErrCnt[2][0], 3u);
    EXPECT_EQ(alg.m_BitErrCnt[1][2], 4u);
    EXPECT_EQ(alg.m_BitErrCnt[2][3], 1u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(alg.m_BitErrCnt[n][1], 0u) << n; // 5 bit errors are in no class
}

TEST(VuvArazVerifySM, AStuckBusySocketTimesOutOnItsOwn)
{
    const sim::TestDeviceShape shape{8, 8, 256, 16, 8, 2};
    const Geometry g(shape);
    RigConfig cfg;
    cfg.shape = shape;
    set_fpga(cfg.settings, 0xF110, 6); // bit errors counted in 4 bits per socket
    cfg.settings.set_number("Bad block handling type", 0);
    cfg.settings.set_number("Error bits allowed in one page", 1);
    cfg.settings.set_number("Verify Level", 50); // pages 0 to 3 of each block
    // Socket index 3: one bit error on the last verified page of block 0, within the budget and
    // weighed once; 3 on page 6, which is not verified.
    cfg.hardware.sockets[3].faults.read_flips = {{0, 3, 7, 0x10}, {0, 6, 7, 0x07}};
    Rig rig(cfg);
    power_up(rig);
    // Socket index 2 stops showing ready; the device resets do not wait for it.
    rig.alg().m_busy_timeout = 0;
    rig.alg().m_read_timeout = 0;
    rig.nand(2).set_stuck_busy(true);

    std::vector<u8> image = make_image(g, 2, 8);
    ImagePageInfo w = window(image, g, 0, 2);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    const FailRecord program{AlgorithmTypes::OP_PROGRAM, 0x4, 0x0000, 0xC0};
    EXPECT_EQ(rig.host().failures(), std::vector<FailRecord>{program});
    for (int s : {0, 1, 3})
        EXPECT_EQ(compare_device(rig.nand(s), g, image, identity_places(2), 0, 2, {}, {}), "") << "socket " << s;

    // The host lets the socket take part again.
    rig.host().SocketStateSet(SKT_STATE_ACTIVE, 2);
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    const FailRecord verify{AlgorithmTypes::OP_VERIFY, 0x4, 0x0000, kReadyBit};
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{program, verify}));
    EXPECT_EQ(rig.alg().m_BitErrCnt[0][3], 1u);
    EXPECT_EQ(rig.alg().m_pErrorBitsAllowLeftPerChip[3], 0x0FFFFFFF - 1);
}

TEST(VuvArazVerifySM, SectorsBeyondTheCountersAreLeftOut)
{
    RigConfig cfg;
    cfg.shape = {8, 8, 256, 16, 8, 2};
    set_fpga(cfg.settings, 0xF116, 4);
    cfg.settings.set_number("Error bits allowed per sector", 2);
    Rig rig(cfg);
    rig.init();
    VuvAraz& alg = rig.alg();
    // A main area of 32 sectors, twice what the counters hold; the budgets leave room.
    alg.m_MainSize = 16384;
    alg.m_ErrBitsAllowedPerPage = 4;
    alg.m_pdwErrorBitsAllowLeftInBlock[0] = 100;
    alg.m_pErrorBitsAllowLeftPerChip[0] = 100;
    // The machine's last compare: 3 bit errors in socket index 0, at byte 10240 (sector 19).
    sim::SimPageEngine& engine = rig.prog().fpga().engine();
    engine.poke(sim::addr::SM_BITERR, 3);
    engine.poke(sim::addr::ERR_RECORDS, (10240u << 16) | 3);
    rig.dbg().clear();

    EXPECT_EQ(alg.ProcessVerifyBitFail(0, 0, 0x1, nullptr), 0u);
    EXPECT_NE(rig.dbg().text().find("outside the counters"), std::string::npos) << rig.dbg().text();
    EXPECT_EQ(alg.m_pErrorBitsAllowLeftPerChip[0], 97);
}
