// Whole jobs of the table schemes whose own pages (tables, lists, maps, headers, system and
// management pages) take the place of image pages in blocks the job programs: on the settings of
// the scheme's catalogue record and good devices, with an image that holds data there, every
// socket passes and the summary names the image block whose data is not written, with its pages
// and the sockets. Erase and program, and with verify.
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
    // The summary's lines that name the one whose data is not written.
    std::vector<std::string> warnings;
};

// The line of a scheme that does not tell its own pages from pages it leaves out: `pages` "" for
// the whole block, else the pages named and those left to the image.
std::vector<std::string> Either(u32 block, const std::string& pages = "", const std::string& rest = "")
{
    std::string line = "image block " + std::to_string(block) + " holds data";
    if (!pages.empty())
        line += " in " + pages;
    line += " that the layout writes pages of its own over, or leaves out, in sockets 4, 3, 2, 1: ";
    if (pages.empty())
        return {line + "not programmed there"};
    return {line + (pages.find('-') == std::string::npos && pages.find(',') == std::string::npos ? "that page is"
                                                                                               : "those pages are") +
           " not programmed there, " + rest};
}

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
        EXPECT_EQ(out.warnings, c.warnings);
    }
}
} // namespace

// Pages of block 0 (or of the first blocks) that carry the scheme's own pages.
TEST(BbtOwnPagesJobs, PagesOfTheFirstBlocksNamed)
{
    const Case cases[] = {
        {39, 16, {0, 3}, Either(0, "page 15", "pages 0-14, 16-63 are")}, // the table page
        // Page 1: the list; page 0's count byte lies on a byte of the image's data.
        {101, 16, {0, 3}, Either(0, "pages 0-1", "pages 2-63 are")},
        {166, 16, {0, 3}, Either(0, "page 63", "pages 0-62 are")}, // the last page: the EFFS page
        {247, 16, {0, 3}, Either(0)},                               // every page: the map
        {307, 16, {0, 3}, Either(0, "pages 0-1", "pages 2-63 are")}, // the table over the image's pages
        // Page 1 of each header copy: the bitmap; page 0: the header's checksum, device size,
        // copy number and boot-code blocks (240 also the last block of copy 4), and the codes of
        // its four chunks, over the image's page.
        {152, 16, {0, 5},
         {"image block 0 holds data in page 1 that the layout writes pages of its own over in sockets 4, 3, 2, 1: "
          "that page is not programmed there, pages 2-63 are",
          "image block 0 holds data in bytes 0-3, 16-39 and spare bytes 8-9, 24-25, 40-41, 56-57 of page 0 that the "
          "layout writes bytes of its own over in sockets 4, 3, 2, 1: those bytes are not programmed there, pages "
          "2-63 are"}},
        {240, 16, {0, 5},
         {"image block 0 holds data in page 1 that the layout writes pages of its own over in sockets 4, 3, 2, 1: "
          "that page is not programmed there, pages 2-63 are",
          "image block 0 holds data in bytes 0-3, 16-39, 56-59 and spare bytes 8-15, 24-31, 40-47, 56-63 of page 0 "
          "that the layout writes bytes of its own over in sockets 4, 3, 2, 1: those bytes are not programmed there, "
          "pages 2-63 are"}},
        {118, 24, {0, 1}, Either(0, "pages 0-7", "pages 8-63 are")}, // the system block
        {267, 90, {0, 1}, Either(0, "page 0", "pages 1-63 are")},    // the partition header
        {302, 26, {0, 1, 4}, Either(1)},                            // blocks 1 and 2: the tables
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}

// A header block bad in one socket, which "ICERA: Max BB in Header Area" allows: that socket
// alone gets nothing of it; the others get its header and bitmap pages over the image's.
TEST(BbtOwnPagesJobs, IceraHeaderBlockLeftOutOfOneSocketNamedThere)
{
    for (const u32 id : {240u, 152u}) {
        SCOPED_TRACE(id);
        nandjob::JobInput input = JobOf(id, 16, {2, 5}, {{{}, {2}, {}, {}}});
        input.settings.set_number("ICERA: Max BB in Header Area", 1);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        const std::string fields = id == 240 ? "bytes 0-3, 16-39, 56-59 and spare bytes 8-15, 24-31, 40-47, 56-63"
                                             : "bytes 0-3, 16-39 and spare bytes 8-9, 24-25, 40-41, 56-57";
        EXPECT_EQ(out.warnings,
                  (std::vector<std::string>{
                      "image block 2 holds data that the layout leaves out in socket 3: not programmed there",
                      "image block 2 holds data in page 1 that the layout writes pages of its own over in sockets 4, "
                      "2, 1: that page is not programmed there, pages 2-63 are",
                      "image block 2 holds data in " + fields +
                          " of page 0 that the layout writes bytes of its own over in sockets 4, 2, 1: those bytes "
                          "are not programmed there, pages 2-63 are"}));
    }
}

// Blocks inside the layout that hold the scheme's heads, tables or management pages.
TEST(BbtOwnPagesJobs, HeadTableAndMapBlocksNamed)
{
    const Case cases[] = {
        {75, 24, {0, 8, 12}, Either(8)},   // the heads in the first three blocks of partitions 2 and 3
        {300, 64, {0, 20, 30}, Either(20)}, // the BBT partition's blocks hold the tables
        // Page 0 of block 0 and of the group block 65: the management pages.
        {51, 90, {1, 5, 65, 66, 70, 78, 81, 85}, Either(65, "page 0", "pages 1-63 are")},
        {65, 90, {1, 5, 65, 66, 70, 78, 81, 85}, Either(65, "page 0", "pages 1-63 are")},
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}

// Tables on the highest blocks, and Mtk6516's re-mark block behind the skip's count: images
// that reach them.
TEST(BbtOwnPagesJobs, TableBlocksAtTheTopNamed)
{
    const Case cases[] = {
        {308, 2048, {0, 2047}, Either(2047)},
        {313, 2048, {0, 2047}, Either(2047)},
        // The signature and table pages, in every socket.
        {117, 2048, {0, 2047},
         {"image block 2047 holds data in pages 0-1 that the layout writes pages of its own over in sockets 4, 3, 2, "
          "1: those pages are not programmed there, pages 2-63 are"}},
        {238, 2009, {0, 2008}, Either(2008)},
    };
    for (const Case& c : cases)
        ExpectNamed(c);
}
