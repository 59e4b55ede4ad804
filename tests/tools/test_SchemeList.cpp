// The scheme list of the job runner: every registered scheme in registration order with its
// display name, and an answer about this build's device that agrees with what a job on this
// device does: a scheme the list says needs another device refuses it at Initialize with the
// error its check names; one the list says runs gets past that check.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbm/BBSchemeRegistry.h"
#include "support/FileText.h"
#include "support/Flavour.h"
#include "support/JobPages.h"
#include "tools/job/Job.h"
#include "tools/job/SchemeList.h"

namespace {

using nandjob::SchemeListing;

constexpr std::size_t kRegistered = 222;

const SchemeListing& Entry(const std::vector<SchemeListing>& listing, u32 id)
{
    const auto it = std::find_if(listing.begin(), listing.end(), [&](const SchemeListing& l) { return l.id == id; });
    if (it == listing.end())
        throw std::runtime_error("scheme " + std::to_string(id) + " is not listed");
    return *it;
}

using Keys = std::vector<std::pair<const char*, u32>>;

// A job of scheme `id` with `keys` on this build's device: an image of `blocks` blocks, blank
// devices; erase, and program where `program`.
nandjob::JobOutcome RunScheme(u32 id, const Keys& keys = {}, u32 blocks = 16, bool program = false)
{
    nandjob::JobInput input = testsupport::JobOf(id, blocks, {0}, {});
    for (const auto& [key, value] : keys)
        input.settings.set_number(key, value);
    input.operations = {nandjob::Operation::Erase};
    if (program)
        input.operations.push_back(nandjob::Operation::Program);
    nandjob::Job job(std::move(input));
    return job.run();
}

// The GBBM2 areas on this build's device: the image's 36 blocks from block 1980 on, the three
// control blocks after them, the RBA from 2016 to the end; no OS area, no partition.
const Keys kGbbmAreas = {{"UBA area: Start block", 1980},    {"Unlocked area: Start block", 1990},
                         {"RBA area: Start block", 2016},    {"RBA area: Number of blocks", 32},
                         {"OS: Start block", 0},             {"OS: Number of blocks", 0},
                         {"Partition Table Format start size", 0}};

} // namespace

TEST(SchemeList, EveryRegisteredIdInRegistrationOrderWithItsName)
{
    const std::vector<SchemeListing> listing = nandjob::scheme_listing(build_device());
    ASSERT_EQ(listing.size(), kRegistered);
    std::vector<u32> order;
    for (const bbm::SchemeSlot& slot : bbm::SchemeTable())
        if (slot.query)
            order.push_back(slot.id);
    std::vector<u32> listed;
    for (const SchemeListing& l : listing)
        listed.push_back(l.id);
    EXPECT_EQ(listed, order);
    EXPECT_EQ(Entry(listing, 0).name, "None");
    EXPECT_EQ(Entry(listing, 16).name, "Samsung Windows CE style");
    EXPECT_EQ(Entry(listing, 382).name, "Skip MPF BLOCK ONE");

    // One line a scheme: its id, its name, its answer.
    std::istringstream text(nandjob::scheme_list_text(listing));
    std::string line;
    std::size_t n = 0;
    for (; std::getline(text, line); ++n) {
        ASSERT_LT(n, listing.size());
        const SchemeListing& l = listing[n];
        std::istringstream words(line);
        u32 id = 0;
        words >> id;
        EXPECT_EQ(id, l.id) << line;
        EXPECT_NE(line.find("  " + l.name + " "), std::string::npos) << line;
        const std::string answer = l.fit ? std::string("needs ") + l.fit->needs : "runs on this device";
        EXPECT_TRUE(line.ends_with("  " + answer)) << line;
    }
    EXPECT_EQ(n, kRegistered);
}

TEST(SchemeList, TheRunnerPrintsTheList)
{
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("list_schemes_" + std::to_string(::getpid()));
    const std::string cmd = std::string("'") + testsupport::NandjobProgram() + "' --list-schemes >'" + out.string() + "'";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(test_support::file_text(out), nandjob::scheme_list_text(nandjob::scheme_listing(build_device())));
    std::filesystem::remove(out);
}

// Schemes the list says need another device, each kind of refusal among them (a page size, a
// spare area, a bus with a page, a block count, a fixed layout past the device, an inner scheme
// of a composite, a refusal by error 40 alone): the job ends in Initialize with the error the
// list's check names, code and message; the two GBBM2 schemes without control pages for this
// device's page end with theirs at their first control page, which the event log names as the
// control block it is.
TEST(SchemeList, SchemesThatNeedAnotherDeviceRefuseIt)
{
    const std::vector<SchemeListing> listing = nandjob::scheme_listing(build_device());
    const struct {
        u32 id;
        const char* text; // the refusal's message (none for error 40)
        u32 code = 553;
        Keys keys = {};
        bool program = false;
        const char* named = nullptr; // the line of the event log that names the page refused
    } cases[] = {
        {88, "Only Large page devices supportted by this BBM now"},  // 64 spare words
        {94, "Only Large page devices supportted by this BBM now"},
        {107, "Only Large page devices supportted by this BBM now"},
        {108, "Only Large page devices supportted by this BBM now"}, // 64 spare bytes
        {225, "Only Large page devices supportted by this BBM now"},
        {236, "Only Large page devices supportted by this BBM now"}, // its Monahans scheme
        {290, "Current only support 2048+64 8bit."},
        {305, "Current only support 2048+64 8bit."},
        {336, "Current only support 1024 blocks device."},
        {350, "Obly Support device block = 1024\r\n"},
        {280, "RBA area exceeds device size."},
        {183, "Page Size is not supported"},
        {253, "Page Size is not supported"},
        {134, "Page Size is not supported"},
        {177, nullptr, 40},
        {33, "Under development.", 552, kGbbmAreas, true,
         "No device can take this job: the scheme refuses page 0 of its first UPCB control block (block 36 of the "
         "program list)\n"},
        {262, "Under development.", 552, kGbbmAreas, true,
         "No device can take this job: the scheme refuses page 0 of its first UPCB control block (block 36 of the "
         "program list)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SchemeListing& entry = Entry(listing, c.id);
        ASSERT_TRUE(entry.fit) << "the list says it runs";
        EXPECT_EQ(entry.fit->code, c.code);
        EXPECT_STREQ(entry.fit->text, c.text);
        const nandjob::JobOutcome out = RunScheme(c.id, c.keys, c.program ? 39 : 16, c.program);
        ASSERT_TRUE(out.error) << "the job ran";
        EXPECT_EQ(out.error->code, entry.fit->code) << out.error->what;
        EXPECT_EQ(out.error->line, entry.fit->line) << out.error->what;
        EXPECT_EQ(out.error->message, c.text ? c.text : "");
        if (c.named) {
            EXPECT_NE(out.event_log.find(c.named), std::string::npos) << out.event_log;
        }
    }
}

// Schemes with a check of the device that this device passes: the list says they run, and a job
// with the settings of the example of their family (where they need settings to reach the check)
// gets past the check: it passes, or stops at something other than the device.
TEST(SchemeList, SchemesThatRunHereGetPastTheirCheck)
{
    const std::vector<SchemeListing> listing = nandjob::scheme_listing(build_device());
    std::set<std::string> refusals;
    for (const SchemeListing& l : listing)
        if (l.fit && l.fit->text)
            refusals.insert(l.fit->text);
    const struct {
        u32 id;
        const char* example; // examples/schemes file whose keys the job takes; none: no keys
    } cases[] = {
        {1, nullptr}, {250, nullptr}, {275, nullptr}, {279, "v21.txt"}, {304, "gmpf-flash-table.txt"},
        {318, "gmpf-flash-table.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(Entry(listing, c.id).fit) << Entry(listing, c.id).fit->needs;
        Keys keys;
        sim::Settings example;
        if (c.example)
            example = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/" + c.example);
        for (const auto& [key, value] : example.all())
            if (key != "Bad block handling type" && value.number)
                keys.emplace_back(key.c_str(), *value.number);
        const nandjob::JobOutcome out = RunScheme(c.id, keys, 24, true);
        EXPECT_FALSE(out.error && refusals.count(out.error->message)) << out.error->what;
    }
}
