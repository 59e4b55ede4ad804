// VuvAraz device primitives on simulated devices: address cycles, busy waits, block translation,
// dies and socket states, failure reports, the state-machine record and the single-socket program.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
// The hook captures the style by value because it runs later, when the rig is built, after this
// function has returned.
RigConfig style(u32 ale_style)
{
    RigConfig c;
    c.device = [ale_style](sim::TestDevice& d) { d.alg().ale_style = ale_style; };
    return c;
}
} // namespace

TEST(VuvArazPrimitives, BlkAddSetSendsEachSocketItsRowInTheCyclesOfItsStyle)
{
    // Socket 0 gets die block 1, socket 3 die block 5 of 64-page blocks, page 3: rows 0x43 and 0x143.
    struct Case {
        u32 style;
        std::vector<u16> socket0, socket3; // full address
        u32 column_cycles;
    };
    // Column cycles come first and are zero here, then the row with its low byte first, so row
    // 0x143 goes out as 0x43, 0x01. Styles 0 and 1 have one column cycle, the others two. Styles
    // 1, 3, 5, 6 and 7 add a third row cycle, which is zero for rows this small.
    const Case cases[] = {
        {0, {0x00, 0x43, 0x00}, {0x00, 0x43, 0x01}, 1},
        {1, {0x00, 0x43, 0x00, 0x00}, {0x00, 0x43, 0x01, 0x00}, 1},
        {2, {0x00, 0x00, 0x43, 0x00}, {0x00, 0x00, 0x43, 0x01}, 2},
        {3, {0x00, 0x00, 0x43, 0x00, 0x00}, {0x00, 0x00, 0x43, 0x01, 0x00}, 2},
        {4, {0x00, 0x00, 0x43, 0x00}, {0x00, 0x00, 0x43, 0x01}, 2},
        {5, {0x00, 0x00, 0x43, 0x00, 0x00}, {0x00, 0x00, 0x43, 0x01, 0x00}, 2},
        {6, {0x00, 0x00, 0x43, 0x00, 0x00}, {0x00, 0x00, 0x43, 0x01, 0x00}, 2},
        {7, {0x00, 0x00, 0x43, 0x00, 0x00}, {0x00, 0x00, 0x43, 0x01, 0x00}, 2},
    };
    // Block 5 puts socket 3's row above 0xFF, so a lost or swapped high row byte shows up there,
    // while socket 0's high byte stays zero.
    const u32 dieblocks[4] = {1, 2, 3, 5};
    for (const Case& c : cases) {
        for (bool row_only : {false, true}) {
            SCOPED_TRACE(testing::Message() << "style " << c.style << (row_only ? " row only" : ""));
            Rig rig(style(c.style));
            rig.init_and_select();
            // Tracing starts after the setup, since the exact lists compared below must hold only
            // what this one call sends.
            rig.trace(true);
            EXPECT_EQ(rig.alg().BlkAddSet(0x80, false, 0, dieblocks, 3, 0, row_only), 0);
            // A row-only address lacks the leading column cycles, so the expected list starts
            // behind them: style 2 in socket 3 leaves 0x43, 0x01.
            const auto skip = static_cast<std::ptrdiff_t>(row_only ? c.column_cycles : 0);
            EXPECT_EQ(addresses(rig.nand(0)), std::vector<u16>(c.socket0.begin() + skip, c.socket0.end()));
            EXPECT_EQ(addresses(rig.nand(3)), std::vector<u16>(c.socket3.begin() + skip, c.socket3.end()));
            // No polls: the status command alone, then the command of the sequence.
            EXPECT_EQ(commands(rig.nand(0)), (std::vector<u16>{0x70, 0x80}));
            EXPECT_EQ(reads(rig.nand(0)), 0);
        }
    }
}

TEST(VuvArazPrimitives, BlkAddSetRepeatsTheCommandAfterTheDeviceIsReady)
{
    Rig rig;
    rig.init_and_select();
    rig.trace(true);
    const u32 dieblocks[4] = {2, 2, 2, 2};
    EXPECT_EQ(rig.alg().BlkAddSet(0x00, true, 2, dieblocks, 0, 10, false), 0);
    // After 0x70 a NAND device puts out its status byte, so 0x00 has to be sent again before page
    // data can be read. Each 0x70 opens one wait: the first for a device still busy, the second
    // for the page load.
    EXPECT_EQ(commands(rig.nand(1)), (std::vector<u16>{0x70, 0x00, 0x70, 0x00}));
    EXPECT_EQ(reads(rig.nand(1)), 2); // one status read before the address, one after
}

TEST(VuvArazPrimitives, ABusyTimeoutIsReportedWithTheReadOperationAndThePageAddress)
{
    for (u32 policy : {0u, 1u}) {
        RigConfig c;
        c.settings.set_number("sim.fail_policy", policy);
        // Only socket 1 hangs, which is why the failure mask below is the single bit 0x2 and
        // socket 0 keeps OP_NONE.
        c.hardware.sockets[1].faults.stuck_busy = true;
        Rig rig(c);
        rig.init_and_select();
        const u32 dieblocks[4] = {5, 5, 5, 5};
        const int r = rig.alg().BlkAddSet(0x00, false, 5, dieblocks, 3, 4, false);
        EXPECT_EQ(r, policy == 1 ? 1 : 0); // the host said stop, or go on
        // The address packs the block above twelve page bits: block 5, page 3 gives 5 << 12 | 3 =
        // 0x5003. The record is the same under both policies; only the return value differs.
        EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0x5003, 0}}));
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(1).op, AlgorithmTypes::READ);
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(1).address, 0x5003u);
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(0).op, AlgorithmTypes::OP_NONE);
    }
}

// With a poll count of zero the stuck socket goes unnoticed: no status is read, so nothing can
// time out and the call returns 0. A caller that needs a ready device must pass a count above
// zero.
TEST(VuvArazPrimitives, BusyWaitWithoutPollsOnlySendsTheStatusCommand)
{
    RigConfig c;
    c.hardware.sockets[2].faults.stuck_busy = true;
    Rig rig(c);
    rig.init_and_select();
    rig.trace(true);
    EXPECT_EQ(rig.alg().BusyWait(0, AlgorithmTypes::OP_PROGRAM, 7, true), 0);
    EXPECT_EQ(commands(rig.nand(2)), std::vector<u16>{0x70});
    EXPECT_EQ(reads(rig.nand(2)), 0);
    EXPECT_TRUE(rig.host().failures().empty());
}

TEST(VuvArazPrimitives, BlockTranslationAsksTheSchemeOnlyBelowItsBlockCounts)
{
    // The identity scheme on an image of 8 blocks: blocks 8 and up are not the scheme's.
    RigConfig c;
    c.device = [](sim::TestDevice& d) { d.alg().image_blocks = 8; };
    Rig rig(c);
    rig.init();
    // The presets 9 and 7 differ from the expected results, so an entry that the call leaves
    // unwritten fails the comparison.
    u32 physical[4] = {9, 9, 9, 9}, dieblocks[4], dies[4] = {7, 7, 7, 7};
    EXPECT_EQ(rig.alg().BlockNumTranslate(3, physical, dieblocks, dies), 1u);
    EXPECT_EQ(std::vector<u32>(physical, physical + 4), (std::vector<u32>{3, 3, 3, 3}));
    EXPECT_EQ(std::vector<u32>(dies, dies + 4), (std::vector<u32>{0, 0, 0, 0}));

    // Block 10 is not below the 8 image blocks, so the caller's own per-socket numbers are taken
    // as input and stay as they are. For block 3 above, the same array was pure output and its
    // nines were overwritten.
    u32 kept[4] = {9, 10, 11, 12};
    rig.alg().BlockNumTranslate(10, kept, dieblocks, nullptr);
    EXPECT_EQ(std::vector<u32>(kept, kept + 4), (std::vector<u32>{9, 10, 11, 12}));
    EXPECT_EQ(std::vector<u32>(dieblocks, dieblocks + 4), (std::vector<u32>{9, 10, 11, 12}));
    // Without a physical array the logical number itself serves as the block in all four sockets.
    rig.alg().BlockNumTranslate(10, nullptr, dieblocks, nullptr);
    EXPECT_EQ(std::vector<u32>(dieblocks, dieblocks + 4), (std::vector<u32>{10, 10, 10, 10}));
}

namespace {
// A scheme that maps logical block b of socket s to b + shift[s].
class ShiftScheme : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    // The sum is not checked against the device size, so a large shift yields a block beyond the
    // end for the caller to detect.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (int s = 0; s < 4; ++s)
            physical[s] = logical + shift[s];
    }
    // The shifts are static because ConstructScheme builds the object from the scheme parameters
    // alone. They outlive each rig, so a test has to set them before it translates.
    static inline u32 shift[4] = {};
};
} // namespace

TEST(VuvArazPrimitives, ASchemesBlockPastTheDeviceEndMarksTheSocketACallersIsRefused)
{
    // The second mask leaves socket 3 out, and the expectations stay the same: the mark depends on
    // the block number, not on whether the socket is in use.
    for (u32 populated : {0xFu, 0x7u}) {
        RigConfig c;
        c.settings.set_number("sim.populated", populated);
        Rig rig(c);
        rig.init();
        // Swap in a scheme that sends socket 3 beyond the 16 blocks of the device.
        BadBlockMgr::BB_SCHEME_PARAMS p{16, 16, 64, 4, 2048, 128, &rig.host(), 8, 0, 0, 0, 0, 0};
        rig.alg().m_bb_mgr_p.reset(bbm::ConstructScheme<ShiftScheme>(&p));
        const u32 shift[4] = {0, 1, 2, 13};
        std::copy(shift, shift + 4, ShiftScheme::shift);
        u32 physical[4], dieblocks[4] = {};
        rig.alg().BlockNumTranslate(3, physical, dieblocks, nullptr);
        EXPECT_EQ(std::vector<u32>(physical, physical + 4), (std::vector<u32>{3, 4, 5, 16}));
        // Socket 3 gets 3 + 13 = 16, the first number past blocks 0 to 15, hence bit 3. Block 2
        // then gives 15, the last valid one, and the mask drops to 0, so it is worked out anew by
        // each translation and does not accumulate.
        EXPECT_EQ(rig.alg().m_OutsideDuts, 0x8);
        rig.alg().BlockNumTranslate(2, physical, dieblocks, nullptr);
        EXPECT_EQ(rig.alg().m_OutsideDuts, 0x0);

        // A block the caller names itself, without the scheme, must lie on the device.
        const sim::HostError e = host_error([&] { rig.alg().BlockNumTranslate(16, nullptr, dieblocks, nullptr); });
        EXPECT_EQ(e.code(), 40u);
        EXPECT_EQ(e.line(), 3890);
        EXPECT_EQ(e.file(), "..\\vuvaraz");
        EXPECT_EQ(e.message(), "Block 16 lies past the device in socket 4");
    }
}

namespace {
// The two dies differ in chip-enable pin, block range and device id, so a test can tell from the
// pin or the id which die is selected.
const NandDieInfo kTwoDies[2] = {{0xDA, PIN_CE_LEGACY, 0, 7, {}}, {0xDC, 13, 8, 15, {}}};

// The extra bits are ORed into reserved4 along with 0x100, which leaves the bits the device
// already has in place.
RigConfig two_dies(u32 extra_r4 = 0)
{
    RigConfig c;
    c.dies = kTwoDies;
    c.device = [extra_r4](sim::TestDevice& d) { d.parms().reserved4 |= 0x100 | extra_r4; };
    return c;
}
} // namespace

TEST(VuvArazPrimitives, BlocksOfTheSecondDieAreDieRelativeWhenTheDeviceSaysSo)
{
    for (bool relative : {false, true}) {
        Rig rig(two_dies(relative ? 0x1000 : 0));
        rig.init();
        u32 dieblocks[4], dies[4];
        rig.alg().BlockNumTranslate(10, nullptr, dieblocks, dies);
        EXPECT_EQ(dies[0], 1u);
        // Die 1 starts at block 8, so block 10 becomes 10 - 8 = 2 when numbering is relative.
        // Block 7 lies on die 0, which starts at 0, and reads the same either way.
        EXPECT_EQ(dieblocks[0], relative ? 2u : 10u);
        rig.alg().BlockNumTranslate(7, nullptr, dieblocks, dies);
        EXPECT_EQ(dies[2], 0u);
        EXPECT_EQ(dieblocks[2], 7u);
    }
}

TEST(VuvArazPrimitives, SwitchToDieKeepsTheSocketsOfThatDieOnly)
{
    Rig rig(two_dies());
    rig.init();
    // Each entry names the die that holds the socket's block. Switching to die 1 therefore turns
    // off sockets 0 and 1, and m_DisabledDuts remembers them as 0x3.
    const u32 ids[4] = {0, 0, 1, 1};
    EXPECT_TRUE(rig.alg().SwitchToDie(1, ids));
    EXPECT_EQ(rig.host().socket_state(0), SKT_STATE_DISABLED);
    EXPECT_EQ(rig.host().socket_state(1), SKT_STATE_DISABLED);
    EXPECT_EQ(rig.host().socket_state(2), SKT_STATE_ACTIVE);
    EXPECT_EQ(rig.host().socket_state(3), SKT_STATE_ACTIVE);
    EXPECT_EQ(rig.alg().m_DisabledDuts, 0x3u);
    EXPECT_EQ(rig.alg().m_pinCE, static_cast<PIN_NAME_E>(13));
    EXPECT_EQ(rig.alg().GetDevParms()->device_id, 0xDC);
    // Chip enable is active low, so a low level on pin 13 selects die 1.
    EXPECT_EQ(rig.host().pin_level(13), std::optional<u32>(PIN_LOW));

    // Back to die 0 for all sockets: only the sockets this object switched off come back.
    rig.host().SocketFailReport(AlgorithmTypes::OP_ERASE, 0x8, 0, 0);
    EXPECT_TRUE(rig.alg().SwitchToDie(0, nullptr));
    EXPECT_EQ(rig.host().socket_state(0), SKT_STATE_ACTIVE);
    EXPECT_EQ(rig.host().socket_state(1), SKT_STATE_ACTIVE);
    // The host turned socket 3 off for its failure, so it is not in m_DisabledDuts and the switch
    // back must not revive it.
    EXPECT_EQ(rig.host().socket_state(3), SKT_STATE_DISABLED);
    EXPECT_EQ(rig.alg().m_DisabledDuts, 0u);
    EXPECT_EQ(rig.alg().GetDevParms()->device_id, 0xDA);
}

TEST(VuvArazPrimitives, MisCompareReportsAndAnswersGoOnWhileThisObjectHasSocketsOff)
{
    RigConfig c;
    c.settings.set_number("sim.fail_policy", 1); // the host says stop
    Rig rig(c);
    rig.init();
    VuvAraz& a = rig.alg();
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::OP_VERIFY, 0, 0x1234, 0xAB));
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::OP_VERIFY, 0x5, 0x1234, 0xAB));
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_VERIFY, 0x5, 0x1234, 0xAB}}));
    EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(2).address, 0x1234u);

    // Set directly, as if SwitchToDie had turned socket 1 off. From here the answer is true
    // although the host still says stop.
    a.m_DisabledDuts = 0x2;
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::OP_VERIFY, 0, 0, 0));
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::OP_VERIFY, 0x8, 0, 0));
    // The two records come from masks 0x5 and 0x8; a zero mask adds none, whatever the answer.
    EXPECT_EQ(rig.host().failures().size(), 2u);
}

TEST(VuvArazPrimitives, StateMachineRecordFollowsTheDevice)
{
    struct Case {
        u32 style, addr_bytes;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 4}, Case{2, 4}, Case{4, 4}, Case{3, 5}, Case{5, 5}, Case{6, 5}, Case{7, 5}}) {
        RigConfig config = style(c.style);
        // This assignment replaces the hook that style() installed, so the style has to be set
        // again here.
        config.device = [&c](sim::TestDevice& d) {
            d.alg().ale_style = c.style;
            d.alg().wait_states = 3;
            d.parms().reserved3 = 0x300;
        };
        Rig rig(config);
        rig.init();
        // The odd presets make a field that InitAPIParams fails to fill visible.
        NAND_API_PARMS p{99, 99, 99, 99, false, 99};
        rig.alg().InitAPIParams(&p);
        EXPECT_EQ(p.PageSize, 2176u);
        // The count is column plus row cycles: style 0 has 1 + 2 = 3, style 5 has 2 + 3 = 5.
        EXPECT_EQ(p.NumAddrBytes, c.addr_bytes);
        EXPECT_EQ(p.DataWidth, 8u);
        EXPECT_EQ(p.WaitStates, 3u);
        EXPECT_TRUE(p.TwoByteReadCmd);
        EXPECT_EQ(p.uSdelayBusyPoll, 350u);
    }
    // Style 7 is the highest one accepted, so 8 is the first that must raise the error.
    Rig rig(style(8));
    NAND_API_PARMS p;
    const sim::HostError e = host_error([&] { rig.alg().InitAPIParams(&p); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.line(), 3966);
    EXPECT_EQ(e.message(), "m_AleStyle invalid");
}

TEST(VuvArazPrimitives, StateMachineAddressWordsHoldOneByteOfEachSocket)
{
    for (u32 s : {1u, 5u}) {
        Rig rig(style(s));
        const u32 dieblocks[4] = {1, 2, 3, 5};
        u32 words[5];
        rig.alg().GenerateDevAddr(dieblocks, 3, words);
        // Rows 0x43, 0x83, 0xC3, 0x143: socket i's byte in bits 8i..8i+7.
        const std::vector<u32> rows = {0x43C38343, 0x01000000, 0};
        // Each word is one address cycle. With one column cycle the rows start at word 1 and the
        // unused fifth word must still be written as zero; with two they start at word 2 and fill
        // the array.
        std::vector<u32> expected = s <= 1 ? std::vector<u32>{0, rows[0], rows[1], rows[2], 0}
                                           : std::vector<u32>{0, 0, rows[0], rows[1], rows[2]};
        EXPECT_EQ(std::vector<u32>(words, words + 5), expected);
    }
}

TEST(VuvArazPrimitives, PageSocketSelection)
{
    RigConfig c;
    c.settings.set_number("sim.populated", 0xB); // socket 2 not in use
    Rig rig(c);
    rig.init();
    u8 page[1] = {};
    struct Case {
        BadBlockMgr::DATA_MODE_E mode;
        std::array<u8*, 4> data;
        u8 expected;
    };
    // Gang mode looks only at the first pointer. Per-socket mode builds a mask of sockets that
    // have data and are in use: pointers 0, 2 and 3 give 0xD, and 0xD & 0xB = 0x9. The value 0xFF
    // means that no socket in use has to be left out.
    const Case cases[] = {
        {BadBlockMgr::DATA_MODE_GANG, {page, nullptr, nullptr, nullptr}, 0xFF},
        {BadBlockMgr::DATA_MODE_GANG, {nullptr, page, page, page}, 0},
        {BadBlockMgr::DATA_MODE_PER_SOCKET, {page, page, page, page}, 0xFF},
        {BadBlockMgr::DATA_MODE_PER_SOCKET, {nullptr, nullptr, nullptr, nullptr}, 0},
        {BadBlockMgr::DATA_MODE_PER_SOCKET, {page, nullptr, page, page}, 0x9},
        {BadBlockMgr::DATA_MODE_PER_SOCKET, {page, page, nullptr, page}, 0xFF}, // only the unused one
    };
    for (const Case& k : cases)
        EXPECT_EQ(rig.alg().CheckDutlife(k.mode, k.data.data()), k.expected);
}

TEST(VuvArazPrimitives, SingleSocketProgramWritesThatSocketOnly)
{
    Rig rig;
    rig.init_and_select();
    // A full page, spare bytes included. The step of 7 runs through all 256 byte values before
    // repeating, so shifted data would not match.
    std::vector<u8> data(2176);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<u8>(i * 7);
    const u32 dieblocks[4] = {3, 3, 3, 3};
    EXPECT_EQ(rig.alg().PageProgramDut(2, 3, dieblocks, 5, data.data(), 2176), 0);
    EXPECT_EQ(rig.nand(2).page(3, 5), data);
    // The other sockets must be untouched and also active afterwards, so turning them off may last
    // no longer than the write itself.
    for (int s : {0, 1, 3}) {
        EXPECT_TRUE(rig.nand(s).erased(3, 5)) << s;
        EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE) << s;
    }
}
