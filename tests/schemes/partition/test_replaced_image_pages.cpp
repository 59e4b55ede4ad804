// Whole jobs of the partition schemes whose layout writes pages of its own over image pages, or
// leaves image pages out of a block it programs: the summary names the image blocks that hold
// data there, with the pages or bytes and the sockets, beside the blocks outside the program
// list, and every socket passes, with verify or without. 156 leaves a block of a partition in place out
// of the socket where it is bad. 261 builds page 0 of block 0 (each socket's block list and section codes), 221
// writes no page of a counted partition's last data block behind its valid page count. (120's
// boot copies: test_smp_layout_jobs.cpp.)
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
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
    std::array<std::set<u32>, 4> bad = {};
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
    // 156 keeps a block of an in-place partition (style 0, and style 3 with its map in page 0)
    // on its own number and leaves it out of the socket where it is bad: block 7 in socket 3,
    // block 13 in socket 2, whose page 0 the other sockets get as their map page.
    {"156: in-place data over bad blocks", 156,
     [](sim::Settings& s) {
         slottest::set_slots(s, {{0, 11, 10}, {12, 23, 10}});
         slottest::set_attributes(s, {0xFFFF0000, 0xFFFF0003}, 16);
     },
     {"image blocks 10-11, 22-23 hold data that the layout leaves out of the program list: not programmed",
      "image block 7 holds data that the layout leaves out in socket 3: not programmed there",
      "image blocks 12, 14-21 hold data in page 0 that the layout writes pages of its own over, or leaves out, in "
      "sockets 4, 3, 2, 1: that page is not programmed there, pages 1-63 are",
      "image block 13 holds data that the layout leaves out in socket 2: not programmed there",
      "image block 13 holds data in page 0 that the layout writes pages of its own over, or leaves out, in "
      "sockets 4, 3, 1: that page is not programmed there, pages 1-63 are"},
     {{{}, {7}, {13}, {}}}},
};

} // namespace

TEST(ReplacedImagePages, NamedInTheSummary)
{
    for (const Case& c : kCases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(c.id, 24, layoutjobs::AllBlocks(24), c.bad);
            layoutjobs::SetVerify(input, verify);
            c.settings(input.settings);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, c.warnings);
        }
    }
}
