// Whole jobs of JNV V306 (185) on its catalogue record's layout, whose code block table names
// block t for entries 0 to 3 and block 40 + 2t after them: with a Max span on partition 2 the
// code partitions take entries near the table's last that still names a device block (1003,
// block 2046). Partition 3 starts Max entries after entry 9, partition 4 (three blocks, rotated:
// its first block on the entry after its first) follows it, partition 5 (image blocks 11 and
// 12) starts six entries after the entry of partition 4's first block.
//   Max 984: partition 3 on entries 993 and 994, partition 4's first on 996, partition 5 on 1002
//   and 1003 of a good device; a socket with block 2044 (entry 1002) bad needs entry 1004, block
//   2048, past the device: it fails alone at power-up.
//   Max 985: partition 5 needs entry 1004 on every device: refused at Initialize.
// Erase and program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue_job.h"
#include "support/RefusalJobs.h"
#include "tools/job/SocketsFile.h"

using namespace testsupport;

namespace {

nandjob::JobInput JnvJob(u32 max, const char* sockets, bool verify)
{
    const auto records = catalogue::ftl_records();
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.id == 185; });
    EXPECT_NE(record, records.end());
    nandjob::JobInput input = catalogue::record_input(*record);
    input.settings.set_number("MTK Partition 2 Max Blks", max);
    input.sockets = nandjob::parse_sockets(sockets, "sockets", ".", nandjob::device_geometry(build_device()));
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    input.image = catalogue::image_of(*record, build_device());
    if (verify)
        input.operations.push_back(nandjob::Operation::Verify);
    return input;
}

} // namespace

TEST(JnvPastDeviceJobs, ASocketWhoseBadBlockPushesACodeBlockPastTheDeviceFailsAlone)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(JnvJob(984, "socket 4\nsocket 3\nsocket 2 bad 2044\nsocket 1\n", verify), 2,
                                "Block 12 lands on block 2048, past the device, on DUT2 \n");
    }
}

TEST(JnvPastDeviceJobs, ACodeBlockPastTheDeviceOnEveryDeviceIsRefused)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectRefusedUntouched(JnvJob(985, "", verify),
                               "Block 12 goes to block 2048, past the device, on a device without bad blocks.",
                               "..\\BBMgr_MTK_JNV_V306");
    }
}
