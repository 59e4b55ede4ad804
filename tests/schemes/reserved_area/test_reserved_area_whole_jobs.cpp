// Whole jobs of the relocation-table schemes on four simulated devices of 2048 + 64-byte pages
// with different bad blocks: Initialize, PowerUp, Erase, Program, Verify, a read of each socket
// and PowerDown. What each device must hold is worked out here from the image, the bad blocks
// and the schemes' layout: replacements counted out block by block, the table page written
// byte by byte. And the job runner on the build's device, which these schemes refuse.
#include <gtest/gtest.h>

#include "ecc/BootRomEcc.h"
#include "ecc/monahans_ecc.h"
#include "schemes/reserved_area/relocation_job_model.h"
#include "schemes/skip/whole_job.h"
#include "tools/job/Job.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u8 kFill = 0xA5;
const sim::TestDeviceShape kShape{32, 32, 2048, 64, 8, 4};
constexpr u32 kReserve = 4;
constexpr u32 kImageBlocks = 28; // the device less the reserve

struct JobModel {
    Rig& rig;
    Geometry g;
    BadSets bad;
    std::vector<u8> image;
    std::array<std::map<u32, u32>, 4> repl;

    // Each socket's device after the job, with `table_page` making logical block 0's last page.
    std::array<ExpectedDevice, 4> devices(const std::function<Page(std::size_t s)>& table_page)
    {
        std::array<ExpectedDevice, 4> d = {erased_device(rig, g, bad[0]), erased_device(rig, g, bad[1]),
                                           erased_device(rig, g, bad[2]), erased_device(rig, g, bad[3])};
        for (std::size_t s = 0; s < 4; ++s) {
            for (u32 k = 0; k < kImageBlocks; ++k)
                for (u32 p = 0; p < g.pages; ++p) {
                    const bool table = k == 0 && p == g.pages - 1;
                    const Page data = table ? table_page(s) : vuvtest::image_page(image, g, k, p);
                    d[s].program(place(s, k), p, data.data());
                }
        }
        return d;
    }
    u32 place(std::size_t s, u32 k) const { return repl[s].count(k) ? repl[s].at(k) : k; }

    void expect(const Results& r, const std::array<ExpectedDevice, 4>& d)
    {
        EXPECT_EQ(r.erase, 0u);
        EXPECT_EQ(r.program, 0u);
        EXPECT_EQ(r.verify, 0u);
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(d[s].differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
            ASSERT_TRUE(r.read[s].has_value());
            EXPECT_EQ(r.read_result[s], 0u);
            const auto at = [this, s](u32 k) -> std::optional<u32> { return place(s, k); };
            EXPECT_TRUE(*r.read[s] == expected_read(d[s], g, kImageBlocks, at, kFill)) << "read-back " << s;
        }
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(rig.alg().PowerDown(), 0u);
    }
};

// Runs a job of scheme `id` and checks every device and read-back against the model: the
// replacements counted out top-down or bottom-up, and `spare` completing each table page.
void RunAndCheck(u32 id, const sim::Settings& settings, const BadSets& bad, bool top_down,
                 const std::function<void(Page&)>& spare, const std::function<void(const JobModel&)>& check)
{
    const Geometry g(kShape);
    Rig rig(job_config(id, kShape, bad, settings));
    JobModel m{rig, g, bad, vuvtest::make_image(g, kImageBlocks, id), {}};
    for (std::size_t s = 0; s < 4; ++s)
        m.repl[s] = Replacements(bad[s], top_down, g.blocks, kReserve);
    check(m);

    const Results r = run_job(rig, g, m.image, kImageBlocks, true, kFill);
    const auto table = [&](std::size_t s) {
        Page p = TablePageModel(m.repl[s], vuvtest::image_page(m.image, g, 0, g.pages - 1), kReserve,
                                g.blocks - kReserve);
        spare(p);
        return p;
    };
    m.expect(r, m.devices(table));
}
} // namespace

// Id 108 with "Spare area" 1: the table page carries the 6-byte code of each sector.
TEST(ReservedAreaWholeJobs, MonahansWithSpareAreaCode)
{
    sim::Settings settings;
    settings.set_number("MON: Number of Reserved blocks", kReserve);
    settings.set_number("Spare area", 1);
    const auto codes = [](Page& p) {
        for (u32 k = 0; k < 4; ++k)
            ECC_Monahans_6BYTE(p.data() + 512 * k, p.data() + 2048 + 40 + 6 * k, 1);
    };
    RunAndCheck(108, settings, {{{3, 30}, {}, {10, 27, 31}, {1, 2, 28, 29}}}, true, codes, [](const JobModel& m) {
        EXPECT_EQ(m.repl[2].at(10), 30u);
        // Blocks of the reserve take ranks too: below the reserve, but never asked for.
        EXPECT_EQ(m.repl[3].at(28), 27u);
        EXPECT_EQ(m.repl[3].at(29), 26u);
    });
}

// Id 225 bottom-up: replacements from the reserve's start upwards; the table page carries the
// boot ROM's parity, reversed.
TEST(ReservedAreaWholeJobs, BootRomBottomUp)
{
    sim::Settings settings;
    settings.set_number("RBA area: Number of blocks", kReserve);
    settings.set_number("Reserved block direction", 0);
    const auto parity = [](Page& p) {
        u8 bytes[30];
        CalBootRomEcc(p.data(), bytes);
        for (u32 k = 0; k < 30; ++k)
            p[2048 + 32 + k] = bytes[29 - k];
    };
    RunAndCheck(225, settings, {{{5, 28}, {31}, {}, {7, 9, 29}}}, false, parity, [](const JobModel& m) {
        EXPECT_EQ(m.repl[0].at(5), 29u);
        EXPECT_EQ(m.repl[3].at(9), 30u);
    });
}

// On the build's device (128 spare bytes) the runner's job fails at Initialize with the
// scheme's spare-area error.
TEST(ReservedAreaWholeJobs, RunnerRefusesTheBuildsDevice)
{
    const std::pair<u32, const char*> units[] = {
        {108, "..\\BBMgr_Monahans"},
        {230, "..\\BBMgr_Monahans_InternalECC"},
        {233, "..\\BBMgr_Monahans_InternalECC_V2"},
        {248, "..\\BBMgr_Monahans_with_BCH_ECC"},
        {201, "..\\BBMgr_Monahans_AtmelECC"},
        {286, "..\\BBMgr_Reserve_BBT"},
        {225, "..\\BBMgr_BootRom"},
    };
    for (const auto& [id, file] : units) {
        nandjob::JobInput spec;
        spec.settings.set_number("Bad block handling type", id);
        spec.settings.set_number("MON: Number of Reserved blocks", 16);
        spec.settings.set_number("RBA area: Number of blocks", 40);
        spec.operations = {nandjob::Operation::Erase};
        nandjob::Job job(spec);
        const nandjob::JobOutcome out = job.run();
        ASSERT_TRUE(out.error.has_value()) << id;
        EXPECT_EQ(out.error->code, std::optional<u32>(553)) << id;
        EXPECT_EQ(out.error->file, file);
        EXPECT_EQ(out.error->message, "Only Large page devices supportted by this BBM now") << id;
        EXPECT_EQ(out.exit_status(), 2);
    }
}
