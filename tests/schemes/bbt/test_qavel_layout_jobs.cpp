// Whole jobs of Skip Qavel (id 267) whose partitions the header cannot describe: settings refused
// at Initialize, naming the partition and the cause, before any device is touched; and a last
// partition running to the device's end, which a socket's bad block pushes past it: that socket
// fails at power-up with its line, the others go on. Each as erase and program, and with verify.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/qavel_model.h"

using namespace testsupport;

namespace {
// Nine partitions of ten blocks from block 0, eight image blocks each, with `change` applied.
nandjob::JobInput Input(const std::function<void(sim::Settings&)>& change, const std::array<std::set<u32>, 4>& bad,
                        bool verify)
{
    nandjob::JobInput input = JobOf(267, 100, {0, 1, 12, 85}, bad);
    qaveltest::AddNinePartitions(input.settings);
    change(input.settings);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}
} // namespace

TEST(SkipQavelLayoutJob, PartitionsTheHeaderCannotDescribeAreRefused)
{
    struct Case {
        std::string key;
        u32 value;
        const char* message;
    };
    const Case cases[] = {
        {"QMP Partition 9 Length", 11, "Partition 9 Length 11 is larger than the partition (10 blocks)."},
        {"QMP Partition 9 Start", 95, "Partition 9 Start 95 is greater than its End 89."},
        {"QMP Partition 9 End", 2048, "Partition 9 End 2048 lies past the device."},
        {"QMP Partition 9 Start", 0xFFFFFFFF, "The partition header describes nine partitions: partition 9 has no Start."},
        // A gap between partitions 2 and 3: the header's regions follow each other.
        {"QMP Partition 3 Start", 21, "Partition 3 Start 21 does not follow Partition 2 End 19."},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true})
            ExpectRefusedUntouched(Input([&](sim::Settings& s) { s.set_number(c.key, c.value); }, {}, verify),
                                   c.message, "..\\BBMgr_Skip_Qavel");
}

// Partition 9 from block 80 to the device's last block: bad block 50 in socket 3 (index 1)
// pushes its last block past the device there.
TEST(SkipQavelLayoutJob, LastPartitionPushedPastTheDeviceFailsItsSocket)
{
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input([](sim::Settings& s) { s.set_number("QMP Partition 9 End", 2047); },
                                      {{{}, {50}, {}, {}}}, verify),
                                1, "Partition 9 (QavelFS) End 2047 lies past the device's last block on SKT 3 \n");
}
