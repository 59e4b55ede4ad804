// Settings that bound a loop over blocks or size a list, and layouts whose pages could not all be
// written, are refused before the devices are touched: whole jobs through the job runner on four
// simulated devices that end at Initialize with error 553 and the text naming the setting,
// before anything walked a range of blocks, nothing erased or programmed. Next to each refusal the nearest value that is
// sound runs past Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/JobPages.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {
using Settings = std::vector<std::pair<std::string, u32>>;

struct Bound {
    const char* name;
    u32 id;
    Settings refused;  // ends the job at Initialize with `message`
    Settings accepted; // the nearest sound value: Initialize passes
    const char* message;
};

constexpr u32 kFar = 0xFFFFFFF0; // a value whose loop would run some 4e9 times
constexpr u32 kUnused = 0xFFFFFFFF;

std::string Over(const char* key) { return std::string("the value of '") + key + "' is over range!"; }

// The MP BBT partitions 2 to 4 of a small layout.
Settings MpBbt(u32 count)
{
    Settings s = {{"MP BBT Totoal Partition:", count}};
    const u32 rows[3][3] = {{3, 10, 5}, {10, 20, 8}, {20, 1900, 5}};
    for (u32 k = 2; k <= 4; ++k)
        for (const auto& [field, v] : {std::pair{"Attribute", 0u}, {"Start", rows[k - 2][0]}, {"End", rows[k - 2][1]},
                                       {"Length", rows[k - 2][2]}})
            s.push_back({"MP BBT Partition " + std::to_string(k) + " " + field, v});
    return s;
}

// One QMP partition, the list ended behind it.
Settings Qmp(u32 start, u32 end, u32 length)
{
    Settings s = {{"QMP Partition 1 Start", start},   {"QMP Partition 1 End", end},
                  {"QMP Partition 1 Length", length}, {"QMP Partition 1 Attribute", 0},
                  {"QMP Partition 2 Start", kUnused}, {"QMP Partition 2 End", kUnused},
                  {"QMP Partition 2 Length", 0},      {"QMP Partition 2 Attribute", 0}};
    return s;
}

// DBBT creation on, one partition from block 0 on, over the boot area.
Settings Dbbt(u32 start_page)
{
    Settings s = {{"iMX DBBT Create?", 1}, {"iMX DBBT Starting Page #", start_page}};
    for (u32 k = 1; k <= 16; ++k)
        for (const auto& [field, v] : {std::pair{"Start", k == 1 ? 0u : kUnused}, {"End", k == 1 ? 99u : kUnused},
                                       {"Length", k == 1 ? 60u : 0u}})
            s.push_back({"QMP Partition " + std::to_string(k) + " " + field, v});
    return s;
}

const std::vector<Bound>& Bounds()
{
    static const std::vector<Bound> bounds = {
        // The FS start bounds the paddings taken out of the program list.
        {"TiFsStartFarPastDevice", 141, {{"TI Partition: FS Image Start Block", 0xFFFFFFFF}},
         {{"TI Partition: FS Image Start Block", 165}}, "TI Partition: FS Image Start Block"},
        {"TiFsStartAtDeviceEnd", 141, {{"TI Partition: FS Image Start Block", 2048}}, {},
         "TI Partition: FS Image Start Block"},
        // The reserve holds the two map blocks.
        {"TiNoReserve", 141, {{"BB: max allowed", 0}}, {{"BB: max allowed", 2}}, "BB: max allowed"},
        {"TiOneReserveBlock", 141, {{"BB: max allowed", 1}}, {}, "BB: max allowed"},
        // The file-system start bounds the boot area's spare room.
        {"Icera4bitFsStartPastDevice", 240, {{"ICERA: Filesystem Start Block", 5000}},
         {{"ICERA: Filesystem Start Block", 2047}}, "ICERA: Filesystem Start Block"},
        {"IceraFsStartFarPastDevice", 152, {{"ICERA: Filesystem Start Block", kFar}},
         {{"ICERA: Filesystem Start Block", 16}}, "ICERA: Filesystem Start Block"},
        // The DBBT page at page S, its list page at S + 4, which a block of 64 pages must hold.
        {"Imx6DbbtListPagePastBlock", 326, Dbbt(60), Dbbt(59), "iMX DBBT Starting Page #"},
        {"Imx6Imx28DbbtListPagePastBlock", 371, Dbbt(63), Dbbt(64), "iMX DBBT Starting Page #"},
        // The map copies size the reserve's lists.
        {"ZoffsMapCopiesPastDevice", 163,
         {{"ZoFFS Version", 0xFFFFFFFF}, {"BootCode SizeBlock", 1}},
         {},
         "ZoFFS Version"},
        // The partition count sizes the records.
        {"MpBbtPartitionCountPastDevice", 302, MpBbt(kFar), MpBbt(5), "MP BBT Totoal Partition:"},
    };
    return bounds;
}

// The bitmap partition schemes select their data blocks one by one; 379 and 380 take a Length
// past End, 382 refuses it with its own text first, and an End past the device before that.
struct DataBound {
    u32 id;
    u32 start, end, length;
    const char* message;
};
const DataBound kDataPastDevice[] = {{379, 4, 9, kFar, "Partition Length is invalid value."},
                                     {380, 4, 9, 2045, "Partition Length is invalid value."},
                                     {382, 2040, 2050, 10, "Partition 1 End 2050 lies past the device."}};

nandjob::JobInput Input(u32 id, const Settings& settings)
{
    nandjob::JobInput in = JobOf(id, 4, {0, 1}, {});
    // The iMX schemes load their DBBT template from the page the start page names.
    if (id == 326 || id == 371)
        for (std::size_t page = 0; page < in.image->size() / kJobPage; ++page)
            std::copy_n("DBBT", 4, in.image->begin() + static_cast<std::ptrdiff_t>(page * kJobPage + 14));
    for (const auto& [key, value] : settings)
        in.settings.set_number(key, value);
    return in;
}

// A job that must end at Initialize with `message`, with the devices untouched.
void ExpectRefused(u32 id, const Settings& settings, const std::string& message)
{
    nandjob::Job job(Input(id, settings));
    const sim::SimHost& host = job.programmer().host();
    const std::size_t list_calls = host.list_calls().size(); // the runner's own
    const u64 queries = host.select_queries();
    const nandjob::JobOutcome out = job.run();
    ASSERT_TRUE(out.error.has_value()) << out.event_log;
    EXPECT_EQ(out.error->code, 553u) << out.error->what;
    EXPECT_EQ(out.error->message, message);
    EXPECT_EQ(out.error->what.rfind("initialize: ", 0), 0u) << out.error->what;
    // Before the module touched a block list or looked at a device's worth of its blocks:
    // nothing walked the settings' ranges.
    EXPECT_LT(host.select_queries() - queries, 2048u);
    EXPECT_EQ(host.list_calls().size(), list_calls);
    EXPECT_TRUE(out.results.empty()); // not even the power-up
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << "socket index " << s;
        EXPECT_TRUE(job.programmer().nand(s).programmed().empty()) << "socket index " << s;
    }
}

// A job whose Initialize passes (it may fail later for what the test does not set).
void ExpectInitialized(u32 id, const Settings& settings)
{
    nandjob::JobInput in = Input(id, settings);
    in.operations.clear();
    for (nandjob::SocketSpec& socket : in.sockets)
        socket.populated = false; // no device to scan at power-up
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.results.empty()) << (out.error ? out.error->what : out.stopped);
    EXPECT_EQ(out.results.front().operation, "initialize");
}
} // namespace

TEST(SettingBoundsJob, RefusedAtInitializeNamingTheKey)
{
    for (const Bound& b : Bounds()) {
        SCOPED_TRACE(b.name);
        ExpectRefused(b.id, b.refused, Over(b.message));
    }
}

TEST(SettingBoundsJob, NearestSoundValuesPassInitialize)
{
    for (const Bound& b : Bounds()) {
        SCOPED_TRACE(b.name);
        if (!b.accepted.empty())
            ExpectInitialized(b.id, b.accepted);
    }
}

TEST(SettingBoundsJob, BitmapPartitionDataPastTheDevice)
{
    for (const DataBound& d : kDataPastDevice) {
        SCOPED_TRACE(d.id);
        ExpectRefused(d.id, Qmp(d.start, d.end, d.length), d.message);
        ExpectInitialized(d.id, Qmp(d.start, d.start + 5, 6));
    }
}
