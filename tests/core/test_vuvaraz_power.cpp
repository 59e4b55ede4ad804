// VuvAraz power-up and power-down on simulated devices with different factory bad blocks per
// socket: host calls, the scheme's notifications, the rescan at power-down and the early ends.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "support/WithoutWalk.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kBuildShape{2048, 64, 2048, 128, 8, 40};

RigConfig scripted(sim::TestDeviceShape shape = {16, 64, 2048, 128, 8, 4})
{
    RigConfig c;
    c.shape = shape;
    c.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    return c;
}

RigConfig scripted_with(const char* key, u32 value)
{
    RigConfig c = scripted();
    c.settings.set_number(key, value);
    return c;
}

std::map<u32, u8> nonzero(const HostBuffer<u8>& info)
{
    std::map<u32, u8> out;
    for (u32 b = 0; b < info.size(); ++b)
        if (info[b] != 0)
            out[b] = info[b];
    return out;
}

int count(const std::vector<u16>& v, u16 value) { return static_cast<int>(std::count(v.begin(), v.end(), value)); }
} // namespace

TEST(VuvArazPower, PowerUpHandsTheSchemeEachBadBlockWithItsSockets)
{
    RigConfig c = scripted(kBuildShape);
    c.hardware.sockets[0].factory_bad_blocks = {3, 7, 2000};
    c.hardware.sockets[1].factory_bad_blocks = {7};
    c.hardware.sockets[3].factory_bad_blocks = {12, 3, 2047};
    Rig rig(c);
    rig.init();
    // Initialize hands the scheme a device without bad blocks, then starts it afresh.
    EXPECT_EQ(scheme_calls(), (std::vector<std::string>{"ResetVariantBeforeBBScan", "NewDevicesNotify",
                                                        "ReportBackBadBlock", "PostBadBlockInfo",
                                                        "BadBlocksReadNotify", "NewDevicesNotify"}));
    scheme_calls().clear();
    rig.host().clear_records();

    EXPECT_EQ(rig.alg().PowerUp(), 0u);
    EXPECT_TRUE(rig.alg().PowerUpCompleted());
    EXPECT_EQ(nonzero(rig.alg().m_PrimaryBadBlockInfo_p),
              (std::map<u32, u8>{{3, 0x9}, {7, 0x3}, {12, 0x8}, {2000, 0x1}, {2047, 0x8}}));
    const std::vector<std::string> notifications = {
        "ResetVariantBeforeBBScan", "GetBlocksToMarkBad",        "NewDevicesNotify",
        "ReportBadBlock(0x9,3)",    "ReportBadBlock(0x3,7)",     "ReportBadBlock(0x8,12)",
        "ReportBadBlock(0x1,2000)", "ReportBadBlock(0x8,2047)",  "ReportBackBadBlock",
        "PostBadBlockInfo",         "BadBlocksReadNotify",
    };
    EXPECT_EQ(scheme_calls(), notifications);
    const std::vector<std::string> calls = {
        "NandPinsSet(16,166,167,165,164)", "PinLevelSet(169,0,0,0)", "PinLevelSet(12,0,0,0)",
        "PinLevelSet(179,0,0,0)",          "VccSet(330,0)",          "VihSet(315,0)",
        "VppSet(0,1)",                     "PinLevelSet(12,1,0,0)",  "PinLevelSet(179,0,0,0)",
        "PowerUpDoneSet(1)",               "BBScanDoneSet(0)",       "BBScanDoneSet(1)",
    };
    EXPECT_EQ(rig.host().calls(), calls);
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.count_events("Skt4 bad blocks= < 3> 3, 7, 2000,"), 1);
}

TEST(VuvArazPower, VihBeforeVccWhenTheDeviceAsks)
{
    RigConfig c;
    c.settings.set_number("SFSPCFY: reserved4", 0x80002050);
    Rig rig(c);
    rig.init();
    rig.host().clear_records();
    rig.alg().PowerUp();
    const auto& calls = rig.host().calls();
    const auto vih = std::find(calls.begin(), calls.end(), "VihSet(315,0)");
    const auto vcc = std::find(calls.begin(), calls.end(), "VccSet(330,0)");
    ASSERT_NE(vih, calls.end());
    ASSERT_NE(vcc, calls.end());
    EXPECT_EQ(vih + 1, vcc);
    EXPECT_EQ(*(vcc + 1), "VppSet(0,1)");
}

TEST(VuvArazPower, PowerDownPostsBitErrorsOnlyWhenAsked)
{
    for (u32 debug : {0u, 1u}) {
        Rig rig(scripted_with("Debug Messages in Eventlog", debug));
        rig.init();
        rig.alg().PowerUp();
        rig.alg().m_BitErrCnt[0][0] = 1;
        rig.alg().m_BitErrCnt[3][2] = 12;
        rig.host().clear_records();
        scheme_calls().clear();

        EXPECT_EQ(rig.alg().PowerDown(), 0u);
        std::vector<std::string> events;
        if (debug)
            events = {"BitErrors Skt4-> 1:001 2:000 3:000 4:000\n", "BitErrors Skt3-> 1:000 2:000 3:000 4:000\n",
                      "BitErrors Skt2-> 1:000 2:000 3:000 4:012\n", "BitErrors Skt1-> 1:000 2:000 3:000 4:000\n"};
        // Nothing changed during the run: no other text, no failed socket.
        EXPECT_EQ(rig.host().events(), events);
        EXPECT_TRUE(rig.host().failures().empty());
        const std::vector<std::string> calls = {"BBScanDoneSet(0)", "BBScanDoneSet(1)", "PinLevelSet(12,0,0,0)",
                                                "PowerUpDoneSet(0)", "VccSet(0,0)",     "VppSet(0,0)",
                                                "VihSet(0,1)"};
        EXPECT_EQ(rig.host().calls(), calls);
        EXPECT_EQ(scheme_calls(), std::vector<std::string>{"CleanUpGetBlocksToMarkBad"});
        EXPECT_FALSE(rig.alg().PowerUpCompleted());
    }
}

TEST(VuvArazPower, AMarkThatChangedDuringTheRunFailsThatSocketAtPowerDown)
{
    RigConfig c = scripted();
    c.hardware.sockets[0].factory_bad_blocks = {9};
    Rig rig(c);
    rig.init();
    rig.alg().PowerUp();
    rig.nand(2).mark_bad(5, {0, 1, 63});
    rig.host().clear_records();

    rig.alg().PowerDown();
    EXPECT_EQ(rig.host().events(),
              std::vector<std::string>{"Inconsistent Bad Block Info: Block 5 was 0x0, now it's 0x4\n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 0}}));
    EXPECT_EQ(rig.host().socket_state(2), SKT_STATE_DISABLED);
    EXPECT_EQ(rig.host().socket_state(0), SKT_STATE_ACTIVE);
    EXPECT_TRUE(nonzero(rig.alg().m_PrimaryBadBlockInfo_p).empty());
    EXPECT_TRUE(nonzero(rig.alg().m_SecondaryBadBlockInfo_p).empty());
}

// A power-up that ended before its scan filled the table leaves nothing to compare with: the
// socket with a factory bad block is not failed at power-down, whether the host stopped the
// power-up (a device that never shows ready, the host set to stop) or an error cut it off.
TEST(VuvArazPower, APowerUpEndedBeforeItsScanLeavesNothingToCompare)
{
    const struct {
        const char* name;
        bool stuck; // else an error before the scan
        std::vector<FailRecord> power_up_failures;
    } cases[] = {
        {"host stopped at a stuck device", true, {{AlgorithmTypes::READ, 0x2, 0, 0}}},
        {"error before the scan", false, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RigConfig c = scripted();
        c.settings.set_number("sim.fail_policy", 1);
        c.hardware.sockets[0].factory_bad_blocks = {6};
        c.hardware.sockets[1].faults.stuck_busy = k.stuck;
        Rig rig(c);
        rig.init();
        if (!k.stuck)
            script().before_scan = [&rig] { rig.host().ExceptionThrow(553, 1, "..\\scheme", "cut off"); };
        if (k.stuck)
            EXPECT_EQ(rig.alg().PowerUp(), 1u);
        else
            EXPECT_EQ(host_error([&] { rig.alg().PowerUp(); }).message(), "cut off");
        EXPECT_EQ(rig.host().failures(), k.power_up_failures);
        const auto& calls = rig.host().calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "BBScanDoneSet(1)"), 0); // the scan never ended
        script().before_scan = nullptr;
        rig.host().clear_records();

        EXPECT_EQ(rig.alg().PowerDown(), 0u);
        EXPECT_TRUE(rig.host().events().empty()) << rig.host().events().front();
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "BBScanDoneSet(0)"), 0); // no rescan
        EXPECT_EQ(rig.host().socket_state(0), SKT_STATE_ACTIVE);
    }
}

TEST(VuvArazPower, WithoutTheMarkCheckPowerDownDoesNotRescan)
{
    Rig rig(scripted_with("Check BB Marker In DataFile", 0));
    rig.init();
    rig.alg().PowerUp();
    rig.nand(2).mark_bad(5, {0, 1, 63});
    rig.host().clear_records();
    rig.alg().PowerDown();
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(std::count(rig.host().calls().begin(), rig.host().calls().end(), "BBScanDoneSet(0)"), 0);
}

TEST(VuvArazPower, EachEarlyEndIsPostedAndLeavesTheDevicesRefused)
{
    struct Case {
        const char* name;
        std::function<void(RigConfig&)> setup;
        const char* text;
        std::vector<FailRecord> failures;
    };
    const Case cases[] = {
        {"reset",
         [](RigConfig& c) {
             c.settings.set_number("sim.fail_policy", 1);
             c.hardware.sockets[1].faults.stuck_busy = true;
         },
         "Unknown error calling ResetDie, line 4076, File ..\\vuvaraz\n",
         {{AlgorithmTypes::READ, 0x2, 0, 0}}},
        // Nothing read back where only the page check may tell the bad blocks: each socket is
        // named, and the power-up ends as where the bad blocks read fail them.
        {"scan",
         [](RigConfig& c) {
             c.settings.set_number("bad block detection", 1);
             c.script.style = BadBlockMgr::BBMARK_PAGECHECK;
         },
         "unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n",
         {{AlgorithmTypes::OP_BB_DETECT, 0xF, 0, 0}}},
        // A scheme that ends the job whatever the devices (a device without bad blocks too) has
        // the job refused at Initialize; the power-up's end is reached with the walk off.
        {"scheme", [](RigConfig& c) { c.script.reject_devices = true; },
         "unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n",
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RigConfig c = scripted();
        k.setup(c);
        const bool scheme = std::string_view(k.name) == "scheme";
        if (scheme) {
            Rig refused(c);
            const sim::HostError e = host_error([&] { refused.init(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.line(), 4598);
            EXPECT_EQ(e.message(), "No device can take this job: the scheme refuses a device without bad blocks");
            EXPECT_TRUE(refused.host().failures().empty());
        }
        std::optional<testsupport::WithoutWalk> off;
        if (scheme)
            off.emplace();
        Rig rig(c);
        rig.init();
        rig.host().clear_records();
        EXPECT_EQ(rig.alg().PowerUp(), 1u);
        EXPECT_FALSE(rig.alg().PowerUpCompleted());
        EXPECT_EQ(rig.count_events(k.text), 1);
        EXPECT_EQ(rig.count_events("Unknown error calling BadBlockMemUpdate, line 4091, File ..\\vuvaraz\n"), 0);
        if (std::string_view(k.name) == "scan") {
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(rig.count_events("No bad block information was read back by the page check on Skt" +
                                           std::to_string(n) + "\n"),
                          1);
        }
        EXPECT_EQ(rig.host().failures(), k.failures);
        const sim::HostError e = host_error([&] { rig.alg().RequirePoweredUp(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 4160);
        EXPECT_EQ(e.file(), "..\\vuvaraz");
        EXPECT_EQ(e.message(),
                  "The last power-up did not complete: the bad blocks of the devices are not known, nothing was done");
    }
}

TEST(VuvArazPower, AFailedPowerUpAfterAGoodOneDoesNotLeaveTheOldDevicesMapInForce)
{
    RigConfig c = scripted();
    c.hardware.sockets[1].factory_bad_blocks = {4};
    Rig rig(c);
    rig.init();
    EXPECT_EQ(rig.alg().PowerUp(), 0u);
    rig.alg().RequirePoweredUp(); // the map of these devices is known
    rig.alg().PowerDown();

    script().reject_devices = true; // the next devices do not suit the image
    EXPECT_EQ(rig.alg().PowerUp(), 1u);
    EXPECT_EQ(host_error([&] { rig.alg().RequirePoweredUp(); }).code(), 553u);

    script().reject_devices = false;
    script().report_answer = 1; // and a scheme that refuses a bad block
    const sim::HostError e = host_error([&] { rig.alg().PowerUp(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 4124);
    EXPECT_EQ(e.message(), "Unknown error calling ReportBadBlock");
    EXPECT_EQ(host_error([&] { rig.alg().RequirePoweredUp(); }).line(), 4160);
}

TEST(VuvArazPower, ClosingTheSafetyIdCheckSkipsEveryIdRead)
{
    for (u32 closed : {0u, 1u}) {
        Rig rig(scripted_with("forcely close safety ID check", closed));
        rig.init();
        EXPECT_EQ(rig.count_events("safety ID check(what is designed to make sure the chip is properly working while "
                                   "detect BB) had been forcely closed, NOT recommend!\n"),
                  static_cast<int>(closed));
        rig.trace(true);
        rig.alg().PowerUp();
        // 256 rounds of the safety check and one ID read per block of the scan, or none.
        EXPECT_EQ(count(commands(rig.nand(1)), 0x90), closed ? 0 : 256 + 16);
        EXPECT_TRUE(rig.alg().PowerUpCompleted());
    }
}

TEST(VuvArazPower, BlocksThePreProgrammingTookOutReturnToTheProgramListWithinTheImage)
{
    RigConfig c = scripted();
    c.script.pre_prog_blocks = 2;
    c.script.pre_prog = {3, 20}; // block 20 lies beyond the 16 blocks of the image
    // Without the walk of the program phase, which would ask for block 20's pages, past the
    // image, as the program would.
    const testsupport::WithoutWalk off;
    Rig rig(c);
    rig.init();
    ASSERT_GE(rig.alg().m_PreProgFlags_p.size(), 2u + 5u);
    rig.alg().m_PreProgFlags_p[0] = 1;
    rig.alg().m_PreProgFlags_p[1] = 1;
    rig.host().SectorSelectSet(1, 3, false);
    rig.host().SectorSelectSet(1, 20, false);

    rig.alg().PowerUp();
    EXPECT_EQ(rig.host().SectorSelectGet(1, 3), 1);
    EXPECT_EQ(rig.host().SectorSelectGet(1, 20), 0);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[0], 0);
    EXPECT_EQ(rig.alg().m_PreProgFlags_p[1], 1);
}

TEST(VuvArazPower, NewBadBlocksOfTheSchemeJoinTheInfoOfActiveSockets)
{
    RigConfig c = scripted();
    c.settings.set_number("sim.populated", 0xB); // socket 2 not in use
    c.hardware.sockets[0].factory_bad_blocks = {6};
    c.script.mark_bad_result = 0;
    c.script.new_bad = {std::vector<u32>{}, {9}, {9, 11}, {9, 2, 400}}; // 400: not a block of the device
    Rig rig(c);
    rig.init();
    rig.alg().PowerUp();
    EXPECT_EQ(nonzero(rig.alg().m_PrimaryBadBlockInfo_p), (std::map<u32, u8>{{2, 0x8}, {6, 0x1}, {9, 0xA}}));
    ASSERT_TRUE(rig.alg().m_SavedBadBlockInfo_p);
    EXPECT_EQ(rig.alg().m_SavedBadBlockInfo_p[6], 0x1);
    EXPECT_EQ(rig.alg().m_SavedBadBlockInfo_p[9], 0x0); // the scan's own result
    EXPECT_EQ(std::count(scheme_calls().begin(), scheme_calls().end(), "ReportBadBlock(0xA,9)"), 1);

    // A second power-up without a power-down in between would take a second copy.
    const sim::HostError e = host_error([&] { rig.alg().PowerUp(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 4109);
    EXPECT_EQ(e.message(), "Memory Leak Detected");
}
