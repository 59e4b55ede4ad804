#include "catalogue/catalogue_job.h"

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

constexpr int kProgramList = 1;
constexpr const char* kGuardLine = " not programmed in socket ";

struct Shape {
    u32 pages, main_bytes, page_bytes;
};

Shape shape_of(const DeviceDefinition& device)
{
    const sim::NandGeometry g = nandjob::device_geometry(device);
    return Shape{g.pages, g.main_bytes(), g.page_bytes()};
}

bool only_marks_and_blank(const std::vector<u8>& page)
{
    return std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0x00 || b == 0xFF; });
}

bool erased(const u8* bytes, std::size_t n)
{
    return std::all_of(bytes, bytes + n, [](u8 b) { return b == 0xFF; });
}

// The page header mkimage writes: the image block and page, big-endian.
std::string header_text(const u8* main)
{
    return strprintf("header block %u page %u", load_be32(main), load_be32(main + 4));
}

// The socket as the host numbers it, and its index.
std::string socket_text(std::size_t s)
{
    return strprintf("socket %zu (index %zu)", 4 - s, s);
}

// The block a second job finds marked bad in each socket beside the factory-bad ones, with what
// it held when that job began.
struct InServiceMark {
    u32 block = 0;
    std::map<u32, std::vector<u8>> pages; // by page, as the job began
};

struct Checker {
    const Record& record;
    const std::vector<u8>& image;
    Shape shape;
    std::vector<u32> mark_pages;
    std::string job;
    std::vector<Finding>& found;
    bool programs = true; // the job programs: its placed pages are looked for
    std::array<std::optional<InServiceMark>, 4> in_service{};
    std::size_t sockets_looked_at = 0, pages_looked_for = 0;

    void add(Property p, std::string what) { found.push_back(Finding{p, job, std::move(what)}); }

    // The image blocks the module programs: below the scheme's program count, in the program
    // list.
    std::vector<u32> placed_blocks(nandjob::Job& j) const
    {
        std::vector<u32> placed;
        const u32 count = j.program_count().value_or(0);
        const u32 blocks = static_cast<u32>(image.size() / (std::size_t{shape.pages} * shape.page_bytes));
        for (u32 b = 0; b < blocks && b < count; ++b)
            if (j.programmer().host().SectorSelectGet(kProgramList, b))
                placed.push_back(b);
        return placed;
    }

    bool own_page(u32 block, u32 page) const
    {
        return std::any_of(record.own_pages.begin(), record.own_pages.end(),
                           [&](const Pages& p) { return p.block == block && p.first <= page && page <= p.last; });
    }

    void bad_blocks(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s)
    {
        for (const auto& [row, bytes] : nand.programmed()) {
            const u32 block = row / shape.pages;
            if (!bad.count(block) || only_marks_and_blank(bytes))
                continue;
            add(Property::BadBlockData,
                strprintf("%s: factory-bad block %u page %u holds data (%s)", socket_text(s).c_str(), block,
                          row % shape.pages, header_text(bytes.data()).c_str()));
            return; // the first page tells the block; the rest follow from it
        }
    }

    // Every mark page of a factory-bad block still shows its mark (the first spare byte 0x00).
    void marks_kept(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s)
    {
        for (u32 block : bad)
            for (u32 p : mark_pages)
                if (nand.page(block, p)[shape.main_bytes] != 0x00) {
                    add(Property::MarkLost, strprintf("%s: factory-bad block %u lost its mark on page %u",
                                                      socket_text(s).c_str(), block, p));
                    return;
                }
    }

    // The block marked in service holds what it held as the job began: its mark, and nothing
    // written, nothing erased.
    void in_service_kept(const sim::SimNand& nand, std::size_t s)
    {
        const std::optional<InServiceMark>& m = in_service[s];
        if (!m)
            return;
        for (u32 p = 0; p < shape.pages; ++p) {
            const auto it = m->pages.find(p);
            const std::vector<u8> before = it != m->pages.end() ? it->second : std::vector<u8>(shape.page_bytes, 0xFF);
            if (nand.page(m->block, p) != before) {
                add(Property::MarkLost, strprintf("%s: block %u, marked bad in service, changed on page %u",
                                                  socket_text(s).c_str(), m->block, p));
                return;
            }
        }
    }

    void double_programs(const sim::SimNand& nand, std::size_t s)
    {
        const auto& twice = nand.double_programs();
        if (twice.empty())
            return;
        const sim::PageAddress first = twice.front();
        const std::vector<u8> now = nand.page(first.block, first.page);
        add(Property::DoubleProgram,
            strprintf("%s: %zu page programs onto programmed pages, the first block %u page %u (now %s)",
                      socket_text(s).c_str(), twice.size(), first.block, first.page, header_text(now.data()).c_str()));
    }

    // Every page with data of the placed image blocks must stand somewhere on the device, its
    // main area unchanged. Device pages are found by their first eight bytes (the page header).
    void placed_pages(const sim::SimNand& nand, const std::vector<u32>& placed, std::size_t s)
    {
        std::multimap<u64, const std::vector<u8>*> by_header;
        for (const auto& [row, bytes] : nand.programmed())
            by_header.emplace(load_be64(bytes.data()), &bytes);
        std::vector<u32> missing_blocks;
        std::size_t missing_pages = 0;
        std::string first_missing;
        ++sockets_looked_at;
        for (u32 b : placed) {
            bool block_missing = false;
            for (u32 p = 0; p < shape.pages; ++p) {
                if (own_page(b, p))
                    continue;
                const u8* page = image.data() + (std::size_t{b} * shape.pages + p) * shape.page_bytes;
                if (erased(page, shape.page_bytes))
                    continue;
                ++pages_looked_for;
                const auto [first, last] = by_header.equal_range(load_be64(page));
                const bool held = std::any_of(first, last, [&](const auto& entry) {
                    return std::equal(page, page + shape.main_bytes, entry.second->begin());
                });
                if (!held) {
                    if (std::getenv("CATALOGUE_MISSING_PAGES"))
                        std::printf("id %u, %s, %s: no image block %u page %u\n", record.id, job.c_str(),
                                    socket_text(s).c_str(), b, p);
                    if (missing_pages == 0)
                        first_missing = strprintf(", the first block %u page %u", b, p);
                    ++missing_pages;
                    block_missing = true;
                }
            }
            if (block_missing)
                missing_blocks.push_back(b);
        }
        if (missing_blocks.empty())
            return;
        std::string blocks;
        for (std::size_t i = 0; i < missing_blocks.size() && i < 8; ++i)
            blocks += (i ? " " : "") + std::to_string(missing_blocks[i]);
        if (missing_blocks.size() > 8)
            blocks += strprintf(" and %zu more", missing_blocks.size() - 8);
        add(Property::MissingPage, strprintf("%s passed without %zu pages of image blocks %s%s", socket_text(s).c_str(),
                                             missing_pages, blocks.c_str(), first_missing.c_str()));
    }

    void verdict(const nandjob::JobOutcome& out)
    {
        if (out.error)
            add(Property::LateFailure, "the job failed: " + out.error->what);
        std::size_t pos = out.event_log.find(kGuardLine);
        if (pos != std::string::npos) {
            const std::size_t begin = out.event_log.rfind('\n', pos);
            const std::size_t end = out.event_log.find('\n', pos);
            add(Property::GuardLine,
                out.event_log.substr(begin == std::string::npos ? 0 : begin + 1,
                                     end == std::string::npos ? std::string::npos : end - begin - 1));
        }
        bool passed = false;
        for (std::size_t s = 0; s < 4; ++s) {
            const nandjob::SocketOutcome& o = out.sockets[s];
            using R = nandjob::SocketOutcome::Result;
            passed = passed || o.result == R::Passed;
            if (o.result != R::Failed)
                continue;
            if (!o.host_failure.empty())
                add(Property::LateFailure, socket_text(s) + " failed by the host: " + o.host_failure);
            else if (!o.first_failure)
                add(Property::LateFailure, socket_text(s) + " failed without a failure report");
            else if (o.first_failure->during != "power-up")
                add(Property::LateFailure,
                    strprintf("%s failed at %s (operation %u, address 0x%X, data %u)", socket_text(s).c_str(),
                              o.first_failure->during.c_str(), static_cast<unsigned>(o.first_failure->report.op),
                              static_cast<unsigned>(o.first_failure->report.address),
                              static_cast<unsigned>(o.first_failure->report.data)));
        }
        if (!passed)
            add(Property::NonePassed, "no socket passed");
    }

    void check(nandjob::Job& j, const nandjob::JobOutcome& out)
    {
        if (std::getenv("CATALOGUE_EVENT_LOG"))
            std::printf("--- id %u, %s: event log\n%s--- end\n", record.id, job.c_str(), out.event_log.c_str());
        if (std::getenv("CATALOGUE_DEBUG_LOG"))
            std::printf("--- id %u, %s: debug log\n%s--- end\n", record.id, job.c_str(), out.debug_log.c_str());
        const std::vector<u32> placed = placed_blocks(j);
        for (std::size_t s = 0; s < 4; ++s) {
            if (!j.spec().sockets[s].populated)
                continue;
            const std::set<u32> bad(j.spec().sockets[s].bad_blocks.begin(), j.spec().sockets[s].bad_blocks.end());
            const sim::SimNand& nand = j.programmer().nand(static_cast<int>(s));
            bad_blocks(nand, bad, s);
            marks_kept(nand, bad, s);
            in_service_kept(nand, s);
            double_programs(nand, s);
            if (programs && !record.transformed && out.sockets[s].result == nandjob::SocketOutcome::Result::Passed)
                placed_pages(nand, placed, s);
        }
        verdict(out);
        if (programs && !record.transformed && sockets_looked_at > 0 && pages_looked_for == 0)
            add(Property::NothingPlaced, "no placed image block holds data");
        sockets_looked_at = pages_looked_for = 0;
    }
};

std::string examples_dir()
{
    return (std::filesystem::path(EXAMPLES_DIR) / "schemes").string();
}

// The keys and values of a slot's "Start = 0xFFFFFFFF, End = ..." text.
std::vector<std::pair<std::string, u32>> slot_keys(const std::string& text)
{
    std::vector<std::pair<std::string, u32>> keys;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t eq = item.find('=');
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
    const auto keys = slot_keys(slots.unused);
    for (u32 n = slots.first; n <= slots.last; ++n) {
        std::string name = slots.name;
        name.replace(name.find("%u"), 2, std::to_string(n));
        name += " ";
        if (settings.find(name + keys.front().first))
            continue;
        for (const auto& [key, value] : keys)
            settings.set_number(name + key, value);
    }
}

// The record's image: the sample image, blank past its data blocks, in the record's form.
std::vector<u8> image_of(const Record& record, const DeviceDefinition& device)
{
    std::vector<u8> image;
    if (record.data_blocks == 0 || record.data_blocks >= record.image_blocks) {
        image = nandjob::sample_image(device, record.image_blocks);
    } else {
        image = nandjob::sample_image(device, record.data_blocks);
        const sim::NandGeometry g = nandjob::device_geometry(device);
        image.resize(std::size_t{record.image_blocks} * g.pages * g.page_bytes(), 0xFF);
    }
    if (record.form)
        record.form(image);
    return image;
}

// The record's job, without its image.
nandjob::JobInput input_of(const Record& record, const DeviceDefinition& device)
{
    nandjob::JobInput input;
    if (record.example)
        input.settings = sim::Settings::from_file(examples_dir() + "/" + record.example);
    const sim::Settings own = sim::Settings::from_text(record.settings, strprintf("record %u", record.id));
    for (const auto& [key, value] : own.all()) {
        input.settings.erase(key);
        if (value.number)
            input.settings.set_number(key, *value.number);
        else if (value.is_text)
            input.settings.set_text(key, std::string(value.data.begin(), value.data.end()));
        else
            input.settings.set_bytes(key, value.data);
    }
    input.settings.erase("Bad block handling type");
    input.settings.set_number("Bad block handling type", record.id);
    if (const Slots& slots = record.slots; slots.name)
        add_unused_slots(input.settings, slots);
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    const std::string sockets = record.sockets ? record.sockets : example_sockets();
    input.sockets = nandjob::parse_sockets(sockets, strprintf("record %u sockets", record.id), ".",
                                           nandjob::device_geometry(device));
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}

// A job of `input` with the image.
std::unique_ptr<nandjob::Job> job_of(nandjob::JobInput input, const std::vector<u8>& image)
{
    input.image = image;
    return std::make_unique<nandjob::Job>(std::move(input));
}

} // namespace

const char* property_name(Property p)
{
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

std::vector<u8> record_image(const Record& record)
{
    return image_of(record, build_device());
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
    again.settings.erase("bad block detection");
    again.settings.set_number("bad block detection", 1);
    const std::unique_ptr<nandjob::Job> job = job_of(std::move(again), image_of(record, build_device()));
    std::array<std::map<u32, std::vector<u8>>, 4> before;
    for (std::size_t s = 0; s < 4; ++s)
        before[s] = job->programmer().nand(static_cast<int>(s)).programmed();
    const nandjob::JobOutcome out = job->run();
    const std::string name = "second job, detection 1";
    if (!out.error || out.error->code != 553u || out.error->what.find("initialize") != 0)
        found.push_back({Property::LateFailure, name,
                         "not refused at Initialize: " + (out.error ? out.error->what : std::string("no error"))});
    for (std::size_t s = 0; s < 4; ++s)
        if (job->programmer().nand(static_cast<int>(s)).programmed() != before[s])
            found.push_back({Property::LateFailure, name, strprintf("socket index %zu was programmed", s)});
}

namespace {

// A block the first job wrote, not factory-bad, whose mark bytes it left 0xFF: a mark there
// can only be a bad block's, so a later job must keep it whatever the tables say. The lowest
// such block from block 1 on.
std::optional<u32> block_to_mark(const std::map<u32, std::vector<u8>>& left, const std::set<u32>& bad,
                                 const std::vector<u32>& mark_pages, const Shape& shape)
{
    std::set<u32> written;
    for (const auto& [row, bytes] : left)
        written.insert(row / shape.pages);
    for (u32 block : written) {
        if (block == 0 || bad.count(block))
            continue;
        const bool marks_blank = std::all_of(mark_pages.begin(), mark_pages.end(), [&](u32 p) {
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
    Checker checker{record, image, shape_of(device), sim::bad_block_mark_pages(device), "first job", found};
    std::array<std::map<u32, std::vector<u8>>, 4> left;
    // A socket that passed the first job: the second jobs leave its device as that job left it.
    std::optional<std::size_t> kept;
    {
        const std::unique_ptr<nandjob::Job> job = job_of(input, image);
        const nandjob::JobOutcome out = job->run();
        checker.check(*job, out);
        for (std::size_t s = 0; s < 4; ++s) {
            if (!input.sockets[s].populated)
                continue;
            left[s] = job->programmer().nand(static_cast<int>(s)).programmed();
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
        checker.programs = false;
        checker.check(*job, out);
        checker.programs = true;
    }
    if (record.read_back == ReadBack::None)
        return found;
    for (const u32 detection : {1u, 2u}) {
        if (detection == 1 && record.read_back == ReadBack::MarksOnly) {
            refused_detection_1(record, input, found);
            continue;
        }
        nandjob::JobInput again = input;
        again.settings.erase("bad block detection");
        again.settings.set_number("bad block detection", detection);
        const std::unique_ptr<nandjob::Job> job = job_of(std::move(again), image);
        for (std::size_t s = 0; s < 4; ++s) {
            sim::SimNand& nand = job->programmer().nand(static_cast<int>(s));
            for (const auto& [row, bytes] : left[s])
                nand.load_page(row / checker.shape.pages, row % checker.shape.pages, bytes);
            checker.in_service[s].reset();
            // Where a scheme fails a socket for a block marked in service, the socket kept as
            // the first job left it still shows the job.
            if (!input.sockets[s].populated || kept == s)
                continue;
            const std::set<u32> bad(input.sockets[s].bad_blocks.begin(), input.sockets[s].bad_blocks.end());
            const std::optional<u32> block = block_to_mark(left[s], bad, checker.mark_pages, checker.shape);
            if (!block)
                continue;
            nand.mark_bad(*block, checker.mark_pages);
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
