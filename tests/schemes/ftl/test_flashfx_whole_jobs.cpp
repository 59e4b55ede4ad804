// Whole jobs of the FlashFX schemes through the job runner on four simulated devices of this
// build's geometry (2048 blocks of 64 pages of 2048 + 128 bytes) with different bad blocks per
// socket: erase, program and verify. Every page of every device is compared with a model worked
// out here from the image, the bad blocks and the layout of the reserve area.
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
constexpr u32 kReserve = 48, kReserveStart = kBlocks - kReserve; // (2048 x 24) >> 10
constexpr u32 kMapLogical = kReserveStart; // logical block of map copy 0
constexpr u32 kEntries = (kMain - 32) / 4;
using Page = std::vector<u8>;
using BadBlocks = std::array<std::set<u32>, 4>;

// Image blocks with data; every other image block is 0xFF. Blocks 2000 and 2001 stand for the
// map blocks, whose pages the scheme's map takes. Nothing past them is programmed: an image with
// data there is refused.
const std::set<u32> kDataBlocks = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 1998, 1999, 2000, 2001};

Page ImagePage(u32 block, u32 page) { return PatternPage(block, page, {7, 13, 29, 0x5A}); }

// The image of `blocks` blocks: the data blocks below it, 0xFF elsewhere.
std::vector<u8> Image(u32 blocks = kBlocks)
{
    std::vector<u8> image = JobImage(kDataBlocks, ImagePage);
    image.resize(std::size_t{blocks} * kPages * kPage);
    return image;
}

using Reserve = JobReserve;

Reserve ReserveOf(const std::set<u32>& bad)
{
    return JobReserveOf(bad, 0, kBlocks, kReserveStart);
}

// Map page copy `copy` of this device: the header of its geometry, the entries, 0xFF spare.
Page MapPage(const Reserve& r, u32 copy)
{
    Page p = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x00,
              0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};
    p[14] = p[15] = copy == 0 ? 0x00 : 0xFF;
    p.resize(kPage, 0xFF);
    for (u32 i = 0; i < kEntries; ++i)
        store_le32(&p[32 + 4 * i], r.entries[i]);
    return p;
}

// The FlashFX Pro 4.1 defaults: status byte at spare 7, the code of main bytes 0 to 511 at spare
// 8 to 10 and 12 to 14.
Page WithHeaderCode(Page p)
{
    const std::array<u8, 3> code = SectorCode(p.data());
    p[kMain + 7] = 0x0F;
    std::copy(code.begin(), code.end(), p.begin() + kMain + 8);
    std::copy(code.begin(), code.end(), p.begin() + kMain + 12);
    return p;
}

// Every page a socket's device should hold that is not erased, by (block, page).
using Pages = std::map<std::pair<u32, u32>, Page>;

Pages Expected(const std::set<u32>& bad, const std::vector<u32>& mark_pages, bool header_code, u32 image_blocks)
{
    Pages pages;
    AddMarkedPages(pages, bad, mark_pages);
    const Reserve r = ReserveOf(bad);
    for (u32 k : kDataBlocks) {
        if (k >= kMapLogical || k >= image_blocks)
            continue;
        const u32 device_block = r.replacement.count(k) ? r.replacement.at(k) : k;
        for (u32 p = 0; p < kPages; ++p)
            pages[{device_block, p}] = ImagePage(k, p);
    }
    for (u32 copy = 0; copy < 2; ++copy) {
        const Page map = MapPage(r, copy);
        pages[{r.map_lower + copy, 0}] = header_code ? WithHeaderCode(map) : map;
    }
    return pages;
}

// Where a socket's device differs from the model; "" when it does not.
std::string Differences(const sim::SimNand& nand, const Pages& expected)
{
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / kPages, page = row % kPages;
        const auto it = expected.find({block, page});
        if (it == expected.end())
            return "block " + std::to_string(block) + " page " + std::to_string(page) + " is programmed";
        if (bytes != it->second)
            return "block " + std::to_string(block) + " page " + std::to_string(page) + " differs";
    }
    for (const auto& [at, bytes] : expected)
        if (!nand.programmed().count(at.first * kPages + at.second))
            return "block " + std::to_string(at.first) + " page " + std::to_string(at.second) + " is erased";
    return "";
}

void RunJob(u32 scheme, nandjob::FpgaModel fpga, const BadBlocks& bad, bool header_code, u32 image_blocks = kBlocks)
{
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", scheme);
    nandjob::select_fpga(input.settings, fpga);
    input.image = Image(image_blocks);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(bad[s], marks, header_code, image_blocks)), "")
            << "socket index " << s;
}

// Index 0: a bad top block moves the map copies down; index 1: a bad block in the reserve area
// and the last user block replaced; index 3: the good top block above a bad one takes the first
// replacement, the map copies sit below the bad one.
const BadBlocks kBad = {{{5, 2047}, {12, 1999, 2040}, {}, {3, 4, 2046}}};
} // namespace

// The reserve layouts the model gives these sockets, as the scheme's own description has them.
TEST(FlashfxWholeJobs, ModelLayouts)
{
    EXPECT_EQ(ReserveOf(kBad[0]).map_lower, 2045u);
    EXPECT_EQ(ReserveOf(kBad[0]).replacement, (std::map<u32, u32>{{5, 2044}}));
    EXPECT_EQ(ReserveOf(kBad[1]).replacement, (std::map<u32, u32>{{12, 2045}, {1999, 2044}}));
    EXPECT_EQ(ReserveOf(kBad[3]).map_lower, 2044u);
    EXPECT_EQ(ReserveOf(kBad[3]).replacement, (std::map<u32, u32>{{3, 2047}, {4, 2043}}));
}

// On the FPGA's page state machine, which keeps a job of 2002 blocks short.
TEST(FlashfxWholeJobs, Scheme76)
{
    RunJob(76, nandjob::FpgaModel::StateMachine, kBad, false);
}

TEST(FlashfxWholeJobs, Scheme210)
{
    RunJob(210, nandjob::FpgaModel::StateMachine, kBad, true);
}

// An image of 4 blocks: the scheme's map pages describe the device's reserve, not the image, so
// both map blocks get the same pages as with the whole device's image; the image's blocks go
// where they go there, and nothing else is written.
TEST(FlashfxWholeJobs, Scheme76And210WithAFourBlockImage)
{
    RunJob(76, nandjob::FpgaModel::Software, kBad, false, 4);
    RunJob(210, nandjob::FpgaModel::Software, kBad, true, 4);
}
