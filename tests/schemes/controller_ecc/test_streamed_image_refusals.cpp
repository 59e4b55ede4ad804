// The controller-ECC schemes whose pages the mass-storage engine cannot stream (table, list or
// status pages handed per socket, image blocks withheld from the sockets where they are bad)
// refuse that engine at Initialize, with the settings under which they hand such pages, before any
// device is touched; with other settings they run on it.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/partition/slot_jobs.h"
#include "schemes/partition/streamed_jobs.h"

using namespace streamedtest;

namespace {
void Slots(sim::Settings& s) { slottest::set_slots(s, {{0, 15, 12}, {2040, 2047, 2}}); }
void WithTables(sim::Settings& s)
{
    Slots(s);
    s.set_number("BBT Enabled", 0);
}

const Streamed kRefused[] = {
    {"220 writing its tables", 220, WithTables},
    {"351 writing its tables", 351, WithTables},
    {"234 writing its tables", 234, WithTables},
    {"289 writing its tables", 289, WithTables},
    {"304 writing its tables", 304, WithTables},
    {"318 writing its tables", 318, WithTables},
    {"252, whose tables are always written", 252, Slots},
    {"184, whose tables are always written", 184, Slots},
    {"284 with partition 1 in place below the kernel block", 284, Slots},
    {"237, its list pages", 237,
     [](sim::Settings& s) {
         Slots(s);
         slottest::set_attributes(s, {}, 16);
     }},
};

const Streamed kRunning[] = {
    {"220 without tables", 220, Slots},
    {"289 without tables", 289, Slots},
    {"284 with its data at and above the kernel block", 284,
     [](sim::Settings& s) { slottest::set_slots(s, {{60, 69, 4}}); }},
};
} // namespace

TEST(ControllerEccStreamedImage, RefuseTheEngineAtInitialize) { ExpectEngineRefused(kRefused); }

TEST(ControllerEccStreamedImage, RunOnTheEngineWithoutSuchPages) { ExpectRunOnTheEngine(kRunning); }
