/*
 * Turns a record into an image and a job input, runs the jobs on simulated devices and hands each
 * finished run to one Checker. What the first job programmed is copied out before that job is
 * destroyed, then loaded into the fresh devices of the second jobs that are expected to run. In
 * those, most sockets get one more bad block where a suitable one exists, and the Checker is given
 * a snapshot of it. Loading, marking, snapshot and run must therefore stay in that order.
 */
#include "catalogue/catalogue_job.h"
#include "catalogue/checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"
#include "tools/job/JobInput.h"
#include "tools/job/SampleImage.h"
#include "tools/job/SocketsFile.h"

namespace catalogue {
namespace {

std::string examples_dir()
{
    return (std::filesystem::path(EXAMPLES_DIR) / "schemes").string();
}

// The keys and values of a slot's "Start = 0xFFFFFFFF, End = ..." text.
std::vector<std::pair<std::string, u32>> slot_keys(const std::string& text)
{
    // Splits at commas, then at the first '=' of each item, keeping the order of the text. "Start
    // = 0xFFFFFFFF, Length = 0" gives {"Start", 0xFFFFFFFF} and {"Length", 0}. Each item needs a
    // number that parse_u32 accepts, because the result is dereferenced without a test.
    std::vector<std::pair<std::string, u32>> keys;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t eq = item.find('=');
        // Strips spaces only, not tabs or line ends. For text that is all spaces the first erase
        // clears the string; the second search then finds nothing, and its npos + 1 wraps to 0,
        // which is a valid position in an empty string.
        const auto trim = [](std::string t) {
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            return t;
        };
        keys.emplace_back(trim(item.substr(0, eq)), *sim::parse_u32(trim(item.substr(eq + 1))));
    }
    return keys;
}

void add_unused_slots(sim::Settings& settings, const Slots& slots)
{
    // The text must name at least one key, since the first one decides below whether a slot is
    // already in use.
    const auto keys = slot_keys(slots.unused);
    for (u32 n = slots.first; n <= slots.last; ++n) {
        std::string name = slots.name;
        // The slot name must contain "%u", as replace throws when find returns npos. "QMP
        // Partition %u" with n = 3 becomes "QMP Partition 3", and the space added next joins it to
        // a key such as "Start".
        name.replace(name.find("%u"), 2, std::to_string(n));
        name += " ";
        // A slot that has its first key counts as given and is left alone, even if its other keys
        // are absent.
        if (settings.find(name + keys.front().first))
            continue;
        for (const auto& [key, value] : keys)
            settings.set_number(name + key, value);
    }
}

} // namespace

// The record's image: the sample image, blank past its data blocks, in the record's form.
std::vector<u8> image_of(const Record& record, const DeviceDefinition& device)
{
    std::vector<u8> image;
    // Zero data blocks means that the whole image is data, and a count at or above the image's
    // size comes to the same. With 100 image blocks and 40 data blocks, the other branch makes 40
    // blocks of sample and appends 60 blocks of 0xFF.
    if (record.data_blocks == 0 || record.data_blocks >= record.image_blocks) {
        image = nandjob::sample_image(device, record.image_blocks);
    } else {
        image = nandjob::sample_image(device, record.data_blocks);
        const sim::NandGeometry g = nandjob::device_geometry(device);
        image.resize(std::size_t{record.image_blocks} * g.pages * g.page_bytes(), 0xFF);
    }
    // The form runs last, so it gets the image at full length and can also write into the blank
    // tail.
    if (record.form)
        record.form(image);
    return image;
}

void put_setting(sim::Settings& settings, const std::string& key, const sim::Settings::Value& value)
{
    // The old value goes first, so that a key which changes from one kind of value to another does
    // not meet its earlier entry.
    settings.erase(key);
    if (value.number)
        settings.set_number(key, *value.number);
    else if (value.is_text)
        settings.set_text(key, std::string(value.data.begin(), value.data.end()));
    else
        settings.set_bytes(key, value.data);
}

sim::Settings settings_of(const Record& record)
{
    sim::Settings settings;
    if (record.example)
        settings = sim::Settings::from_file(examples_dir() + "/" + record.example);
    // The record's text is parsed apart from the example and merged key by key, so a key given in
    // both takes the record's value and the example's other keys stay.
    const sim::Settings own = sim::Settings::from_text(record.settings, strprintf("record %u", record.id));
    for (const auto& [key, value] : own.all())
        put_setting(settings, key, value);
    // The type comes from the record's id alone: input_of sets it, and a type named in an example
    // file must not get through.
    settings.erase("Bad block handling type");
    return settings;
}

nandjob::JobInput input_of(const Record& record, const DeviceDefinition& device,
                           const std::function<void(sim::Settings&)>& change)
{
    nandjob::JobInput input;
    input.settings = settings_of(record);
    // Set before the change is applied, so a caller's change can still replace it.
    input.settings.set_number("Bad block handling type", record.id);
    if (change)
        change(input.settings);
    // Comes after the change, so a slot that the change fills in is seen as given and is not
    // overwritten with unused values.
    if (const Slots& slots = record.slots; slots.name)
        add_unused_slots(input.settings, slots);
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    const std::string sockets = record.sockets ? record.sockets : example_sockets();
    input.sockets = nandjob::parse_sockets(sockets, strprintf("record %u sockets", record.id), ".",
                                           nandjob::device_geometry(device));
    // Derived from the parsed sockets, so it replaces whatever the settings said and cannot
    // disagree with the sockets the job gets.
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}

std::unique_ptr<nandjob::Job> job_of(nandjob::JobInput input, std::vector<u8> image)
{
    // Both parameters are taken by value: a caller that passes an lvalue keeps its own copy for
    // the next job, as run_record does with its input and image.
    input.image = std::move(image);
    return std::make_unique<nandjob::Job>(std::move(input));
}

const char* property_name(Property p)
{
    // Without a default case a compiler can warn when a new Property has no text here; the "?"
    // serves only values outside the enumeration.
    switch (p) {
    case Property::BadBlockData: return "image data on a factory-bad block";
    case Property::MarkLost: return "a bad block's mark erased or its block written";
    case Property::DoubleProgram: return "a page programmed twice without an erase";
    case Property::MissingPage: return "a passed socket lacks placed image pages";
    case Property::GuardLine: return "the program path's guard refused image data";
    case Property::LateFailure: return "a failure other than a refusal at power-up";
    case Property::NonePassed: return "no socket passed";
    case Property::NothingPlaced: return "the job placed no image page to look for";
    case Property::OwnPageMissing: return "a page the job writes for an image to the device's end is missing";
    }
    return "?";
}

nandjob::JobInput record_input(const Record& record)
{
    return input_of(record, build_device());
}

void PrintTo(const Record& record, std::ostream* os)
{
    *os << "id " << record.id;
}

const std::string& example_sockets()
{
    // Read once, at the first call, and kept for the rest of the process. A file that cannot be
    // opened gives an empty string and no error at this point.
    static const std::string text = [] {
        std::ifstream in(examples_dir() + "/sockets.txt");
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

// A scheme that reads no table: "bad block detection" 1 is refused at Initialize, and no
// device is touched.
void refused_detection_1(const Record& record, const nandjob::JobInput& input, std::vector<Finding>& found)
{
    nandjob::JobInput again = input;
    again.settings.set_number("bad block detection", 1);
    const std::unique_ptr<nandjob::Job> job = job_of(std::move(again), image_of(record, build_device()));
    // Taken once the job has its devices but before it runs, so pages put there while the job was
    // set up do not count as changes.
    std::array<std::map<u32, std::vector<u8>>, 4> before;
    for (std::size_t s = 0; s < 4; ++s)
        before[s] = job->programmer().nand(static_cast<int>(s)).programmed();
    const nandjob::JobOutcome out = job->run();
    const std::string name = "second job, detection 1";
    // The refusal has to match in three ways: there is an error, its code is 553, and its text
    // begins with "initialize" (found at position 0, not somewhere later).
    if (!out.error || out.error->code != 553u || out.error->what.find("initialize") != 0)
        found.push_back({Property::LateFailure, name,
                         "not refused at Initialize: " + (out.error ? out.error->what : std::string("no error"))});
    // Comparing the whole maps catches a page added, removed or altered.
    for (std::size_t s = 0; s < 4; ++s)
        if (job->programmer().nand(static_cast<int>(s)).programmed() != before[s])
            found.push_back({Property::LateFailure, name, strprintf("socket index %zu was programmed", s)});
}

namespace {

// A block the first job wrote, not factory-bad, whose mark bytes it left 0xFF: a mark there
// can only be a bad block's, so a later job must keep it whatever the tables say. The lowest
// such block from block 1 on.
std::optional<u32> block_to_mark(const std::map<u32, std::vector<u8>>& left, const std::set<u32>& bad,
                                 const Shape& shape)
{
    // Rows become block numbers by division: with 64 pages a block, row 130 is page 2 of block 2.
    // The set is ordered, so the first block that qualifies below is the lowest.
    std::set<u32> written;
    for (const auto& [row, bytes] : left)
        written.insert(row / shape.pages);
    for (u32 block : written) {
        if (block == 0 || bad.count(block))
            continue;
        const bool marks_blank = std::all_of(mark_pages().begin(), mark_pages().end(), [&](u32 p) {
            // A mark page that was never programmed is blank and qualifies. Otherwise the byte
            // tested is the first one of the spare area, at offset main_bytes.
            const auto it = left.find(block * shape.pages + p);
            return it == left.end() || it->second[shape.main_bytes] == 0xFF;
        });
        if (marks_blank)
            return block;
    }
    return std::nullopt;
}

} // namespace

std::vector<Finding> run_record(const Record& record)
{
    const DeviceDefinition device = build_device();
    std::vector<Finding> found;
    const std::vector<u8> image = image_of(record, device);
    const nandjob::JobInput input = input_of(record, device);
    Checker checker{record, image, shape_of(device), "first job", found};
    std::array<std::map<u32, std::vector<u8>>, 4> left;
    // A socket that passed the first job: the second jobs leave its device as that job left it.
    std::optional<std::size_t> kept;
    {
        const std::unique_ptr<nandjob::Job> job = job_of(input, image);
        const nandjob::JobOutcome out = job->run();
        checker.check(*job, out);
        for (std::size_t s = 0; s < 4; ++s) {
            // An empty socket keeps an empty map in left, so nothing is loaded for it later.
            if (!input.sockets[s].populated)
                continue;
            left[s] = job->programmer().nand(static_cast<int>(s)).programmed();
            // Overwritten by each later socket that passed, so the highest such index is the one
            // kept. It stays empty when none passed.
            if (out.sockets[s].result == nandjob::SocketOutcome::Result::Passed)
                kept = s;
        }
    }
    {
        // The erase alone, on the blank devices with their factory-bad blocks.
        nandjob::JobInput erase = input;
        erase.operations = {nandjob::Operation::Erase};
        const std::unique_ptr<nandjob::Job> job = job_of(std::move(erase), image);
        const nandjob::JobOutcome out = job->run();
        checker.job = "erase-only job";
        // This job programs nothing, so a search for image pages would report all of them missing.
        // The flag is set back afterwards for the second jobs.
        checker.look_for_placed = false;
        checker.check(*job, out);
        checker.look_for_placed = true;
    }
    if (record.read_back == ReadBack::None)
        return found;
    for (const u32 detection : {1u, 2u}) {
        if (detection == 1 && record.read_back == ReadBack::MarksOnly) {
            refused_detection_1(record, input, found);
            continue;
        }
        nandjob::JobInput again = input;
        again.settings.set_number("bad block detection", detection);
        // The new job comes with its own devices, so the first job's pages have to be put back
        // before it runs.
        const std::unique_ptr<nandjob::Job> job = job_of(std::move(again), image);
        for (std::size_t s = 0; s < 4; ++s) {
            sim::SimNand& nand = job->programmer().nand(static_cast<int>(s));
            for (const auto& [row, bytes] : left[s])
                nand.load_page(row / checker.shape.pages, row % checker.shape.pages, bytes);
            // Cleared before the early exits below, so that a socket without a further mark has
            // none to be checked against.
            checker.in_service[s].reset();
            // Where a scheme fails a socket for a block marked in service, the socket kept as
            // the first job left it still shows the job.
            if (!input.sockets[s].populated || kept == s)
                continue;
            const std::set<u32> bad(input.sockets[s].bad_blocks.begin(), input.sockets[s].bad_blocks.end());
            const std::optional<u32> block = block_to_mark(left[s], bad, checker.shape);
            if (!block)
                continue;
            // Marked before the copy is made, so the snapshot includes the mark and losing it
            // shows as a change. Pages not programmed are left out of the snapshot, which the
            // Checker reads as blank.
            nand.mark_bad(*block, mark_pages());
            InServiceMark m{*block, {}};
            for (u32 p = 0; p < checker.shape.pages; ++p)
                if (nand.programmed().count(*block * checker.shape.pages + p))
                    m.pages[p] = nand.page(*block, p);
            checker.in_service[s] = std::move(m);
        }
        const nandjob::JobOutcome out = job->run();
        checker.job = strprintf("second job, detection %u", detection);
        checker.check(*job, out);
        checker.in_service = {};
    }
    return found;
}

} // namespace catalogue
