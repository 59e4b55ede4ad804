// MTK code partitions that do not follow one another (a partition below the one before it, or
// inside it) are refused at Initialize with "Partition overlap." and an event-log line naming
// both partitions, before any socket is erased; otherwise the program list would drop the
// earlier partition's blocks. With 99 and 157 the code partitions are those set before the
// file-system partition (with 99, one in use): the partitions set after it, or with 99 all of
// them where none is in use, are laid in any order, the blocks below the file-system area from
// block 0 on.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "schemes/ftl/jnv_settings.h"
#include "schemes/ftl/mtk_settings.h"
#include "support/RefusalJobs.h"

using namespace testsupport;
using jnvtest::JnvPart;

namespace {

struct OrderCase {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> set;
    std::string line; // names both partitions
    const char* file;
};

std::function<void(sim::Settings&)> Mtk(std::vector<mtktest::Part> parts, bool fdm)
{
    return [=](sim::Settings& s) { mtktest::set_partitions(s, parts, fdm); };
}

std::function<void(sim::Settings&)> Jnv(std::vector<JnvPart> parts)
{
    return [=](sim::Settings& s) {
        s.set_number("FMD Version", 0x400);
        s.set_number("Feature set", 2);
        jnvtest::set_jnv_partitions(s, parts);
    };
}

const OrderCase kCases[] = {
    {"99: partition 2 below partition 1", 99, Mtk({{4, 6, 1, 0}, {0, 4, 1, 0}, {12, 512, 0, 0}}, false),
     "MTK Partition 2 (0 to 3) lies below MTK Partition 1 (4 to 9)", "..\\BBMgr_MTK"},
    {"99: partition 2 inside partition 1", 99, Mtk({{0, 10, 1, 0}, {3, 1, 1, 0}, {12, 512, 0, 0}}, false),
     "MTK Partition 2 (3 to 3) overlaps MTK Partition 1 (0 to 9): 3 to 3 lie in both.", "..\\BBMgr_MTK"},
    {"157: partition 2 below partition 1", 157, Mtk({{4, 6, 1, 0}, {0, 4, 1, 0}, {12, 512, 0, 0}}, true),
     "MTK Partition 2 (0 to 3) lies below MTK Partition 1 (4 to 9)", "..\\BBMgr_MTK_FDM45"},
    {"178: partition 1 below partition 0", 178, Jnv({{3, 2, 0}, {1, 2, 0}}),
     "MTK Partition 1 (1 to 2) lies below MTK Partition 0 (3 to 4)", "..\\BBMgr_MTK_JNV"},
    {"178: partition 1 partly over partition 0", 178, Jnv({{2, 4, 0}, {4, 4, 0}}),
     "MTK Partition 1 (4 to 7) overlaps MTK Partition 0 (2 to 5): 4 to 5 lie in both.", "..\\BBMgr_MTK_JNV"},
    {"185: partition 1 below partition 0", 185, Jnv({{3, 2, 0}, {1, 2, 0}}),
     "MTK Partition 1 (1 to 2) lies below MTK Partition 0 (3 to 4)", "..\\BBMgr_MTK_JNV_V306"},
};

} // namespace

TEST(MtkPartitionOrder, CrossedPartitionsRefusedAtInitializeNamingBoth)
{
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput input = JobOf(c.id, 24, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {});
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
        c.set(input.settings);
        nandjob::JobOutcome out;
        ExpectRefusedUntouched(std::move(input), "Partition overlap.", c.file, 553, &out);
        EXPECT_NE(out.event_log.find(c.line), std::string::npos) << out.event_log;
    }
}

TEST(MtkPartitionOrder, PartitionsThatAreNotCodePartitionsLaidInAnyOrder)
{
    using mtktest::kNotUsed;
    struct Taken {
        const char* what;
        u32 id;
        std::vector<mtktest::Part> parts;
        std::set<u32> bad; // socket index 0's
    };
    // Block 2 bad: image block b from 2 on goes to device block b + 1. (Below a file-system
    // partition set first, every block up to its start is the code area's, and the last would
    // go onto it.)
    const Taken cases[] = {
        {"99: the file-system partition first, then partitions 2 and 3 descending", 99,
         {{12, 512, 0, 0}, {4, 6, 1, 1}, {0, 4, 1, 0}}, {}},
        {"157: the file-system partition first, then partitions 2 and 3 descending", 157,
         {{12, 512, 0, 0}, {4, 6, 1, 0}, {0, 4, 1, 0}}, {}},
        {"99: partitions 1 and 2 descending, the file-system partition not used", 99,
         {{4, 6, 1, 1}, {0, 4, 1, 0}, {kNotUsed, 0, 0, 0}}, {2}},
    };
    for (const Taken& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput input = JobOf(c.id, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{c.bad, {}, {}, {}}});
        mtktest::set_partitions(input.settings, c.parts, c.id == 157);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
        for (int s = 0; s < 4; ++s)
            for (u32 b = 0; b < 10; ++b) {
                const u32 device = s == 0 && !c.bad.empty() && b >= 2 ? b + 1 : b;
                const auto& programmed = job.programmer().nand(s).programmed();
                const auto page = programmed.find(device * kJobPages + 5);
                ASSERT_NE(page, programmed.end()) << "socket index " << s << ", image block " << b;
                EXPECT_TRUE(page->second == ImagePage(b, 5)) << "socket index " << s << ", image block " << b;
            }
    }
}
