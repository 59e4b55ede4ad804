/*
 * Drives the simulated host through the calls an algorithm makes on it, then reads back the
 * records the host keeps: event log, live allocations, memory errors, socket failures and logged
 * calls. Settings go in at construction and steer what the host does later, such as which
 * allocation is refused or when a stop is answered. State builds up inside one host, so the order
 * of calls within a test matters, and expected counts depend on the calls before them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/SimHost.h"

using sim::HostError;
using sim::Settings;
using sim::SimHost;

TEST(SimHost, ExceptionThrowUnwindsWithCodeLineFileAndMessage)
{
    SimHost host;
    try {
        host.ExceptionThrow(553, 1234, "..\\vuvaraz", "Missing parameter: X");
        // FAIL ends the test here if the call returns, so a host that doesn't throw can't pass by
        // skipping the catch block.
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 1234);
        EXPECT_EQ(e.file(), "..\\vuvaraz");
        EXPECT_TRUE(e.has_message());
        EXPECT_EQ(e.message(), "Missing parameter: X");
    }
    try {
        // With a null message, the text from what() is built from code, file and line alone.
        host.ExceptionThrow(40, 7, "f", nullptr);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_FALSE(e.has_message());
        EXPECT_STREQ(e.what(), "error 40 at f line 7");
    }
}

TEST(SimHost, RecordsSurviveAnUnwindingError)
{
    SimHost host;
    host.EventLogPost("before\n");
    void* p = host.MemAlloc(10);
    EXPECT_THROW(host.ExceptionThrow(32, 1, "x", "assert failed: y"), HostError);
    EXPECT_EQ(host.event_log(), "before\n");
    EXPECT_EQ(host.live_allocations(), 1u);
    host.MemFree(p);
}

TEST(SimHost, TracksMemoryLeaksDoubleFreesAndInjectedFailures)
{
    Settings s;
    // The count starts at 1 and includes zero-byte requests: 100 bytes is the first, 0 bytes the
    // second, 8 bytes the third.
    s.set_number("sim.alloc_fail_at", 3);
    SimHost host(s);
    void* a = host.MemAlloc(100);
    void* b = host.MemAlloc(0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(host.MemAlloc(8), nullptr); // the third allocation is refused
    EXPECT_EQ(host.live_allocations(), 2u);
    EXPECT_EQ(host.live_bytes(), 100u);
    host.MemFree(a);
    // The repeated free and the address of a local are each recorded as a memory error and leave
    // the live count alone, so freeing b still brings it to 0.
    host.MemFree(a);
    int local = 0;
    host.MemFree(&local);
    ASSERT_EQ(host.memory_errors().size(), 2u);
    host.MemFree(b);
    EXPECT_EQ(host.live_allocations(), 0u);
}

TEST(SimHost, SettingsThroughTheHostInterface)
{
    Settings s = Settings::from_text("Bad block handling type = 0x1\nSIGNATURE = hex: AA BB\nName = \"abc\"\n");
    SimHost host(s);
    u32 v = 0;
    EXPECT_EQ(host.SFValueGet("Bad block handling type", &v), 1);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(host.SFValueGet("absent", &v), 0);
    EXPECT_EQ(v, 1u); // a missing key leaves the value as it was
    // A value that is no number is not taken as absent: the job ends, naming where it stands.
    EXPECT_THROW(host.SFValueGet("Name", &v), sim::SettingsError);
    void* data = nullptr;
    // The buffer handed out counts as a host allocation that the caller releases with MemFree; the
    // zero live count at the end depends on both frees.
    ASSERT_EQ(host.SFDataGet("SIGNATURE", &data), 1);
    const auto* bytes = static_cast<const u8*>(data);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0xBB);
    // A shorter blob still hands out the 32 bytes a signature is read as, zero past its end.
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0x00);
    host.MemFree(data);
    ASSERT_EQ(host.SFDataGet("Name", &data), 1);
    EXPECT_STREQ(static_cast<const char*>(data), "abc");
    host.MemFree(data);
    EXPECT_EQ(host.SFDataGet("absent", &data), 0);
    EXPECT_EQ(host.live_allocations(), 0u);
}

TEST(SimHost, SocketFailuresFollowThePolicy)
{
    SimHost host;
    EXPECT_EQ(host.SocketStateGet(4), SKT_STATE_ACTIVE); // socket index 0
    // Mask bits are socket indices, while SocketStateGet takes numbers that run the other way: 0x5
    // is indices 0 and 2, which are numbers 4 and 2. Number 3 is index 1 and stays active, so the
    // answer is 1.
    EXPECT_EQ(host.SocketFailReport(AlgorithmTypes::OP_PROGRAM, 0x5, 0x3002, 1), 1);
    EXPECT_EQ(host.SocketStateGet(4), SKT_STATE_DISABLED);
    EXPECT_EQ(host.SocketStateGet(2), SKT_STATE_DISABLED);
    EXPECT_EQ(host.SocketStateGet(3), SKT_STATE_ACTIVE);
    EXPECT_EQ(host.SocketFailReport(AlgorithmTypes::OP_PROGRAM, 0xA, 0, 1), 0); // none left active
    ASSERT_EQ(host.failures().size(), 2u);
    EXPECT_EQ(host.failures()[0], (sim::FailRecord{AlgorithmTypes::OP_PROGRAM, 0x5, 0x3002, 1}));

    Settings s;
    s.set_number("sim.fail_policy", 1);
    s.set_number("sim.populated", 0x3);
    SimHost stop(s);
    EXPECT_EQ(stop.SocketStateGet(2), SKT_STATE_DISABLED);
    // Index 1 is still active here, yet the stop policy answers 0.
    EXPECT_EQ(stop.SocketFailReport(AlgorithmTypes::OP_ERASE, 0x1, 0, 1), 0);
}

// Once the host has answered stop, it says so at every SysEvtChk until the device run ends.
TEST(SimHost, AStopAnswerStandsUntilThePowerDown)
{
    for (const u32 policy : {0u, 1u}) {
        SCOPED_TRACE(policy);
        Settings s;
        s.set_number("sim.fail_policy", policy);
        s.set_number("sim.populated", 0x3);
        SimHost host(s);
        host.PowerUpDoneSet(1);
        EXPECT_EQ(host.SysEvtChk(), 0);
        // Go on answers 1 while socket index 1 is left; stop answers 0 at once.
        EXPECT_EQ(host.SocketFailReport(AlgorithmTypes::OP_ERASE, 0x1, 0, 1), policy == 0 ? 1 : 0);
        EXPECT_EQ(host.stop_pending(), policy == 1);
        EXPECT_EQ(host.SysEvtChk() != 0, policy == 1);
        // Under policy 0 this second failure disables the last populated socket, so from here both
        // policies expect the same pending stop.
        EXPECT_EQ(host.SocketFailReport(AlgorithmTypes::OP_ERASE, 0x2, 0, 1), 0); // none left
        EXPECT_TRUE(host.stop_pending());
        EXPECT_NE(host.SysEvtChk(), 0);
        EXPECT_NE(host.SysEvtChk(), 0);
        host.PowerUpDoneSet(0);
        EXPECT_FALSE(host.stop_pending());
        EXPECT_EQ(host.SysEvtChk(), 0);
    }
}

TEST(SimHost, ImageJobInfoSectorListsAndEvents)
{
    Settings s;
    s.set_number("sim.abort_after", 2);
    SimHost host(s);
    host.set_image(std::vector<u8>{1, 2, 3, 4, 5});
    EXPECT_STREQ(host.JobInfoGet(18), "5");
    u8 buf[4] = {};
    ImagePageInfo info;
    info.beg_data_p = buf;
    // The count is cut at the image end: 5 bytes less offset 3 leaves 2 of the 4 requested.
    EXPECT_EQ(host.ImageBufGet(3, &info, 4), 2u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[1], 5);
    EXPECT_EQ(host.ImageBufGet(5, &info, 4), 0u);
    // Given an image address space beyond the image, the rest of it is blank.
    host.set_image_space(9);
    EXPECT_EQ(host.ImageBufGet(3, &info, 4), 4u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 4), (std::vector<u8>{4, 5, 0xFF, 0xFF}));
    // The space of 9 now sets the limit, so offset 7 yields 2 bytes, both blank.
    EXPECT_EQ(host.ImageBufGet(7, &info, 4), 2u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 2), (std::vector<u8>{0xFF, 0xFF}));
    EXPECT_EQ(host.ImageBufGet(9, &info, 4), 0u);

    EXPECT_EQ(host.SectorSelectGet(1, 7), 1);
    // Sectors start out selected, and clearing sector 7 in list 1 leaves the same sector in list 0
    // selected.
    host.SectorSelectSet(1, 7, false);
    EXPECT_EQ(host.SectorSelectGet(1, 7), 0);
    EXPECT_EQ(host.SectorSelectGet(0, 7), 1);
    host.SectorSelectCommit();
    EXPECT_EQ(host.commits(), 1);

    // An abort setting of 2 lets two checks return 0, and the third reports the stop.
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_NE(host.SysEvtChk(), 0);

    host.VccSet(330, 1);
    host.PowerUpDoneSet(1);
    // The exact match also shows that the image, sector and event calls made earlier are not in
    // this log.
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"VccSet(330,1)", "PowerUpDoneSet(1)"}));
    void* ws = nullptr;
    EXPECT_EQ(host.WorkSpaceGet(&ws), 24u << 20);
    EXPECT_TRUE(ws);
    EXPECT_EQ(*host.CurrentOperationGet(), 3);
}
