// A whole job of the QMP v2.1 and FlashFX Pro 4 composite (id 279) through the job runner on four
// simulated devices of this build's geometry: partitions 0 to 3, the FlashFX area from block 1024
// on, bad blocks in the FlashFX area that differ per socket. Every programmed page of every
// device is compared with a model worked out here: the partitions' blocks in place, the FlashFX
// user blocks in place or on their replacements from the top of the area's reserve, the map
// copies in the top two free reserve blocks with the 8-byte stamp and the header codes in their
// spare area, and the image pages after page 0 of the map blocks.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/DeviceDefinition.h"
#include "schemes/ftl/flashfx_bench.h"
#include "schemes/ftl/flashfx_job_model.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

using namespace flashfxtest;
using flashfx::BMP_ENTRY_BAD;
using flashfx::BMP_ENTRY_FREE;
using flashfx::BMP_ENTRY_MAP;

namespace {
constexpr u32 kBlocks = 2048, kPages = 64, kMain = 2048, kSpare = 128, kPage = kMain + kSpare;
constexpr u32 kStart = 1024;                               // S: the FlashFX area's first block
constexpr u32 kArea = kBlocks - kStart;                    // its blocks
constexpr u32 kReserve = 24, kReserveStart = kArea - 24;   // (1024 x 24) >> 10, in its numbering
constexpr u32 kMapLogical = kStart + kReserveStart;        // 2024: the composite's map copy 0
using Page = std::vector<u8>;
using BadSets = std::array<std::set<u32>, 4>;

// Image blocks with data. 1023 ends partition 2; 2024 and 2025 are the map blocks (their pages
// after page 0 are image pages). Nothing past the map blocks is programmed: an image with data
// there is refused.
const std::set<u32> kDataBlocks = {0, 1, 100, 1023, 1024, 1025, 1030, 1500, 2023, 2024, 2025};

Page ImagePage(u32 block, u32 page) { return PatternPage(block, page, {5, 11, 31, 0x3C}); }

std::vector<u8> Image()
{
    return JobImage(kDataBlocks, ImagePage);
}

using Reserve = JobReserve;

Reserve ReserveOf(const std::set<u32>& bad)
{
    return JobReserveOf(bad, kStart, kArea, kReserveStart);
}

using Pages = std::map<std::pair<u32, u32>, Page>;

// Every programmed page but page 0 of the map copies, by (device block, page).
Pages Expected(const std::set<u32>& bad, const std::vector<u32>& mark_pages, const Reserve& r)
{
    Pages pages;
    AddMarkedPages(pages, bad, mark_pages);
    for (u32 k : kDataBlocks) {
        if (k >= kMapLogical + 2)
            continue;
        const bool map = k >= kMapLogical;
        const u32 device_block = map ? r.map_lower + (k - kMapLogical)
                                     : (r.replacement.count(k) ? r.replacement.at(k) : k);
        for (u32 p = map ? 1 : 0; p < kPages; ++p)
            pages[{device_block, p}] = ImagePage(k, p);
    }
    return pages;
}

std::string Differences(const sim::SimNand& nand, const Pages& expected, const Reserve& r)
{
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / kPages, page = row % kPages;
        const std::string where = "block " + std::to_string(block) + " page " + std::to_string(page);
        if (page == 0 && block - r.map_lower < 2) {
            if (const std::string d = MapPageDifference(bytes, kSpare, r); !d.empty())
                return where + ": " + d;
            continue;
        }
        const auto it = expected.find({block, page});
        if (it == expected.end())
            return where + " is programmed";
        if (bytes != it->second)
            return where + " differs";
    }
    for (const auto& [at, bytes] : expected)
        if (!nand.programmed().count(at.first * kPages + at.second))
            return "block " + std::to_string(at.first) + " page " + std::to_string(at.second) + " is erased";
    for (u32 copy = 0; copy < 2; ++copy)
        if (!nand.programmed().count((r.map_lower + copy) * kPages))
            return "map copy " + std::to_string(copy) + " is erased";
    return "";
}

// Socket index 0: a replaced user block and a bad top block; 1: a bad block in the reserve and
// the last user block replaced; 3: two neighbours replaced.
const BadSets kBad = {{{1030, 2047}, {2023, 2030}, {}, {1500, 1501}}};
} // namespace

TEST(QmpFx4WholeJob, ModelLayouts)
{
    EXPECT_EQ(ReserveOf(kBad[0]).map_lower, 2045u);
    EXPECT_EQ(ReserveOf(kBad[0]).replacement, (std::map<u32, u32>{{1030, 2044}}));
    EXPECT_EQ(ReserveOf(kBad[1]).replacement, (std::map<u32, u32>{{2023, 2045}}));
    EXPECT_EQ(ReserveOf(kBad[2]).map_lower, 2046u);
}

TEST(QmpFx4WholeJob, EraseProgramVerify)
{
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", 279);
    input.settings.set_number("QMP Max Partitions", 4);
    input.settings.set_number("QMP Data Offset", 0);
    const u32 parts[4][3] = {{0, 255, 256}, {256, 511, 256}, {512, 1023, 512}, {1024, 2047, 1024}};
    for (u32 i = 0; i < 4; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i);
        input.settings.set_number(n + " Start", parts[i][0]);
        input.settings.set_number(n + " End", parts[i][1]);
        input.settings.set_number(n + " Length", parts[i][2]);
    }
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    input.image = Image();
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(kBad[s].begin(), kBad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s) {
        const Reserve r = ReserveOf(kBad[s]);
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s], marks, r), r), "")
            << "socket index " << s;
    }
}
