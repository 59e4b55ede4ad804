// The reserved-area schemes that hand their own table or map pages per socket, which the
// Stratoflux engine cannot stream: on the mass-storage FPGA model the job is refused at
// Initialize with the engine's text, before any device is erased, where it used to stop at the
// first such page after the erase. Each with the settings under which it runs on this build's
// device.
#include <gtest/gtest.h>

#include <functional>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
struct Scheme {
    u32 id;
    std::function<void(sim::Settings&)> settings;
};

const Scheme kSchemes[] = {
    {11, [](sim::Settings&) {}},
    {148,
     [](sim::Settings& s) {
         s.set_number("Bad Block Table Size", 40);
         s.set_number("Bit Mask Table Size", 256);
     }},
    {174, [](sim::Settings&) {}},
    {193, [](sim::Settings&) {}},
    {214, [](sim::Settings&) {}},
    {218, [](sim::Settings&) {}},
    {222,
     [](sim::Settings& s) {
         s.set_number("Jor: Manufactory ID", 0x2C);
         s.set_number("Jor: Device ID", 0xDA);
         s.set_number("Jor: Number of Reserved blocks", 16);
         s.set_number("Check BB Marker In DataFile", 0);
     }},
    {275, [](sim::Settings&) {}},
    {277, [](sim::Settings& s) { s.set_number("Check BB Marker In DataFile", 0); }},
};
} // namespace

TEST(StreamedImageRefusals, OwnPagesPerSocketRefusedAtInitialize)
{
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.id);
        nandjob::JobInput in = JobOf(scheme.id, 8, {0, 1, 2, 5}, {});
        nandjob::select_fpga(in.settings, nandjob::FpgaModel::MassStorage);
        scheme.settings(in.settings);
        ExpectRefusedUntouched(in, "SX not compatible with this BBM\n", "..\\vuvaraz");
        // The state machine without the engine takes them.
        nandjob::select_fpga(in.settings, nandjob::FpgaModel::StateMachine);
        ExpectPassed(nandjob::Job(in).run());
    }
}
