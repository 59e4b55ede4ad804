// Partition schemes re-programmed while the data file's marks are not checked. Skip ECC BL (261):
// page 0 of block 0 carries each socket's list and a SmartMedia code per 256 bytes from the
// spare area's first byte, the device's mark; the same job again passes, writes the same bytes
// and leaves no mark untold. MBBS BCH-4 (249): its table pages carry a version every job raises,
// and a mark set over one since is a mark that the tables written again list and never copy.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"
#include "tests/schemes/partition/mbbs_settings.h"
#include "tests/schemes/partition/mbbs_table_model.h"

using namespace testsupport;

TEST(PartitionReprogrammingOwnPagesJobs, SectionCodesOnTheMark)
{
    nandjob::JobInput input = ImageJob(261, 24, false);
    slottest::set_slots(input.settings, {{0, 9, 6}, {12, 21, 6}});
    ExpectSameJobAgain(input, FirstJob(input), {0, 1});
}

// 249 keeps its main table and mirror on page 0 of the reserve's two highest good blocks and
// raises their version byte with every job, so that no job writes those pages again as they
// were: a page there is the scheme's by its magic, its two bits per block, its sectors' parity
// and 0xFF elsewhere but for the version. Spare byte 0, the device's mark, is a table byte past
// the device's blocks, 0xFF. A mark set there since over either table page is a mark whatever
// the table read back says of the block: the tables move to the next good blocks and list it.
// Of the page read back only its table and version go onto them, never the mark of the block it
// was read from, so that a later job lists no further block, with the data file's marks checked
// or not.
TEST(PartitionReprogrammingOwnPagesJobs, MbbsTablePagesMarkedSince)
{
    nandjob::JobInput input = OnModel(ImageJob(249, 24, false), nandjob::FpgaModel::Software);
    mbbstest::set_mbbs_slots(input.settings, {{0, 0, 3, 9}, {1, 12, 6, 10}});
    const Devices first = FirstJob(input);
    // Socket index 0: the mirror's page (block 2046) marked; index 1: the main table's (2047).
    static constexpr u32 kMarked[2] = {2046, 2047};
    const auto mark = [](int s, sim::SimNand& nand) {
        if (s > 1)
            return;
        JobPage page = nand.page(kMarked[s], 0);
        EXPECT_EQ(page[kJobMain], 0xFF);
        page[kJobMain] = 0x00;
        nand.load_page(kMarked[s], 0, page);
    };
    // Each socket lists its marked block alone, keeps its mark, and holds main table and mirror
    // with the version given on the reserve's two highest blocks besides, as the table model
    // lays them.
    const auto expect_tables = [](const Devices& left, const nandjob::JobOutcome& out, u8 version) {
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            std::set<u32> bad;
            if (s < 2)
                bad.insert(kMarked[s]);
            const auto& listed = out.sockets[s].bad_blocks;
            ASSERT_TRUE(listed.has_value());
            EXPECT_EQ(std::set<u32>(listed->listed.begin(), listed->listed.end()), bad) << out.event_log;
            std::vector<u32> tables;
            for (u32 b = 2047; tables.size() < 2; --b)
                if (!bad.count(b))
                    tables.push_back(b);
            const std::vector<u8> table = mbbsmodel::logical(bad, version);
            EXPECT_TRUE(left[s].at(tables[0] * kJobPages) == mbbsmodel::physical(table, true)) << "main table";
            EXPECT_TRUE(left[s].at(tables[1] * kJobPages) == mbbsmodel::physical(table, false)) << "mirror";
            if (s < 2) {
                EXPECT_EQ(left[s].at(kMarked[s] * kJobPages)[kJobMain], 0x00) << "the mark is gone";
            }
        }
    };
    // The table read back (detection 1) calls the marked blocks good; on the state machine.
    nandjob::JobOutcome out;
    const Devices again = RunJob(OnModel(input, nandjob::FpgaModel::StateMachine), 1, &first, out, mark);
    expect_tables(again, out, 0x00);
    // The data file's marks checked, the table read back where one is found (detection 2).
    const Devices checked = RunJob(input, 2, &first, out, mark, true);
    expect_tables(checked, out, 0x00);
    // A later job without a table read back finds no mark on the tables written.
    const Devices later = RunJob(input, 0, &again, out);
    expect_tables(later, out, 0xFF);
}
