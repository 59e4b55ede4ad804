// Whole jobs of the partition schemes whose layout writes pages of its own over image pages, or
// leaves image pages out of a block it programs: the summary names the image blocks that hold
// data there, with the pages or bytes and the sockets, beside the blocks outside the program
// list, and every socket passes, with verify or without. 261 builds page 0 of block 0 (each socket's block list and section codes), 221
// writes no page of a counted partition's last data block behind its valid page count. (120's
// boot copies: test_smp_layout_jobs.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;

namespace {

struct Case {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
    std::vector<std::string> warnings;
};

const Case kCases[] = {
    {"261: its page 0 of block 0", 261,
     [](sim::Settings& s) {
         slottest::set_slots(s, {{0, 9, 6}, {12, 21, 6}});
         s.set_number("Check BB Marker In DataFile", 0);
     },
     {"image blocks 6-11, 18-23 hold data that the layout leaves out of the program list: not programmed",
      "image block 0 holds data in bytes 8-39 and spare bytes 0-127 of page 0 that the layout writes bytes of its own "
      "over in sockets 4, 3, 2, 1: those bytes are not programmed there, the rest of the block is"}},
    // Partition 5 (10 to 15, three blocks of data) is counted: its valid page count 150 ends
    // at page 22 of its last data block, 12.
    {"221: pages behind the valid page count", 221,
     [](sim::Settings& s) {
         slottest::set_slots(s, {{0, 3, 2}, {4, 5, 2}, {6, 7, 2}, {8, 9, 2}, {10, 15, 3}});
         s.set_number("QMP Partition 5 validpagecnt", 150);
     },
     {"image blocks 2-3, 13-23 hold data that the layout leaves out of the program list: not programmed",
      "image block 12 holds data in pages 23-63 that the layout writes pages of its own over, or leaves out, in "
      "sockets 4, 3, 2, 1: those pages are not programmed there, pages 0-22 are"}},
};

} // namespace

TEST(ReplacedImagePages, NamedInTheSummary)
{
    for (const Case& c : kCases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(c.id, 24, layoutjobs::AllBlocks(24), {});
            layoutjobs::SetVerify(input, verify);
            c.settings(input.settings);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, c.warnings);
        }
    }
}
