/*
 * Pins down how an algorithm object behaves before a scheme overrides anything: the default
 * operations end in a host error, Initialize() copies the job's SFSPCFY settings into the device
 * record, and the root class drives the supplies. The fixture joins a simulated programmer, a test
 * device and a FlashAlg64 built on that device's records. A test calls the algorithm, then reads
 * what the simulated host recorded or threw. The tables hold the exact line and header each error
 * reports, so a change to either fails here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "FlashAlg64.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"

using sim::HostError;

namespace {

class ClassChain : public ::testing::Test {
protected:
    ClassChain() : alg(dev.definition().parms, dev.definition().pins, dev.definition().sects,
                       AlgorithmTypes::ALGO_TYPE_VUVARAZ, PROG_API_TYPE_FLASHPROG)
    {
        // Has to come before any call on alg, because the errors and events the tests check are
        // read back from this host.
        alg.ProgApiPtrSet(&prog.host());
    }
    // The algorithm's destructor may pass a hardware error on; these tests raise none.
    ~ClassChain() noexcept override {}

    // Declaration order matters: prog and dev are built before alg, which takes its records from
    // dev, and are destroyed after it.
    sim::Programmer prog;
    sim::TestDevice dev;
    FlashAlg64 alg;
};

} // namespace

TEST_F(ClassChain, EveryDefaultReportsNotSupportedWithItsLineAndHeader)
{
    ImagePageInfo info;
    // The base reference reaches the forms of Program(), Verify() and Read() without arguments,
    // which the FlashAlg64 overloads of the same names can hide.
    FlashAlg& flash = alg;
    const std::string fa = std::string(NANDALG_INCLUDE_DIR) + "/FlashAlg.h";
    const std::string fa64 = std::string(NANDALG_INCLUDE_DIR) + "/FlashAlg64.h";
    const struct {
        const char* name;
        std::function<void()> call;
        int line;
        // Binds to fa or fa64 above, so both strings have to outlive the table.
        const std::string& header;
    } cases[] = {
        {"Program()", [&] { flash.Program(); }, 64, fa},
        {"Verify()", [&] { flash.Verify(); }, 78, fa},
        {"Read()", [&] { flash.Read(); }, 85, fa},
        {"PowerUp", [&] { alg.PowerUp(); }, 27, fa64},
        {"PowerDown", [&] { alg.PowerDown(); }, 33, fa64},
        {"IDCheck", [&] { alg.IDCheck(); }, 39, fa64},
        {"BlankCheck", [&] { alg.BlankCheck(); }, 46, fa64},
        {"Erase", [&] { alg.Erase(); }, 53, fa64},
        {"Program(info)", [&] { alg.Program(info); }, 60, fa64},
        {"Protect", [&] { alg.Protect(); }, 67, fa64},
        {"Verify(info)", [&] { alg.Verify(info); }, 74, fa64},
        {"Read(info)", [&] { alg.Read(info); }, 81, fa64},
        {"VerifySecProt", [&] { alg.VerifySecProt(); }, 90, fa64},
        {"ReadSecProt", [&] { alg.ReadSecProt(); }, 96, fa64},
        {"EraseBlock", [&] { alg.EraseBlock(0); }, 108, fa64},
        {"ProgramBlock", [&] { alg.ProgramBlock(0); }, 116, fa64},
        {"ProtectBlock", [&] { alg.ProtectBlock(0); }, 124, fa64},
        {"Function1", [&] { alg.Function1(nullptr, 0); }, 133, fa64},
        {"Function2", [&] { alg.Function2(nullptr, 0); }, 142, fa64},
        {"Function3", [&] { alg.Function3(nullptr, 0); }, 151, fa64},
        {"Op1", [&] { alg.Op1(nullptr, 0); }, 160, fa64},
        {"Op2", [&] { alg.Op2(nullptr, 0); }, 169, fa64},
        {"Op3", [&] { alg.Op3(nullptr, 0); }, 178, fa64},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call did not throw. ADD_FAILURE is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.name << " returned";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 33u) << c.name;
            EXPECT_EQ(e.line(), c.line) << c.name;
            EXPECT_EQ(e.file(), c.header) << c.name;
            EXPECT_FALSE(e.has_message()) << c.name;
        }
    }
}

TEST_F(ClassChain, PlainFlashAlgDefaultsUseItsOwnLines)
{
    FlashAlg plain(dev.definition().parms, dev.definition().pins, dev.definition().sects,
                   AlgorithmTypes::ALGO_TYPE_FLASHALG, PROG_API_TYPE_FLASHPROG);
    plain.ProgApiPtrSet(&prog.host());
    const struct {
        std::function<void()> call;
        int line;
    } cases[] = {
        {[&] { plain.PowerUp(); }, 30},   {[&] { plain.PowerDown(); }, 37},  {[&] { plain.IDCheck(); }, 43},
        {[&] { plain.BlankCheck(); }, 50}, {[&] { plain.Erase(); }, 57},     {[&] { plain.Protect(); }, 71},
        {[&] { plain.EraseBlock(1); }, 93}, {[&] { plain.ProgramBlock(1); }, 101}, {[&] { plain.ProtectBlock(1); }, 109},
        {[&] { plain.Function1(nullptr, 0); }, 118}, {[&] { plain.Function2(nullptr, 0); }, 127},
        {[&] { plain.Function3(nullptr, 0); }, 136}, {[&] { plain.Op1(nullptr, 0); }, 145},
        {[&] { plain.Op2(nullptr, 0); }, 154}, {[&] { plain.Op3(nullptr, 0); }, 163},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "line " << c.line << " returned";
        } catch (const HostError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.file(), std::string(NANDALG_INCLUDE_DIR) + "/FlashAlg.h");
        }
    }
}

TEST_F(ClassChain, DeviceIdOverrideChangesOnlyThatField)
{
    prog.host().settings().set_number("SFSPCFY: device_id", 0x1F1);
    // Copied by value, so the comparison has a state that Initialize() cannot have touched.
    const DEVPARMS before = *alg.GetDevParms();
    debug::Capture dbg;
    alg.Initialize();
    DEVPARMS expected = before;
    expected.device_id = 0x01F1;
    // Comparing the whole record, not just device_id, catches a stray write to any other field.
    EXPECT_EQ(std::memcmp(alg.GetDevParms(), &expected, sizeof expected), 0);
    EXPECT_EQ(prog.host().events(), (std::vector<std::string>{"FlashAlg:Initialize()\n",
                                                               "FlashAlg:Initialize(), some SFSPCFY value found\n"}));
    EXPECT_EQ(dbg.text(), "KXAlgorithm Initialized\n");

    // The override stays when a later job no longer has the key.
    prog.host().settings().erase("SFSPCFY: device_id");
    // Without this the first run's events would still be in the list. The single event expected
    // below then shows that the second run found no setting.
    prog.host().clear_records();
    alg.Initialize();
    EXPECT_EQ(alg.GetDevParms()->device_id, 0x01F1);
    EXPECT_EQ(prog.host().events(), (std::vector<std::string>{"FlashAlg:Initialize()\n"}));
}

TEST_F(ClassChain, OverridesCoverEveryKeyAndWidth)
{
    auto& s = prog.host().settings();
    s.set_number("SFSPCFY: manufacturer_id", 0x12345); // 16-bit fields take the low half
    // With bit 31 set, the value shows that a 32-bit field arrives whole, whereas manufacturer_id
    // above keeps only 0x12345 & 0xFFFF = 0x2345.
    s.set_number("SFSPCFY: reserved4", 0x80000001);
    s.set_number("SFSPCFY: voltage_vih_prog", 180);
    alg.Initialize();
    EXPECT_EQ(alg.GetDevParms()->manufacturer_id, 0x2345);
    EXPECT_EQ(alg.GetDevParms()->reserved4, 0x80000001u);
    EXPECT_EQ(alg.GetDevParms()->voltage_vih_prog, 180);
}

TEST_F(ClassChain, SupportQueriesAndStoredPointers)
{
    // Its own address is just a handy non-null value: finding null afterwards proves that
    // IsSupported() wrote to it, for a supported query and an unsupported one alike.
    void* out = &out;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &out;
    EXPECT_FALSE(alg.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
    EXPECT_EQ(out, nullptr);
    // The result pointer may be null; the answer then comes from the return value alone.
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_STRATOFLUX, nullptr));
    EXPECT_EQ(alg.GetDevSectors(), dev.definition().sects);
    // The test device has 16 blocks, and the sector table holds one entry more.
    EXPECT_EQ(alg.GetNumSectors(), 17u);
    EXPECT_EQ(alg.GetDevSectorGroups(), nullptr);
    EXPECT_EQ(alg.GetDevParms64(), nullptr);
    EXPECT_EQ(alg.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_VUVARAZ);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_TYPE_FLASHPROG);
}

TEST_F(ClassChain, RootPowerSequenceAppliesTheDeviceVoltages)
{
    KXAlgorithm root(dev.definition().parms, dev.definition().pins, AlgorithmTypes::ALGO_TYPE_FLASHALG,
                     PROG_API_TYPE_FLASHPROG);
    root.ProgApiPtrSet(&prog.host());
    root.PowerUp();
    root.PowerDown();
    // The first figures are the record's voltage_vcc 330, voltage_vpp 0 and voltage_vih 315.
    // PowerDown() sends zeros through the same three calls in the same order. Comparing the whole
    // list also catches an extra or reordered call.
    EXPECT_EQ(prog.host().calls(), (std::vector<std::string>{"VccSet(330,1)", "VppSet(0,1)", "VihSet(315,1)",
                                                              "VccSet(0,1)", "VppSet(0,1)", "VihSet(0,1)"}));
}
