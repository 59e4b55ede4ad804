// The image's bytes at the bad-block mark, looked at before the first erase: a job that programs
// an image whose page would write a mark where the device keeps its own (the mark position the
// scheme or the settings give) is refused at Initialize, with nothing erased, by a line that
// names the image block, page and byte; one that does not program it, or whose layout writes
// its own page there, or whose settings let the data file's marks through, runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DeviceDefinition.h"
#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/partition/slot_jobs.h"
#include "tools/job/SampleImage.h"

using namespace testsupport;

namespace {
// Spare byte `spare` of page `page` of image block `block`.
struct Byte {
    u32 block, page, spare;
};

std::size_t At(const Byte& b) { return (std::size_t{b.block} * kJobPages + b.page) * kJobPage + kJobMain + b.spare; }

// Scheme `id` on an image of `blocks` blocks of data whose spare byte `at.spare` is erased on
// every page but `at`'s, which holds 0x00; erase and program, and verify where asked.
nandjob::JobInput Marked(u32 id, u32 blocks, const Byte& at, bool verify)
{
    std::vector<u32> data(blocks);
    for (u32 b = 0; b < blocks; ++b)
        data[b] = b;
    nandjob::JobInput input = JobOf(id, blocks, data, {});
    for (std::size_t page = 0; page < std::size_t{blocks} * kJobPages; ++page)
        (*input.image)[page * kJobPage + kJobMain + at.spare] = 0xFF;
    (*input.image)[At(at)] = 0x00;
    if (!verify)
        input.operations.pop_back();
    return input;
}

std::string Refusal(const Byte& at, const char* value)
{
    return "Datafile has invalid bad block mark: image block " + std::to_string(at.block) + " page " +
           std::to_string(at.page) + " spare byte " + std::to_string(at.spare) + " holds " + value +
           " where the device keeps its bad block mark; \"Check BB Marker In DataFile\" = 0 lets it through\n";
}

void TwoPartitions(sim::Settings& s) { slottest::set_slots(s, {{0, 9, 6}, {12, 21, 6}}); }
void OnePartition(sim::Settings& s) { slottest::set_slots(s, {{0, 15, 16}}); }
} // namespace

TEST(ImageMarkRefusals, ImageByteOnTheMarkRefusedBeforeAnythingIsErased)
{
    struct Case {
        u32 id;
        std::function<void(sim::Settings&)> settings;
        u32 blocks;
        Byte at; // on a mark page (0, 1 or 63), at the scheme's mark position
    };
    const Case cases[] = {
        {181, {}, 24, {20, 63, 0}},
        // "Bad Block Marker Offset" = 1 moves the mark to spare byte 53.
        {21, [](sim::Settings& s) { s.set_number("Bad Block Marker Offset", 1); }, 24, {20, 1, 53}},
        {278, {}, 24, {7, 1, 0}},
        // Block 14 is one of the second partition's six data blocks.
        {311, TwoPartitions, 24, {14, 0, 0}},
        // The VJ table schemes read the mark at spare byte 48.
        {227, [](sim::Settings& s) { s.set_number("Hardware ECC", 0); }, 16, {5, 63, 48}},
        {309,
         [](sim::Settings& s) {
             slottest::set_slots(s, {{0, 15, 8}});
             slottest::set_attributes(s, std::vector<u32>(16, 0), 16);
         },
         16, {3, 0, 48}},
        // Its mark descriptor reads spare byte 5.
        {150, {}, 16, {2, 63, 5}},
        // Schemes of other families whose generated jobs with a byte at the mark failed after
        // the erase: none, Grendix, a mark on page 63 or page 1, table and partition schemes.
        {0, {}, 16, {4, 0, 0}},
        {72, {}, 16, {4, 1, 0}},
        {240, {}, 16, {4, 63, 0}},
        {285, {}, 16, {4, 0, 0}},
        {326, OnePartition, 16, {4, 1, 0}},
        {358, OnePartition, 16, {4, 0, 0}},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.id << (verify ? ", with verify" : ""));
            nandjob::JobInput input = Marked(c.id, c.blocks, c.at, verify);
            if (c.settings)
                c.settings(input.settings);
            ExpectRefusedUntouched(std::move(input), Refusal(c.at, "0x00"), "..\\vuvaraz");
        }
}

// 222 with "BB: mark position" = 16 and the sample image, whose spare byte 16 holds 0xA0 ^ 16:
// block 0's header page, which the scheme lays its table into, keeps the image's byte there.
TEST(ImageMarkRefusals, JorvaneHeaderPageCarriesTheImagesByte)
{
    for (const bool verify : {false, true}) {
        nandjob::JobInput input = JobOf(222, 16, {}, {});
        input.image = nandjob::sample_image(build_device(), 16);
        for (const auto& [key, value] : {std::pair<const char*, u32>{"Jor: Manufactory ID", 0x12C},
                                         {"Jor: Device ID", 0xDA},
                                         {"Jor: Number of Reserved blocks", 40},
                                         {"Jor: Data Swap Mode", 2},
                                         {"BB: mark position", 16}})
            input.settings.set_number(key, value);
        if (!verify)
            input.operations.pop_back();
        ExpectRefusedUntouched(std::move(input), Refusal({0, 0, 16}, "0xB0"), "..\\vuvaraz");
    }
}

// What is not refused: a job that does not program the image; settings that let the data file's
// marks through; and an image page the layout does not write (247's block 0 carries its table).
TEST(ImageMarkRefusals, MarksThatAreNotProgrammedRun)
{
    {
        nandjob::JobInput input = Marked(181, 24, {20, 63, 0}, false);
        input.operations = {nandjob::Operation::Erase};
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
    {
        nandjob::JobInput input = Marked(181, 24, {20, 63, 0}, true);
        input.settings.set_number("Check BB Marker In DataFile", 0);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
    nandjob::JobInput input = Marked(247, 16, {0, 0, 0}, true);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(out.warnings, std::vector<std::string>{"image block 0 holds data that the layout writes pages of its own "
                                                     "over, or leaves out, in sockets 4, 3, 2, 1: not "
                                                     "programmed there"});
}
