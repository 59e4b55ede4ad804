// Re-programming with the iMX DBBT schemes as production does it: a first job on blank devices,
// then second jobs on the devices it left with "bad block detection" 1 and 2, each socket's bad
// blocks read back from its DBBT wherever the layout's DBBT area puts it (bad blocks inside the
// area that hide some copies, another area than blocks 4 to 10, a DBBT page whose version bytes
// are the image template's). Every job passes every socket, keeps each factory mark and places
// the image as the first did; a factory-bad block that a device's DBBT does not list counts by
// its mark.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "tests/schemes/imx_boot/imx_jobs.h"
#include "tools/job/Job.h"

using namespace testsupport;
using slottest::Slot;

namespace {

using Bad = std::array<std::set<u32>, 4>;

struct Reprogramming {
    u32 id;
    std::vector<Slot> slots;
    u32 image_blocks;
    Bad bad;
    std::vector<std::pair<const char*, u32>> settings = {};
    // The DBBT template's block (page 0) and the bytes its "DBBT" and the bytes behind it start
    // at; 0 bytes: no template.
    u32 template_block = 0;
    std::vector<u8> template_head = {};
    u32 template_at = 0;
};

nandjob::JobInput input_of(const Reprogramming& r)
{
    nandjob::JobInput in = imxjobs::layout_job(r.id, r.slots, r.image_blocks, imxjobs::blocks(0, r.image_blocks), r.bad);
    in.settings.set_number("bad block detection", 2);
    slottest::set_attributes(in.settings, {1, 2, 3, 4}, 16);
    for (const auto& [key, value] : r.settings)
        in.settings.set_number(key, value);
    std::vector<u8>& image = *in.image;
    if (!r.template_head.empty()) {
        const std::size_t page = std::size_t{r.template_block} * kJobPages * kJobPage;
        std::copy(r.template_head.begin(), r.template_head.end(), image.begin() + static_cast<long>(page + r.template_at));
        // The template's last chunk erased, in the BCH-8 and the BCH-16 layout alike: the
        // schemes that check their encoder on it find the parity of an erased chunk there.
        if (r.id == 333)
            std::fill(image.begin() + static_cast<long>(page + 1585), image.begin() + static_cast<long>(page + 2136),
                      u8{0xFF});
    }
    return in;
}

const std::vector<u8> kJ5Head = {'D', 'B', 'B', 'T', 0, 0, 0, 1};

void RunChainedJobs(const Reprogramming& r)
{
    ChainedJobs chain;
    chain.input = input_of(r);
    RunChained(chain);
}

using Dumps = std::array<std::map<u32, JobPage>, 4>;

// The devices the job of `input` leaves: each socket's programmed pages.
Dumps DevicesLeft(const nandjob::JobInput& input)
{
    nandjob::Job job(input);
    ExpectPassed(job.run());
    Dumps left;
    for (std::size_t s = 0; s < 4; ++s)
        left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    return left;
}

// `left` loaded into the sockets of `job`, which has not run yet.
void LoadDevices(nandjob::Job& job, const Dumps& left)
{
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            job.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
}

} // namespace

// 353 with its DBBT in blocks 8 to 15: socket 4 without block 9, socket 3 without block 10 (the
// only DBBT page and list page among blocks 4 to 10 that hold the first copy's pages).
TEST(ImxDbbtReprogramming, J5EbDbbtWithBadBlocksInItsArea)
{
    RunChainedJobs({.id = 353,
                    .slots = {{0, 19, 20}, {20, 29, 8}, {30, 45, 14}, {46, 63, 18}},
                    .image_blocks = 64,
                    .bad = {{{9}, {10}, {}, {}}},
                    .settings = {{"iMX DBBT Create?", 1}},
                    .template_block = 8,
                    .template_head = kJ5Head,
                    .template_at = 16});
}

// 353 with a DBBT template whose bytes behind "DBBT" are not 00 00 00 01: its DBBT page keeps
// them and is read back all the same.
TEST(ImxDbbtReprogramming, J5EbDbbtPageWithTheTemplatesVersionBytes)
{
    RunChainedJobs({.id = 353,
                    .slots = {{0, 19, 20}, {20, 29, 8}, {30, 45, 14}, {46, 63, 18}},
                    .image_blocks = 64,
                    .bad = {{{}, {12}, {}, {30}}},
                    .settings = {{"iMX DBBT Create?", 1}},
                    .template_block = 8,
                    .template_head = {'D', 'B', 'B', 'T', 0x12, 0x34, 0x56, 0x78},
                    .template_at = 16});
}

// 346 with its DBBT area at blocks 2 to 5 ("iMX FCB Copies" 2, "iMX FW Starting Block #" 6):
// socket 4 without block 4, socket 3 without block 5.
TEST(ImxDbbtReprogramming, Bch4DbbtAreaOfItsSettings)
{
    RunChainedJobs({.id = 346,
                    .slots = {{0, 7, 8}, {16, 19, 4}, {20, 39, 16}},
                    .image_blocks = 40,
                    .bad = {{{4}, {5}, {}, {27}}},
                    .settings = {{"iMX FCB Copies", 2}, {"iMX FW Starting Block #", 6}}});
}

// 333 with "iMX DBBT Create?": socket 4 without blocks 4 to 6, socket 3 without blocks 5 to 7.
TEST(ImxDbbtReprogramming, Bch16DbbtWithThreeBadBlocksInItsArea)
{
    RunChainedJobs({.id = 333,
                    .slots = {{0, 15, 12}, {16, 31, 16}, {32, 63, 30}},
                    .image_blocks = 64,
                    .bad = {{{4, 5, 6}, {5, 6, 7}, {}, {40}}},
                    .settings = {{"iMX DBBT Create?", 1}},
                    .template_block = 4,
                    .template_head = {'D', 'B', 'B', 'T'},
                    .template_at = 14});
}

// A factory-bad block that a device's DBBT does not list (marked after the DBBT was written)
// counts by its mark: the second job reads the DBBT (block 5) and the marks (block 25, in the
// skipping partition), leaves block 25 to its mark and lays the partition around it.
TEST(ImxDbbtReprogramming, FactoryMarkOutsideTheDbbtCounts)
{
    const Reprogramming first{.id = 338, .slots = {{0, 7, 8}, {16, 19, 4}, {20, 39, 16}}, .image_blocks = 40,
                              .bad = {{{5}, {}, {}, {}}}};
    nandjob::JobInput input = input_of(first);
    Dumps left = DevicesLeft(input);
    // Block 25 of socket 4's device as a bad block holds it: nothing but its marks.
    std::erase_if(left[0], [](const auto& row) { return row.first / kJobPages == 25; });
    const PageOwners owners = ImagePageOwners(*input.image);
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(detection);
        nandjob::JobInput again = input;
        again.settings.set_number("bad block detection", detection);
        again.sockets[0].bad_blocks = {5, 25};
        nandjob::Job job(std::move(again));
        LoadDevices(job, left);
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        ASSERT_TRUE(out.sockets[0].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[0].bad_blocks->listed, (std::vector<u32>{5, 25}));
        const sim::SimNand& nand = job.programmer().nand(0);
        EXPECT_EQ(MarksOnly(nand, {5, 25}), "");
        EXPECT_EQ(OneImageBlockPerDeviceBlock(owners, nand), "");
        // Image block 25 on the next good block.
        EXPECT_EQ(nand.page(26, 3), ImagePage(25, 3));
    }
}

// 338 with socket 3's whole DBBT area (blocks 4 to 7) factory-bad: the first job writes no DBBT
// on that device, and the second does not take it for a fresh device among programmed ones, as
// none of its DBBT blocks could hold a DBBT; its marks give its bad blocks.
TEST(ImxDbbtReprogramming, Bch4DbbtAreaAllBadInOneSocket)
{
    RunChainedJobs({.id = 338,
                    .slots = {{0, 7, 8}, {16, 19, 4}, {20, 39, 16}},
                    .image_blocks = 40,
                    .bad = {{{}, {4, 5, 6, 7}, {}, {}}}});
}

// A block marked bad since the first job, on a block that job left blank and that the layout
// lays on itself (338's partition 2, laid block for block; the J5 schemes' first partition from
// the firmware start on): the DBBT read back calls it good, the mark makes it bad, and the page
// producer gives that socket nothing there. The socket passes as a fresh device with that block
// bad does, the block listed and holding its marks alone, every other page that device's.
TEST(ImxDbbtReprogramming, MarkSinceOnABlankBlockLaidOnItself)
{
    struct Case {
        u32 id;
        std::vector<Slot> slots;
        u32 image_blocks;
        u32 marked;
    };
    for (const Case& c : {Case{338, {{0, 7, 8}, {16, 19, 4}, {20, 39, 16}}, 40, 17},
                          Case{353, {{0, 19, 20}, {20, 29, 8}, {30, 45, 14}, {46, 63, 18}}, 64, 18}})
        for (const nandjob::FpgaModel model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine}) {
            SCOPED_TRACE(testing::Message() << c.id << (model == nandjob::FpgaModel::Software ? " software" : " state machine"));
            Reprogramming r{.id = c.id, .slots = c.slots, .image_blocks = c.image_blocks, .bad = {}};
            if (c.id == 353) {
                r.settings = {{"iMX DBBT Create?", 1}};
                r.template_block = 8;
                r.template_head = kJ5Head;
                r.template_at = 16;
            }
            nandjob::JobInput input = input_of(r);
            nandjob::select_fpga(input.settings, model);
            input.settings.set_number("Check BB Marker In DataFile", 0);
            std::vector<u8>& image = *input.image;
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(std::size_t{c.marked} * kJobPages * kJobPage),
                        kJobPages * kJobPage, u8{0xFF});
            Dumps left = DevicesLeft(input);
            // The marked block as the factory marks a bad block: its marks alone.
            nandjob::JobInput again = input;
            again.sockets[0].bad_blocks = {c.marked};
            nandjob::Job job(std::move(again));
            LoadDevices(job, left);
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            ASSERT_TRUE(out.sockets[0].bad_blocks.has_value());
            EXPECT_EQ(out.sockets[0].bad_blocks->listed, (std::vector<u32>{c.marked}));
            const sim::SimNand& nand = job.programmer().nand(0);
            EXPECT_EQ(MarksOnly(nand, {c.marked}), "");

            nandjob::JobInput alone = input;
            alone.settings.set_number("bad block detection", 0);
            for (std::size_t s = 1; s < 4; ++s)
                alone.sockets[s].populated = false;
            alone.settings.set_number("sim.populated", nandjob::populated_mask(alone.sockets));
            alone.sockets[0].bad_blocks = {c.marked};
            nandjob::Job fresh(std::move(alone));
            ExpectPassed(fresh.run());
            EXPECT_TRUE(nand.programmed() == fresh.programmer().nand(0).programmed());
        }
}
