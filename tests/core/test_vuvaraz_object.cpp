// The NAND algorithm object: its creation by the device unit, its place in the pool, its
// queries, and a construction error that no host can hear of yet.
#include <gtest/gtest.h>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "core/lm_main.h"
#include "core/vuvaraz_rig.h"
#include "sim/Programmer.h"
#include "sim/rtos.h"

using namespace vuvtest;

// AlignedBufCount is the measure of ownership here: 1 while the created object occupies its pool
// buffer, 0 once AlgorithmDestruct has given it back.
TEST(VuvArazObject, AlgoCreateBuildsTheAlgorithmOfTheDeviceInThePool)
{
    debug::Capture dbg;
    sim::Programmer prog;
    KXAlgorithm* root = AlgoCreate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
    EXPECT_EQ(root->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_VUVARAZ);
    auto* alg = dynamic_cast<VuvAraz*>(root);
    ASSERT_NE(alg, nullptr);
    // This build's records: mark column 0 from option word 1, 8-bit bus, legacy pins on adapter 54.
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(alg->m_DataMask, 0xFF00);
    EXPECT_TRUE(alg->m_bLegacyPins);
    // On the 8-bit bus a word carries one byte, so the word count and the byte count of a page
    // agree.
    EXPECT_EQ(alg->m_PageWords, 2176u);
    EXPECT_EQ(alg->m_PageBytes, 2176u);
    EXPECT_EQ(alg->m_ErrBitsAllowedPerChip, 0x0FFFFFFFu);
    EXPECT_EQ(alg->m_ChipECCState, 0xF0);
    EXPECT_EQ(alg->m_bb_mgr_p, nullptr);
    EXPECT_EQ(alg->m_NandApi_p, nullptr);
    // Searched as one string, so the base class message must come directly before the derived one.
    EXPECT_NE(dbg.text().find("KXAlgorithm Constructed\nVuvAraz CtorInit\n"), std::string::npos);

    // The object lives in a pool buffer, so it goes back through AlgorithmDestruct, not a plain
    // delete; root and alg dangle from here on.
    KXAlgorithm::AlgorithmDestruct(root);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    EXPECT_NE(dbg.text().find("KXAlg Destruct: manual delete from LM_Phapi buffer\nVuvAraz dtor\n"), std::string::npos);
}

TEST(VuvArazObject, TheModuleHandsTheHostTheAlgorithmAndDestroysItAtStop)
{
    debug::Capture dbg;
    sim::Programmer prog;
    // A select list with a count of 0 accepts any signal.
    const os::SIGSELECT any[] = {0};
    sim::rtos::Process module(lm_process.name, lm_process.entry);
    auto* start = os::alloc_signal<StartSignal>(SIG_START);
    start->prog_api = &prog.host();
    os::send(start, module.pid());
    void* reply = sim::rtos::receive_for(any, std::chrono::milliseconds(2000));
    ASSERT_NE(reply, nullptr);
    // The pointer is copied out before the reply that carries it is freed.
    KXAlgorithm* root = static_cast<StartReply*>(reply)->alg;
    os::free_buf(reply);
    auto* alg = dynamic_cast<VuvAraz*>(root);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(LM_Phapi::HostApi(), &prog.host());

    os::send(os::alloc(sizeof(StopSignal), SIG_STOP), module.pid());
    // Waiting for the answer to the stop signal orders the two processes: the count and the
    // destructor's text are read only after the module has replied.
    void* stopped = sim::rtos::receive_for(any, std::chrono::milliseconds(2000));
    ASSERT_NE(stopped, nullptr);
    os::free_buf(stopped);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    EXPECT_NE(dbg.text().find("VuvAraz dtor\n"), std::string::npos);
}

namespace {
// The build's SE pin, changed for one test.
struct PinSEChange {
    // The initializer list saves the old pin before the body overwrites it. The destructor puts it
    // back even when the test leaves early, so later tests see the build's own value.
    explicit PinSEChange(u32 pin) : saved(build_device().alg->pin_se) { build_device().alg->pin_se = pin; }
    ~PinSEChange() { build_device().alg->pin_se = saved; }
    u32 saved;
};
} // namespace

TEST(VuvArazObject, AWrongSEPinOnAdapterW882LeavesNoObject)
{
    debug::Capture dbg;
    sim::Programmer prog;
    PinSEChange change(0x10);

    // Before START no host is registered: the error goes to the debug channel and no object is
    // handed out, so the START signal stays unanswered.
    EXPECT_EQ(AlgoCreate(), nullptr);
    EXPECT_NE(dbg.text().find("Error at ..\\vuvaraz line 968: m_pinSE must be A9 on adapter W882\n"), std::string::npos);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);

    // With a host registered, the same failure arrives as a HostError instead of debug text. The
    // count is checked after both attempts, since each must give its buffer back.
    LM_Phapi::LMRegisterAPI(&prog.host());
    const sim::HostError e = host_error([] { AlgoCreate(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.line(), 968);
    EXPECT_EQ(e.file(), "..\\vuvaraz");
    EXPECT_EQ(e.message(), "m_pinSE must be A9 on adapter W882");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

TEST(VuvArazObject, SupportQueries)
{
    Rig rig;
    // Preset to a non-null address, so that a null afterwards proves the query wrote it, whether
    // the answer is true or false.
    void* out = &rig;
    EXPECT_TRUE(rig.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &rig;
    EXPECT_FALSE(rig.alg().IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
    EXPECT_EQ(out, nullptr);

    // Asked before init this query raises an error; the same query after init simply answers
    // false, so the order matters.
    const sim::HostError e = host_error([&] { rig.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_STRATOFLUX, nullptr); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.line(), 1459);
    EXPECT_FALSE(e.has_message());

    rig.init();
    EXPECT_FALSE(rig.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_STRATOFLUX, nullptr)); // standard FPGA
    const u32 any[4] = {0, 0, 0, 0};
    EXPECT_TRUE(rig.alg().CheckDieExist(7, any)); // one die: every die exists
}

namespace {
const NandDieInfo kTwoDies[2] = {{0xDA, PIN_CE_LEGACY, 0, 7, {}}, {0xDC, 13, 8, 15, {}}};

RigConfig two_dies()
{
    RigConfig c;
    c.dies = kTwoDies;
    c.device = [](sim::TestDevice& d) { d.parms().reserved4 |= 0x100; };
    return c;
}
} // namespace

TEST(VuvArazObject, CheckDieExistOnATwoDieDevice)
{
    Rig rig(two_dies());
    // Dies are matched by value, not position: entry 1 holds 0, yet die 1 is found through entries
    // 2 and 3. Die 2 appears nowhere and is refused, but a null list accepts it.
    const u32 list[4] = {0, 0, 1, 1};
    EXPECT_TRUE(rig.alg().CheckDieExist(0, list));
    EXPECT_TRUE(rig.alg().CheckDieExist(1, list));
    EXPECT_FALSE(rig.alg().CheckDieExist(2, list));
    EXPECT_TRUE(rig.alg().CheckDieExist(2, nullptr));
}
