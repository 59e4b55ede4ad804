// VuvAraz software verify path: a correct device passes, bit errors beyond the page, block and
// device budgets fail with the texts and addresses of the budget that was exceeded, and the
// per-socket compare charges each page once.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kSmall{16, 8, 256, 16, 8, 4};
const Geometry kGeo(kSmall);
constexpr u32 kBlock = 3, kPage = 4;
constexpr u32 kPageAddress = (kBlock << 12) | kPage;

// A programmed rig whose socket 1 shows the given bit errors in block 3, page 4.
struct Programmed {
    Rig rig;
    std::vector<u8> image;

    Programmed(const RigConfig& c, std::vector<sim::BitFlip> flips)
        : rig(prepared(c, std::move(flips))), image(make_image(kGeo, 16, 21))
    {
        rig.init();
        EXPECT_EQ(rig.alg().PowerUp(), 0u);
        ImagePageInfo w = window(image, kGeo, 0, 16);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        rig.host().clear_records();
    }
    u32 verify()
    {
        ImagePageInfo w = window(image, kGeo, 0, 16);
        return rig.alg().Verify(w);
    }
    u8 byte(u32 i) const { return image[static_cast<std::size_t>(kGeo.page_offset(kBlock, kPage) + i)]; }

    static RigConfig prepared(RigConfig c, std::vector<sim::BitFlip> flips)
    {
        c.shape = kSmall;
        c.hardware.sockets[1].faults.read_flips = std::move(flips);
        return c;
    }
};

RigConfig with(u32 scheme, std::initializer_list<std::pair<const char*, u32>> settings = {})
{
    RigConfig c;
    c.settings.set_number("Bad block handling type", scheme);
    for (const auto& [key, value] : settings)
        c.settings.set_number(key, value);
    return c;
}
} // namespace

TEST(VuvArazVerify, CorrectDevicesPassAndAFlippedBitFails)
{
    for (u32 scheme : {0u, 1u}) {
        SCOPED_TRACE(scheme);
        Programmed good(with(scheme), {});
        EXPECT_EQ(good.verify(), 0u);
        EXPECT_TRUE(good.rig.host().failures().empty());
    }
    for (const HostAnswer& c : go_on_or_stop(11)) {
        SCOPED_TRACE(c.name);
        Programmed p(with(0, {{"sim.fail_policy", c.fail_policy}}), {{kBlock, kPage, 100, 0x10}});
        EXPECT_EQ(p.verify(), c.result);
        // The compare-value register holds the page's last word when the page is reported.
        EXPECT_EQ(p.rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_VERIFY, 0x2, kPageAddress,
                                                                     p.byte(kGeo.page_bytes - 1)}}));
    }
}

TEST(VuvArazVerify, PageBudgetOfTheJobAndOfTheScheme)
{
    struct Case {
        const char* name;
        int scheme_budget; // -1: the scheme leaves the job's budget
        u8 flip;
        bool fails;
    };
    const Case cases[] = {
        {"two bits within two", -1, 0x03, false},
        {"three bits beyond two", -1, 0x07, true},
        {"the scheme allows one", 1, 0x03, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigConfig cfg = with(ScriptedScheme::kId, {{"Error bits allowed in one page", 2}, {"sim.fail_policy", 1}});
        cfg.script.page_budget = c.scheme_budget;
        Programmed p(cfg, {{kBlock, kPage, 100, c.flip}});
        EXPECT_EQ(p.verify(), c.fails ? 11u : 0u);
        if (!c.fails) {
            EXPECT_TRUE(p.rig.host().failures().empty());
            continue;
        }
        const int bits = c.flip == 0x07 ? 3 : 2;
        EXPECT_EQ(p.rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_VERIFY, 0x2, kPageAddress,
                                                                     p.byte(kGeo.page_bytes - 1)}}));
        EXPECT_EQ(p.rig.count_events(
                      strprintf("Verify blk 3 page 4 - fail Skt3 (%d bit-errors) - PageErrorBitsAllowed 2\n", bits)),
                  1);
        EXPECT_EQ(p.rig.count_events(
                      strprintf("Dut#3 found ErrorBits#%d till byte#100 (in one page), block=#3, page=#4\n", bits)),
                  1);
    }
}

TEST(VuvArazVerify, PerSocketCompareChargesEachPageOnce)
{
    RigConfig cfg = with(ScriptedScheme::kId, {{"Error bits allowed in one page", 4}});
    cfg.script.per_socket = true;
    // One bit at byte 10, two at byte 20: three bit errors in one page, within its budget.
    Programmed p(cfg, {{kBlock, kPage, 10, 0x01}, {kBlock, kPage, 20, 0x30}});
    p.rig.alg().m_pdwErrorBitsAllowLeftInBlock[1] = 10;
    p.rig.alg().m_pErrorBitsAllowLeftPerChip[1] = 10;
    EXPECT_EQ(p.verify(), 0u);
    EXPECT_TRUE(p.rig.host().failures().empty());
    EXPECT_EQ(p.rig.alg().m_pdwErrorBitsAllowLeftInBlock[1], 7u);
    EXPECT_EQ(p.rig.alg().m_pErrorBitsAllowLeftPerChip[1], 7);
    EXPECT_EQ(p.rig.alg().m_BitErrCnt[2][1], 1u); // one page with three bit errors
    EXPECT_EQ(p.rig.alg().m_BitErrCnt[0][1], 0u);
}

TEST(VuvArazVerify, PerSocketBudgetsOfPageBlockAndDevice)
{
    struct Case {
        const char* name;
        u32 block_left;
        s32 chip_left;
        std::vector<const char*> events; // in this order
        u32 word;                        // failing word in the report
        u32 block_after;
        s32 chip_after;
    };
    const Case cases[] = {
        {"page budget",
         0xFFFFFFFF,
         0x0FFFFFFF,
         {"Verify blk 3 page 4 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2\n",
          "Dut#3 found ErrorBits#3 till byte#20 (in one page), block=#3, page =#4\n"},
         20,
         0xFFFFFFFC,
         0x0FFFFFFC},
        {"block budget",
         2,
         0x0FFFFFFF,
         {"Verify blk 3 page 4 - fail Skt3 (3 bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #2\n",
          "Verify blk 3 page 4 - fail Skt3 (3 bit-errors, only 2 bit-errors left allowed in this block)\n"},
         20,
         0,
         0x0FFFFFFC},
        {"device budget",
         0xFFFFFFFF,
         2,
         {"Verify blk 3 page 4 - fail Skt3 (3 bit-errors) - m_pErrorBitsAllowLeftPerChip left #2\n"},
         20,
         0xFFFFFFFC,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 page_budget = std::string(c.name) == "page budget" ? 2 : 4;
        RigConfig cfg = with(ScriptedScheme::kId, {{"Error bits allowed in one page", page_budget}});
        cfg.script.per_socket = true;
        Programmed p(cfg, {{kBlock, kPage, 10, 0x01}, {kBlock, kPage, 20, 0x30}});
        p.rig.alg().m_pdwErrorBitsAllowLeftInBlock[1] = c.block_left;
        p.rig.alg().m_pErrorBitsAllowLeftPerChip[1] = c.chip_left;
        EXPECT_EQ(p.verify(), 0u);
        EXPECT_EQ(p.rig.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::OP_VERIFY, 0x2, kPageAddress + c.word, 0}}));
        const auto& events = p.rig.host().events();
        auto at = events.begin();
        for (const char* text : c.events) {
            at = std::find(at, events.end(), std::string(text));
            EXPECT_NE(at, events.end()) << text;
        }
        EXPECT_EQ(p.rig.alg().m_pdwErrorBitsAllowLeftInBlock[1], c.block_after);
        EXPECT_EQ(p.rig.alg().m_pErrorBitsAllowLeftPerChip[1], c.chip_after);
    }
}

TEST(VuvArazVerify, BudgetsTheSoftwarePathCannotKeepAreRefused)
{
    {
        Programmed p(with(0, {{"Error bits allowed per chip", 100}}), {});
        const sim::HostError e = host_error([&] { p.verify(); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), 4852);
        EXPECT_EQ(e.message(), "Error bits allowed per chip not supported on QMI");
    }
    {
        RigConfig cfg = with(ScriptedScheme::kId);
        cfg.script.block_budget = 100;
        Programmed p(cfg, {});
        const sim::HostError e = host_error([&] { p.verify(); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), 8453);
        EXPECT_EQ(e.message(), "TotallyErrorBitsAllowedInBlock not supported on QMI");
    }
}

// A job that verifies (program with verify, or verify alone) on the software path is refused at
// Initialize with the same errors, before any device is touched, after a line naming the setting
// or the block and its budget; one that only programs is not. A block the program list leaves
// out is not verified, and its budget refuses nothing.
TEST(VuvArazVerify, AJobThatVerifiesIsRefusedAtInitializeForBudgetsTheSoftwarePathCannotKeep)
{
    struct Case {
        const char* name;
        u32 chip;  // "Error bits allowed per chip" (0: not given)
        int block; // the scheme's budget of every block (-1: none)
        u32 line;
        const char* named;
    };
    const Case cases[] = {
        {"chip", 100, -1, 4852,
         "\"Error bits allowed per chip\" = 100 needs the FPGA's verify: the software verify (no FPGA state machine) "
         "counts no bit errors per chip\n"},
        {"block", 0, 7, 8453,
         "The scheme gives block 0 a budget of 7 bit errors, which needs the FPGA's verify: the software verify (no "
         "FPGA state machine) counts no bit errors per block\n"},
    };
    for (const Case& c : cases) {
        for (int op : {3, 10, 13}) {
            SCOPED_TRACE(std::string(c.name) + ", operation " + std::to_string(op));
            RigConfig cfg = with(ScriptedScheme::kId, {{"sim.operation", static_cast<u32>(op)}});
            if (c.chip != 0)
                cfg.settings.set_number("Error bits allowed per chip", c.chip);
            cfg.script.block_budget = c.block;
            cfg.shape = kSmall;
            Rig rig(cfg);
            rig.host().set_image(make_image(kGeo, 16, 21));
            if (op == 3) {
                rig.init();
                EXPECT_EQ(rig.count_events("needs the FPGA's verify"), 0);
                continue;
            }
            const sim::HostError e = host_error([&] { rig.init(); });
            EXPECT_EQ(e.code(), 552u);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(rig.count_events(c.named), 1) << rig.host().event_log();
            for (int s = 0; s < 4; ++s)
                EXPECT_TRUE(rig.nand(s).trace().empty());
        }
    }
    // Block 0 out of the program list: the block budget reaches the verify from block 1 on.
    RigConfig cfg = with(ScriptedScheme::kId, {{"sim.operation", 10u}});
    cfg.script.block_budget = 7;
    cfg.shape = kSmall;
    Rig rig(cfg);
    rig.host().set_image(make_image(kGeo, 16, 21));
    rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 0, false);
    host_error([&] { rig.init(); });
    EXPECT_EQ(rig.count_events("The scheme gives block 1 a budget of 7 bit errors"), 1) << rig.host().event_log();
}
