// Whole jobs of the family's schemes that write pages of their own where the image may hold data,
// on an image with data in its first and its last blocks: the summary names the image blocks
// whose pages are written over or left out, with the pages and the sockets, and every socket
// passes, with verify or without.
// Page 0 of the two table blocks (m_dev_blocks - 1 and - 2) carries the tables with "BBT Enabled"
// 0 (220 and 351, 234, and 289, 304 and 318, which share 289's code); every page of them is the
// scheme's (252 and 381: 0xFF past page 0; 270: not written; 184: 0xFF); pages 0 .. 3 of block
// 0 carry the list and status pages (237).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::SetVerify;
using slottest::Slot;

namespace {
const std::string kEvery = " in sockets 4, 3, 2, 1: ";
// Page 0 of the two table blocks carries the table; their other pages hold the image's.
const std::vector<std::string> kTablePages = {"image blocks 2046-2047 hold data in page 0 that the layout writes pages "
                                              "of its own over" +
                                              kEvery + "that page is not programmed there, pages 1-63 are"};
// The table blocks whole: page 0 the table, the others erased.
const std::vector<std::string> kTableBlocks = {
    "image blocks 2046-2047 hold data in pages 1-63 that the layout leaves out" + kEvery +
        "those pages are not programmed there",
    "image blocks 2046-2047 hold data in page 0 that the layout writes pages of its own over" + kEvery +
        "that page is not programmed there"};

struct Case {
    u32 id;
    std::vector<Slot> slots;
    std::vector<std::pair<std::string, u32>> numbers;
    std::vector<std::string> named;
};

// The table partition on the device's last eight blocks, its data from its End down.
const std::vector<Slot> kTablePartition = {{0, 15, 12}, {2040, 2047, 2}};

const Case kCases[] = {
    {220, kTablePartition, {{"BBT Enabled", 0}}, kTablePages},
    {234, kTablePartition, {{"BBT Enabled", 0}}, kTablePages},
    {289, kTablePartition, {{"BBT Enabled", 0}}, kTablePages},
    // The table area: the partition's four top blocks, whatever its Length.
    {252, {{0, 15, 12}, {2040, 2047, 8}}, {}, kTableBlocks},
    {381, {{0, 15, 12}, {2040, 2047, 8}}, {}, kTableBlocks},
    // The tables in the last four blocks, outside every partition.
    {270, {{0, 15, 12}, {2000, 2043, 4}}, {}, kTableBlocks},
    // The two blocks below the device's top, which the scheme does not tell apart.
    {184,
     {{0, 15, 12}, {2040, 2045, 6}},
     {},
     {"image blocks 2046-2047 hold data that the layout writes pages of its own over, or leaves out," + kEvery +
      "not programmed there"}},
};

nandjob::JobInput Input(u32 id, u32 image_blocks, const std::vector<u32>& data, const std::vector<Slot>& slots,
                        const std::vector<std::pair<std::string, u32>>& numbers, bool verify)
{
    nandjob::JobInput input = JobOf(id, image_blocks, data, {{{5}, {}, {}, {}}});
    slottest::set_slots(input.settings, slots);
    for (const auto& [key, value] : numbers)
        input.settings.set_number(key, value);
    SetVerify(input, verify);
    return input;
}

void ExpectPassedNaming(nandjob::JobInput input, const std::vector<std::string>& named)
{
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    for (const std::string& warning : named)
        EXPECT_NE(std::find(out.warnings.begin(), out.warnings.end(), warning), out.warnings.end())
            << ::testing::PrintToString(out.warnings);
}
} // namespace

// An image of the whole device with data in blocks 0 .. 3 and 2040 .. 2047.
TEST(GmpfOwnPagesNamedJob, ImageDataUnderTheTablePagesNamed)
{
    std::vector<u32> data = {0, 1, 2, 3};
    for (u32 b = 2040; b < 2048; ++b)
        data.push_back(b);
    for (const Case& c : kCases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + (verify ? ", with verify" : ", without verify"));
            ExpectPassedNaming(Input(c.id, 2048, data, c.slots, c.numbers, verify), c.named);
        }
}

TEST(GmpfOwnPagesNamedJob, ImageDataUnderTheWfrnPagesNamed)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = Input(237, 16, layoutjobs::AllBlocks(16), {{0, 15, 12}}, {}, verify);
        slottest::set_attributes(input.settings, {}, 16);
        ExpectPassedNaming(std::move(input), {"image block 0 holds data in pages 0-3 that the layout writes pages of "
                                              "its own over, or leaves out, in sockets 4, 3, 2, 1: those pages are "
                                              "not programmed there, pages 4-63 are"});
    }
}
