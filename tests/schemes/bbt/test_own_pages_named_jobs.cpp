// Whole jobs of the table schemes whose own pages (tables, lists, maps, headers, system and
// management pages) take the place of image pages in blocks the job programs: on the settings of
// the scheme's catalogue record and good devices, with an image that holds data there, every
// socket passes and the summary names the image block whose data is not written. Erase and
// program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue_job.h"
#include "support/JobPages.h"

using namespace testsupport;

namespace {
struct Case {
    u32 id;
    u32 image_blocks;
    std::vector<u32> data; // image blocks that hold data
    u32 named;             // the one the summary names
};

void ExpectNamed(const Case& c)
{
    const auto records = catalogue::table_records();
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == c.id; });
    ASSERT_NE(record, records.end()) << c.id;
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << (verify ? ", with verify" : ""));
        nandjob::JobInput input = catalogue::record_input(*record);
        input.sockets = {}; // four good devices
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
        input.image = JobOf(c.id, c.image_blocks, c.data, {}).image;
        if (verify)
            input.operations.push_back(nandjob::Operation::Verify);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings, std::vector<std::string>{"image block " + std::to_string(c.named) +
                                                         " holds data that the layout writes pages of its own over, "
                                                         "or leaves out: not programmed"});
    }
}
} // namespace

// Pages of block 0 (or of the first blocks) that carry the scheme's own pages.
TEST(BbtOwnPagesJobs, PagesOfTheFirstBlocksNamed)
{
    const Case cases[] = {
        {39, 16, {0, 3}, 0},  // page 15: the table page
        {101, 16, {0, 3}, 0}, // page 1: the list
        {166, 16, {0, 3}, 0}, // the last page: the EFFS page
        {247, 16, {0, 3}, 0}, // every page: the map
        {307, 16, {0, 3}, 0}, // pages 0 and 1: the table over the image's page
        {152, 16, {0, 5}, 0}, // page 1 of each header copy: the bitmap
        {240, 16, {0, 5}, 0},
        {118, 24, {0, 1}, 0},    // pages 0 to 7: the system block
        {267, 90, {0, 1}, 0},    // page 0: the partition header
        {302, 26, {0, 1, 4}, 1}, // blocks 1 and 2: the tables
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}

// Blocks inside the layout that hold the scheme's heads, tables or management pages.
TEST(BbtOwnPagesJobs, HeadTableAndMapBlocksNamed)
{
    const Case cases[] = {
        {75, 24, {0, 8, 12}, 8},   // the heads in the first three blocks of partitions 2 and 3
        {300, 64, {0, 20, 30}, 20}, // the BBT partition's blocks hold the tables
        // Page 0 of block 0 and of the group block 65: the management pages.
        {51, 90, {1, 5, 65, 66, 70, 78, 81, 85}, 65},
        {65, 90, {1, 5, 65, 66, 70, 78, 81, 85}, 65},
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}

// Tables on the highest blocks, and Mtk6516's re-mark block behind the skip's count: images
// that reach them.
TEST(BbtOwnPagesJobs, TableBlocksAtTheTopNamed)
{
    const Case cases[] = {
        {308, 2048, {0, 2047}, 2047},
        {313, 2048, {0, 2047}, 2047},
        {117, 2048, {0, 2047}, 2047},
        {238, 2009, {0, 2008}, 2008},
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}
