// The module's start/stop protocol, driven through the stand-in's signal queues the way the
// host drives it.
#include <gtest/gtest.h>

#include "FlashAlg64.h"
#include "core/AlgoFactory.h"
#include "core/LM_Phapi.h"
#include "core/lm_main.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "sim/rtos.h"

namespace {

// A minimal image-paging algorithm in the aligned buffer pool, counting its destructions.
class PoolAlg : public FlashAlg64 {
public:
    // Static, so the count can still be read once the object is gone; SetUp() resets it for each
    // test.
    static int destroyed;
    PoolAlg(DEVPARMS* p, DEVPINS* pins) : FlashAlg64(p, pins, nullptr, ALGO_TYPE_VUVARAZ, PROG_API_TYPE_FLASHPROG)
    {
        // Marks the object as living in pool storage, which has to be released through LM_Phapi
        // and not by an ordinary delete. The first test checks for the matching debug line and an
        // empty pool.
        m_AlgoType |= ALGO_TYPE_IN_POOL;
    }
    ~PoolAlg() override { ++destroyed; }
    // Keeps the low 16 bits only, so flags held above them do not disturb a comparison with a
    // plain type value.
    ALGO_TYPE_E AlgoTypeGet() override { return static_cast<ALGO_TYPE_E>(m_AlgoType & 0xFFFF); }
    ProgAPI* host() const { return m_ProgApi_p; }
};
int PoolAlg::destroyed = 0;

DEVPARMS g_parms{};
DEVPINS g_pins[1]{};
PoolAlg* g_created = nullptr;

KXAlgorithm* make_pool_alg()
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(PoolAlg));
    // Placement new builds the object in storage the pool owns, so running the destructor and
    // giving back the buffer are separate steps.
    g_created = new (place) PoolAlg(&g_parms, g_pins);
    return g_created; // the root part
}
KXAlgorithm* make_nothing() { return nullptr; }

// The first element is the count of wanted signal numbers; 0 accepts a signal of any number.
const os::SIGSELECT kAny[] = {0};
constexpr auto kWait = std::chrono::milliseconds(2000);
// Used where no reply is expected: a passing test waits this long in full, while kWait is used up
// only when a reply is missing.
constexpr auto kBrief = std::chrono::milliseconds(50);

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        PoolAlg::destroyed = 0;
        g_created = nullptr;
        SetAlgoFactory(make_pool_alg);
    }
    // The factory is global, so it is cleared here and cannot carry over into a later test.
    void TearDown() override { SetAlgoFactory(nullptr); }

    void send_start()
    {
        auto* s = os::alloc_signal<StartSignal>(SIG_START);
        s->prog_api = &prog.host();
        // Sending hands the buffer to the receiver, so it must not be used or freed here
        // afterwards.
        os::send(s, module->pid());
    }
    void send(os::SIGSELECT no) { os::send(os::alloc(sizeof(StopSignal), no), module->pid()); }
    // The next reply, with its number checked; null when none came.
    void* reply(std::chrono::milliseconds limit = kWait) { return sim::rtos::receive_for(kAny, limit); }
    void start_module() { module = std::make_unique<sim::rtos::Process>(lm_process.name, lm_process.entry); }

    debug::Capture dbg;
    sim::Programmer prog;
    // Declared last and so destroyed first: the process ends while the programmer and the debug
    // capture it uses still exist.
    std::unique_ptr<sim::rtos::Process> module;
};

} // namespace

TEST_F(StartUp, StartIsAnsweredWithTheRootPartAndStopDestroysOnce)
{
    start_module();
    send_start();
    void* r = reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(os::sig_no(r), SIG_START);
    EXPECT_EQ(os::sender(r), module->pid());
    KXAlgorithm* root = static_cast<StartReply*>(r)->alg;
    EXPECT_EQ(root, static_cast<KXAlgorithm*>(g_created));
    // The root part is not the start of the whole object: the image-paging part comes first.
    EXPECT_NE(static_cast<void*>(root), static_cast<void*>(g_created));
    EXPECT_EQ(g_created->host(), &prog.host());
    EXPECT_EQ(LM_Phapi::HostApi(), &prog.host());
    os::free_buf(r);

    send(SIG_STOP);
    // The second STOP checks that a repeat is still answered although the object is already gone:
    // two replies, one destruction.
    send(SIG_STOP);
    for (int i = 0; i < 2; ++i) {
        void* stop = reply();
        ASSERT_TRUE(stop);
        EXPECT_EQ(os::sig_no(stop), SIG_STOP);
        os::free_buf(stop);
    }
    EXPECT_EQ(PoolAlg::destroyed, 1);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    EXPECT_NE(dbg.text().find("KXAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
    EXPECT_EQ(dbg.text().find("KXAlgorithm Constructed\n"), 0u);
    EXPECT_NE(dbg.text().find("LmAlgInit():  Received ptr to ProgAPI\nLmAlgInit():  Sent ptr to KXAlgorithm.\n"),
              std::string::npos);
}

// STOP is sent first but answered second: the module takes START out of the queue ahead of it, so
// there is an object to destroy by the time STOP is handled.
TEST_F(StartUp, StopQueuedBeforeStartWaitsForTheStart)
{
    start_module();
    send(SIG_STOP);
    send_start();
    void* first = reply();
    ASSERT_TRUE(first);
    EXPECT_EQ(os::sig_no(first), SIG_START);
    os::free_buf(first);
    void* second = reply();
    ASSERT_TRUE(second);
    EXPECT_EQ(os::sig_no(second), SIG_STOP);
    os::free_buf(second);
    EXPECT_EQ(PoolAlg::destroyed, 1);
}

TEST_F(StartUp, UnknownSignalsAndLateStartsAreDropped)
{
    start_module();
    send_start();
    os::free_buf(reply());
    send(99);
    EXPECT_EQ(reply(kBrief), nullptr);
    EXPECT_EQ(PoolAlg::destroyed, 0); // the object stays usable
    send(SIG_STOP);
    os::free_buf(reply());
    send_start(); // START after STOP: no second object, no reply
    EXPECT_EQ(reply(kBrief), nullptr);
    // Ending the process first keeps it from adding to the log, or still holding a signal buffer,
    // while the checks below run.
    module.reset();
    const std::string text = dbg.text();
    std::size_t n = 0;
    for (std::size_t pos = 0; (pos = text.find("LmAlgInit(): Received unknown signal\n", pos)) != std::string::npos; ++pos)
        ++n;
    // One line for signal 99 and one for the START that came after STOP.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(sim::rtos::live_buffers(), 0);
}

TEST_F(StartUp, WithoutAnObjectStartStaysUnansweredAndStopIsAnswered)
{
    // Replaces the factory from SetUp() before START is sent, so creation yields null. START then
    // gets no reply, but STOP must still be answered, or a host waiting for it would hang.
    SetAlgoFactory(make_nothing);
    start_module();
    send_start();
    EXPECT_EQ(reply(kBrief), nullptr);
    send(SIG_STOP);
    void* r = reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(os::sig_no(r), SIG_STOP);
    os::free_buf(r);
    module.reset();
    EXPECT_NE(dbg.text().find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    EXPECT_EQ(sim::rtos::live_buffers(), 0);
}
