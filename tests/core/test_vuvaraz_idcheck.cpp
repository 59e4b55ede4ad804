// VuvAraz ID checks against four simulated devices, some of them answering a wrong ID.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
// Devices whose Read-ID output is `id` in the sockets of `mask`, the right one elsewhere.
RigConfig wrong_id(u32 mask, std::vector<u16> id, u32 policy = 0)
{
    RigConfig c;
    c.settings.set_number("sim.fail_policy", policy);
    for (int s = 0; s < 4; ++s)
        if (mask & (1u << s))
            c.hardware.sockets[static_cast<std::size_t>(s)].faults.id = id;
    return c;
}

int count(const std::vector<u16>& v, u16 value) { return static_cast<int>(std::count(v.begin(), v.end(), value)); }
} // namespace

TEST(VuvArazIdCheck, PowerUpLoopFailsTheSocketsWithAWrongDeviceCodeOnce)
{
    struct Case {
        u32 bad;
        const char* text;
    };
    for (const Case& c : {Case{0x1, "VuvAraz::IDCheckLoop(): failed on socket(s): 4, "},
                          Case{0x5, "VuvAraz::IDCheckLoop(): failed on socket(s): 2, 4, "}}) {
        Rig rig(wrong_id(c.bad, {0x01, 0xDC}));
        rig.init();
        rig.trace(true);
        EXPECT_TRUE(rig.alg().IDCheckLoop(256)); // the host said go on
        EXPECT_EQ(count(commands(rig.nand(1)), 0x90), 256);
        EXPECT_EQ(rig.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::OP_ID_CHECK, static_cast<u8>(c.bad), 1, 0xDA}}));
        EXPECT_EQ(rig.count_events("IDCheckLoop"), 1);
        EXPECT_EQ(rig.count_events(c.text), 1);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(rig.host().socket_state(s), (c.bad >> s) & 1 ? SKT_STATE_DISABLED : SKT_STATE_ACTIVE);
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(0).op, AlgorithmTypes::OP_ID_CHECK);
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(0).address, 1u);
    }
}

TEST(VuvArazIdCheck, TheHostDecidesWhetherAWrongMakerCodeEndsTheCheck)
{
    for (u32 policy : {0u, 1u}) {
        Rig rig(wrong_id(0x8, {0x02, 0xDA}, policy));
        rig.init();
        rig.trace(true);
        const bool ok = rig.alg().IDCheck();
        EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_ID_CHECK, 0x8, 0, 0x01}}));
        EXPECT_EQ(rig.count_events("failed on socket"), 0); // the host's check posts no text
        if (policy == 0) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(count(commands(rig.nand(0)), 0xFF), 1); // the devices are reset afterwards
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(count(commands(rig.nand(0)), 0xFF), 0); // stopped at once: no reset
        }
    }
}

TEST(VuvArazIdCheck, TheHostsCheckComparesTheExtraIds)
{
    RigConfig c = wrong_id(0xF, {0x01, 0xDA, 0x10, 0x95});
    c.hardware.sockets[3].faults.id = std::vector<u16>{0x01, 0xDA, 0x10, 0x96};
    c.settings.set_number("extra ID: check extra IDs", 2);
    c.settings.set_number("extra ID: 1th ID value", 0x10);
    c.settings.set_number("extra ID: 2th ID value", 0x95);
    Rig rig(c);
    rig.init();
    rig.host().clear_records();
    EXPECT_TRUE(rig.alg().IDCheck());
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_ID_CHECK, 0x8, 0xED01, 0x95}}));
    EXPECT_TRUE(rig.host().events().empty());
}

namespace {
const NandDieInfo kTwoDies[2] = {{0xDA, PIN_CE_LEGACY, 0, 7, {}}, {0xDA, 13, 8, 15, {}}};
} // namespace

TEST(VuvArazIdCheck, AStopOnTheFirstDieLeavesTheSecondUnchecked)
{
    for (u32 policy : {0u, 1u}) {
        RigConfig c = wrong_id(0x2, {0x01, 0x11}, policy);
        c.dies = kTwoDies;
        c.device = [](sim::TestDevice& d) { d.parms().reserved4 |= 0x100; };
        Rig rig(c);
        rig.init();
        rig.trace(true);
        const bool ok = rig.alg().IDCheck();
        EXPECT_EQ(ok, policy == 0);
        // Socket 0's second die: read its ID only when the check went on.
        EXPECT_EQ(count(commands(rig.nand(0, 1)), 0x90), policy == 0 ? 1 : 0);
        EXPECT_EQ(rig.host().failures().size(), 1u); // die 1 of the failed socket is not asked again
    }
}
