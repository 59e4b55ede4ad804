// The catalogue's whole jobs: every scheme that runs on this build's device, with settings under
// which it runs, erases and programs four devices that carry factory bad blocks inside the
// image, in the areas where schemes keep tables, reserves and boot structures, and on the last
// blocks; a scheme that reads its tables back then does it again on the devices the first job
// left, each socket with one more block marked bad than the first job's tables list (a block
// that went bad in service). An erase-only job on the same devices shows the erase alone.
// After each job, on every socket:
//   - no factory-bad block holds image data: each of its bytes is 0x00 or 0xFF (its marks, and
//     the zero fill or mark pages a scheme may put there), and it keeps its mark;
//   - a block marked bad after the first job keeps its mark and holds what it held before;
//   - the device programmed no page twice without an erase in between (the simulated device's
//     own record);
//   - a socket that passed holds every page with data of the image blocks the job placed (the
//     image blocks below the scheme's program count that the program list holds), its main
//     area byte for byte on some device page; not checked where the scheme transforms the data;
//   - the event log holds no line of the program path's guard ("... not programmed in socket
//     ..."): a scheme should have refused that socket at power-up;
// and the verdict: a socket fails only at power-up (its scheme's own refusal, with its line),
// never at program time or by a job error, and at least one socket passes.
// Every expected value comes from the image and the devices, none from the scheme.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/DeviceDefinition.h"
#include "platform/types.h"
#include "sim/Settings.h"
#include "tools/job/Job.h"
#include "tools/job/JobInput.h"

namespace catalogue {

// An image of its own form: changes the pages of the sample image (the page header and
// pattern mkimage writes) where a scheme's layout needs particular content.
using ImageForm = void (*)(std::vector<u8>& image);

// How a scheme finds the bad blocks again on devices it programmed before.
enum class ReadBack {
    None,      // it scans the factory marks: one job
    Detection, // a second job with "bad block detection" 1, and one with 2
    // It reads no table back, whether or not it writes one: a second job with "bad block
    // detection" 2 (the factory marks, as no table is found); one with 1 is refused at
    // Initialize, before anything is touched.
    MarksOnly,
};

// Partition slots the settings leave out, each given as an unused slot has it: for N from
// `first` to `last`, where the settings have no key `name` (a format with N) followed by the
// first key of `unused`, every key of `unused` ("Start = 0xFFFFFFFF, End = 0xFFFFFFFF, Length
// = 0": key suffixes and values, comma-separated).
struct Slots {
    const char* name = nullptr; // with "%u" where the number goes; none: no slots
    u32 first = 1, last = 0;
    const char* unused = "Start = 0xFFFFFFFF, End = 0xFFFFFFFF, Length = 0";
};

// Pages first..last of image block `block`.
struct Pages {
    u32 block, first, last;
};

// Device blocks first to last.
struct Blocks {
    u32 first, last;
};

// What a number of a setting counts where it is not blocks: pages, bytes of main areas, or
// bytes of main and spare areas.
enum class Unit { Blocks, Pages, MainBytes, BlockBytes };

// The unit of the settings whose keys start with `prefix`.
struct KeyUnit {
    const char* prefix;
    Unit unit;
};

// One id of the catalogue and the job that shows it.
struct Record {
    u32 id;
    // Job settings as a settings file writes them, "Bad block handling type" aside; with
    // `example`, the keys to add to or change in that file's.
    const char* settings;
    u32 image_blocks; // the sample image's size
    // Blocks of the sample image that hold its pages, from the first on; the rest is blank
    // (0xFF). 0: all of them.
    u32 data_blocks = 0;
    ImageForm form = nullptr;      // none: the sample image as it is
    const char* sockets = nullptr; // a sockets file's statements; none: the example set
    Slots slots = {};
    ReadBack read_back = ReadBack::None;
    // The scheme writes the image's main areas otherwise than they are (ECC bytes inside the
    // main area, swapped bytes, headers, compression): the placed pages are not looked for.
    bool transformed = false;
    // Image pages the layout leaves out or writes with content of its own, by its definition:
    // not looked for.
    std::vector<Pages> own_pages = {};
    // A settings file of examples/schemes whose settings the job takes first.
    const char* example = nullptr;
    // Why the scheme's own pages (its tables, headers, maps, markers) follow how far the image
    // reaches, where its layout ties them to the image; none: they do not.
    const char* own_pages_follow_image = nullptr;

    // For the generated jobs (generator.h):
    // Device blocks the layout keeps for its tables, reserves or replacements: a bad block there
    // may change the layout.
    std::vector<Blocks> kept = {};
    // The same, as areas of the settings (a start with an end or a size): their key prefixes
    // ("RBA area:", "QMP Partition 2").
    std::vector<const char*> kept_areas = {};
    // The partitions (key prefixes, "QMP Partition 1") whose declared length the layout does not
    // count against their bad blocks: laid block for block, or served by a layout of their own.
    std::vector<const char*> uncounted = {};
    // The scheme's own limit of bad blocks a socket with the job's settings, where it is not
    // "BB: max allowed": bad blocks up to it, anywhere on the device, keep a socket within
    // every count the scheme makes of them.
    u32 (*bad_limit)(const sim::Settings& settings) = nullptr;
    // The units of the settings that count otherwise than in blocks (by key prefix).
    std::vector<KeyUnit> units = {};
    // Blocks of a v2.1 "QMP Data Offset" that the layout does not move the image by: image
    // block b goes to device block b less the offset's blocks less these.
    u32 data_offset_less = 0;
    // Image blocks the layout never programs, whatever a partition's keys cover: padding its
    // definition fixes (a boot area's blocks behind the boot code), named in the summary.
    std::vector<Blocks> unlaid = {};
};

// What a job showed that must not be.
enum class Property {
    BadBlockData,  // a factory-bad block holds image data
    MarkLost,      // a block marked bad lost its mark, or one marked in service was written
    DoubleProgram, // a page programmed twice without an erase
    MissingPage,   // a passed socket lacks a placed image page
    GuardLine,     // the program path's guard refused image data
    LateFailure,   // a socket failed other than at power-up, or the job failed
    NonePassed,    // no socket passed: the job shows nothing
    NothingPlaced, // the job placed no image page to look for: it shows nothing
    OwnPageMissing, // a page a job with an image to the device's end writes is missing or other
                    // after the same job with the short image
};
const char* property_name(Property p);

struct Finding {
    Property property;
    std::string job; // "first job", "second job, detection N"
    std::string what;
};

// Runs the record's jobs and answers what they showed, in the order found. Environment
// variables that put more on standard output: CATALOGUE_EVENT_LOG, each job's event log;
// CATALOGUE_DEBUG_LOG, its debug channel; CATALOGUE_MISSING_PAGES, every image page a passed
// socket lacks.
std::vector<Finding> run_record(const Record& record);

// The record's image: the sample image, blank past its data blocks, in the record's form.
std::vector<u8> image_of(const Record& record, const DeviceDefinition& device);

// Sets `key` to `value` as it is: a number, text or bytes.
void put_setting(sim::Settings& settings, const std::string& key, const sim::Settings::Value& value);

// The record's own settings: the example file's, then the record's keys ("Bad block handling
// type" left out).
sim::Settings settings_of(const Record& record);

// The record's job, without its image: its settings, `change` applied to them before the unused
// slots are filled in, its sockets and the operations erase and program.
nandjob::JobInput input_of(const Record& record, const DeviceDefinition& device,
                           const std::function<void(sim::Settings&)>& change = {});

// A job of `input` with the image.
std::unique_ptr<nandjob::Job> job_of(nandjob::JobInput input, std::vector<u8> image);

// The record's first job on this build's device (its settings, the example sockets or its own,
// erase and program), without an image: for other tests of the same layouts.
nandjob::JobInput record_input(const Record& record);

// The scheme's own pages do not follow the image's length: one good device is erased and
// programmed with the record's image, and again with that image made as long as the device
// (blank past its end); every page the second job leaves must stand in the first as well. A
// long job that does not pass is a finding too: the blank tail is data no layout needs.
std::vector<Finding> own_pages_with_a_short_image(const Record& record);

// "id N", for test names and messages.
void PrintTo(const Record& record, std::ostream* os);

// The example sockets file's statements (examples/schemes/sockets.txt).
const std::string& example_sockets();

// The families' records.
std::span<const Record> skip_records();
std::span<const Record> partition_records();
std::span<const Record> partition_other_records();
std::span<const Record> controller_ecc_records();
std::span<const Record> table_records();
std::span<const Record> boot_records();
std::span<const Record> reserve_records();
std::span<const Record> ftl_records();

} // namespace catalogue
