// Whole jobs of the table schemes on slot partitions whose last partition's End names no device
// block (the device's block count, or 0xFFFFFFFF): on the settings of the scheme's catalogue
// record otherwise, the job is refused at Initialize with error 553 naming the partition, before
// any device is touched. Erase and program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue_job.h"
#include "support/JobPages.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

TEST(BbtSlotEndJobs, EndPastTheDeviceRefused)
{
    struct Case {
        u32 id;
        const char* slot; // the last used partition's keys
        u32 number;
        const char* file;
    };
    const Case cases[] = {
        {308, "QMP Partition", 2, "..\\BBMgr_JOVU_MPF_BBT2"},
        {313, "QMP Partition", 2, "..\\BBMgr_NewQBV"},
        {75, "QMP Partition", 3, "..\\BBMgr_BBM_PRUV"},
        {117, "SMP Partition", 2, "..\\BBMgr_Y3800_MPF_BBT"},
        {300, "ZUR Partition", 7, "..\\BBMgr_BBM_ZUR"},
    };
    const auto records = catalogue::table_records();
    for (const Case& c : cases) {
        const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == c.id; });
        ASSERT_NE(record, records.end()) << c.id;
        for (const u32 end : {2048u, 0xFFFFFFFFu})
            for (const bool verify : {false, true}) {
                SCOPED_TRACE(testing::Message() << "id " << c.id << ", End " << end);
                nandjob::JobInput input = catalogue::record_input(*record);
                input.sockets = {}; // four good devices, so that nothing is programmed before the job
                input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
                input.settings.set_number(std::string(c.slot) + " " + std::to_string(c.number) + " End", end);
                input.image = JobOf(c.id, record->image_blocks, {0, 1}, {}).image;
                if (verify)
                    input.operations.push_back(nandjob::Operation::Verify);
                ExpectRefusedUntouched(std::move(input),
                                       "Partition " + std::to_string(c.number) + " End " + std::to_string(end) +
                                           " lies past the device.",
                                       c.file);
            }
    }
}
