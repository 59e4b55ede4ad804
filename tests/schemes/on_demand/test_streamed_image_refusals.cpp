// The on-demand partition layouts that leave a socket out of a page (partitions in place, whose
// bad blocks a socket does not get the page of) or hand each socket its own map pages: the
// Stratoflux engine can do neither, so on the mass-storage FPGA model such a layout is refused
// at Initialize with the engine's text, before any device is erased, where it used to stop at
// the first such page after the erase. Layouts that skip their bad blocks stream as before.
#include <gtest/gtest.h>

#include <string>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
nandjob::JobInput Streamed(u32 id, u32 attribute)
{
    nandjob::JobInput in = JobOf(id, 8, {0, 1, 2, 5}, {{{}, {2}, {}, {}}});
    nandjob::select_fpga(in.settings, nandjob::FpgaModel::MassStorage);
    slottest::set_slots(in.settings, {{0, 9, 8}});
    slottest::set_attributes(in.settings, {attribute}, 16);
    return in;
}
} // namespace

TEST(OnDemandStreamedImage, InPlaceOrMapPartitionsRefusedAtInitialize)
{
    const std::pair<u32, u32> layouts[] = {{337, 0}, {156, 0xFFFF0000}, {156, 0xFFFF0003}, {156, 0xFFFF0002}};
    for (const auto& [id, attribute] : layouts) {
        SCOPED_TRACE(std::to_string(id) + " attribute " + std::to_string(attribute));
        nandjob::JobInput in = Streamed(id, attribute);
        in.sockets[1].bad_blocks.clear();
        ExpectRefusedUntouched(in, "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

TEST(OnDemandStreamedImage, SkippingPartitionsStream)
{
    ExpectPassed(nandjob::Job(Streamed(337, 1)).run());
    ExpectPassed(nandjob::Job(Streamed(156, 0xFFFF0001)).run());
}
