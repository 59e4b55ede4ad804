// Whole jobs of the table schemes whose own pages (tables, lists, headers) carry a byte other
// than 0xFF where the device keeps its bad-block mark, with the job's mark position: while the
// data file's marks are checked, the job is refused at Initialize naming the logical block and
// page the layout gives that page, and no device is touched. 238 does so with its defaults; the
// others where "BB: mark position" moves the mark onto their codes, markers or fields.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"
#include "tests/schemes/bbt/qavel_model.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;

TEST(OwnMarkByteJob, OwnPagesOnTheMarkByteRefused)
{
    struct Case {
        u32 id;
        u32 mark_position; // 0: the job's default
        std::function<void(sim::Settings&)> settings;
        const char* page;
    };
    const auto none = [](sim::Settings&) {};
    const Case cases[] = {
        // The re-mark block (the skip's last logical block) holds the list, zero to its end, in
        // its last page.
        {238, 0, none, "blk=2008, page=63"},
        {267, 1, [](sim::Settings& s) { qaveltest::AddNinePartitions(s); }, "blk=0, page=0"},
        {267, 35, [](sim::Settings& s) { qaveltest::AddNinePartitions(s); }, "blk=0, page=0"},
        {313, 3,
         [](sim::Settings& s) {
             slottest::set_slots(s, {{0, 99, 90}, {100, 2047, 40}});
             slottest::set_attributes(s, {0xFFFFFFFF, 0}, 16);
             s.set_number("Version Number", 1);
         },
         "blk=2047, page=0"},
        {152, 9, none, "blk=0, page=0"},
        {166, 4, none, "blk=0, page=63"}, // the EFFS page's check value
        {302, 84, [](sim::Settings& s) { mpbbttest::SetPartitions(s); }, "blk=1, page=0"},
        {300, 126, [](sim::Settings& s) { zurtest::SetPartitions(s, zurtest::Layout()); }, "blk=20, page=0"},
    };
    for (const Case& c : cases) {
        nandjob::JobInput input = JobOf(c.id, 8, {0, 3}, {});
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        c.settings(input.settings);
        if (c.mark_position)
            input.settings.set_number("BB: mark position", c.mark_position);
        SCOPED_TRACE(c.id);
        ExpectRefusedUntouched(std::move(input),
                               std::string("Bad block scheme's own page has a bad block mark: ") + c.page +
                                   "; \"Check BB Marker In DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
    }
}
