// A whole job of the KT4471 mixed scheme (id 287) on four simulated devices of 2048 + 64-byte
// pages with different bad blocks: Initialize, PowerUp, Erase, Program, Verify, a read of each
// socket and PowerDown. What each device must hold is worked out here from the image, the bad
// blocks and the partition table: the bootloader blocks with their headers, the information
// page of each socket, the RAW window and the RSC and ARM DSP areas laid past bad blocks.
#include <gtest/gtest.h>

#include "schemes/boot_area/kt4471_bench.h"
#include "schemes/skip/whole_job.h"
#include "tools/job/Job.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u8 kFill = 0xA5;
const sim::TestDeviceShape kShape{128, 8, 2048, 64, 8, 8};
constexpr u32 kReserve = 8;
constexpr u32 kImageBlocks = 120; // the device less the reserved tail
constexpr u32 kBlockBytes = 8 * 2048;

// Bootloader copies in blocks 1-3, the RAW at 6, an RSC partition of 2 blocks at 10 (area
// 10-34), an ARM DSP partition at 40 (area 40-119) with its companion of 5 blocks at 42.
const std::vector<kt4471test::Part> kTable = {
    {0x20000000, 1, 0, 3 * 2048},        {0x21000000, 2, 0, 2048},  {0x22000000, 3, 0, 5000},
    {0x30000000, 6, 0, 0},               {0x40000012, 10, 0, 2 * kBlockBytes}, {0x70000000, 36, 1, 4096},
    {0xA0000000, 40, 0, 10 * 2048},      {0xB0000000, 42, 0, 5 * kBlockBytes},
};
// Blocks the host leaves out of the program list: the image has nothing there, and the RAW
// window and the RSC area may slide into them.
const std::set<u32> kUnused = {9, 35, 36, 37, 38, 39};

// Where socket `bad`'s logical block k lies.
u32 Place(const std::set<u32>& bad, u32 k)
{
    if (k >= 6 && k <= 8) {
        u32 start = 6;
        while (bad.count(start) || bad.count(start + 1) || bad.count(start + 2))
            ++start;
        return start + (k - 6);
    }
    if (k >= 10 && k <= 34)
        return nth_good(10, k - 10, bad);
    if (k >= 40 && k <= 119)
        return nth_good(40, k - 40, bad);
    if (k >= 1 && k <= 3 && bad.count(k))
        return 0xFFFFFFFF;
    return k;
}

Page InfoPage(const std::set<u32>& bad)
{
    Page p(2048 + 64, 0xFF);
    const u32 raw = Place(bad, 6);
    for (const auto& [at, v] : std::vector<std::pair<u32, u32>>{
             {0, Place(bad, 40)}, {4, 10}, {8, 10 * 2048}, {12, 0xDEADBEEF}, {100, Place(bad, 42)}, {104, 0},
             {108, 40}, {112, 5 * kBlockBytes}, {116, 1}, {120, 1}, {400, raw}, {404, raw + 2}, {408, 120},
             {412, 127}, {416, 1}, {420, 0x12}, {424, 36}, {428, 1}, {432, 4096}, {436, Place(bad, 10)}, {440, 0},
             {444, 16}, {448, 2 * kBlockBytes}})
        kt4471test::PutLe(p, at, v);
    const u8 marker[] = {0x34, 0x12, 0x55, 0xAA};
    std::copy(std::begin(marker), std::end(marker), p.begin() + 2044);
    return p;
}

// What page p of logical block k carries in socket `bad`, if anything.
std::optional<Page> Data(const std::vector<u8>& image, const Geometry& g, const std::set<u32>& bad, u32 k, u32 p)
{
    const bool area = (k >= 10 && k <= 35) || (k >= 40 && k <= 120);
    if (!area && k == 0)
        return p == g.pages - 1 ? std::optional<Page>(InfoPage(bad)) : std::nullopt;
    if (!area && k >= 1 && k <= 3) {
        if (bad.count(k))
            return std::nullopt;
        const std::array<std::pair<u32, u32>, 3> parts = {{{3, 1}, {1, 2}, {3, 3}}};
        return p == 0 ? kt4471test::HeaderPage(0, parts[k - 1].first, parts[k - 1].second)
                      : vuvtest::image_page(image, g, k, p - 1);
    }
    if (!area && k == 6)
        return p == 0 ? std::optional<Page>(InfoPage(bad)) : std::nullopt;
    return vuvtest::image_page(image, g, k, p);
}
} // namespace

TEST(Kt4471WholeJob, FourSocketsOnLargePages)
{
    // Socket 1: bootloader block 2 bad, the RAW window slid to 7-9. Socket 2: one bad block in
    // the RSC area and one in the ARM DSP area, which then reaches into the reserved tail.
    // Socket 3: bootloader block 3 bad, a bad block in the ARM DSP area and one in the tail.
    const BadSets bad = {{{}, {2, 6}, {15, 50}, {3, 44, 121}}};
    sim::Settings settings = kt4471test::TableSettings(kTable, kReserve);
    settings.set_number("StartBootAddr", kt4471test::kStartBootAddr);
    const Geometry g(kShape);
    Rig rig(job_config(287, kShape, bad, settings));
    for (u32 b : kUnused)
        rig.host().SectorSelectSet(1, b, false);
    std::vector<u8> image = vuvtest::make_image(g, kImageBlocks, 287);

    const Results r = run_job(rig, g, image, kImageBlocks, true, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        for (u32 k = 0; k < kImageBlocks; ++k) {
            if (kUnused.count(k))
                continue;
            for (u32 p = 0; p < g.pages; ++p)
                if (const auto data = Data(image, g, bad[s], k, p))
                    d.program(Place(bad[s], k), p, data->data());
        }
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        // Reads take every block one to one from its place, the program list aside; a bad
        // bootloader block has no place and is not read.
        const auto at = [&](u32 k) -> std::optional<u32> {
            const u32 place = Place(bad[s], k);
            return place == 0xFFFFFFFF ? std::nullopt : std::optional<u32>(place);
        };
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, kImageBlocks, at, kFill)) << "read-back " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}

// The build's device has 128 spare bytes: the runner's job fails at Initialize.
TEST(Kt4471WholeJob, RunnerRefusesTheBuildsDevice)
{
    nandjob::JobInput input;
    input.settings = kt4471test::TableSettings(kTable, 16);
    input.settings.set_number("Bad block handling type", 287);
    input.operations = {nandjob::Operation::Erase};
    nandjob::Job job(input);
    const nandjob::JobOutcome out = job.run();
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(out.error->code, std::optional<u32>(553));
    EXPECT_EQ(out.error->file, kt4471test::kFile);
    EXPECT_EQ(out.error->message, "Only Large page devices supportted by this BBM now");
    EXPECT_EQ(out.exit_status(), 2);
}
