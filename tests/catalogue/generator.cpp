#include "catalogue/generator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "catalogue/checks.h"
#include "catalogue/generator_draws.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "tools/job/SampleImage.h"
#include "tools/job/SocketsFile.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

constexpr u32 kLargeImageBlocks = 256;
constexpr u32 kExtraChecksEvery = 4;
using Dump = std::map<u32, std::vector<u8>>;

const char* result_text(Result r)
{
    switch (r) {
    case Result::NotPopulated: return "not populated";
    case Result::Passed: return "passed";
    case Result::Failed: return "failed";
    case Result::NotCompleted: return "not completed";
    }
    return "?";
}

// A job that ran, with what the checks need of it once it is gone.
struct Ran {
    nandjob::JobOutcome out;
    std::unique_ptr<nandjob::Job> job; // kept for its devices
    std::array<const Dump*, 4> dumps{}; // each socket's programmed pages; empty where absent
    std::array<u64, 4> erases{};
    SocketLayout sockets;
    std::vector<nandjob::Operation> operations;
    std::vector<Breach> checker; // the catalogue's checks, as breaches of property 5
};

// What the event log holds after the power-up's bad-block report lines (the schemes' own lines
// about sockets and blocks), on one line, cut at 300 characters.
std::string after_report(const std::string& log)
{
    std::size_t at = log.rfind("bad blocks= <");
    if (at == std::string::npos)
        at = 0;
    else
        at = log.find('>', at) + 1;
    while (at < log.size() && std::string("0123456789, \n").find(log[at]) != std::string::npos)
        ++at;
    std::string text = log.substr(at, 300);
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

// How socket index `s` ended: its result, the host operation of its first failure and its
// event-log line.
std::string socket_end(const Ran& ran, std::size_t s)
{
    const nandjob::SocketOutcome& o = ran.out.sockets[s];
    std::string text = result_text(o.result);
    if (o.first_failure)
        text += " at " + o.first_failure->during;
    if (!o.host_failure.empty())
        text += " by the host (" + o.host_failure + ")";
    const std::string lines = after_report(ran.out.event_log);
    if (o.result == Result::Failed && !lines.empty())
        text += "; event log after the bad-block report: \"" + lines + "\"";
    return text;
}

// "error N during OPERATION" of an error the module raised; else the runner's reason, its
// numbers left out.
std::string error_kind(const nandjob::JobOutcome& out)
{
    const nandjob::JobError& e = *out.error;
    if (e.code)
        return strprintf("error %u during %s", *e.code, e.what.substr(0, e.what.find(':')).c_str());
    return "the job ended: " + e.what.substr(0, e.what.find_first_of("0123456789"));
}

// The first row at which two dumps differ, as "block B page P".
std::optional<std::string> first_difference(const Dump& a, const Dump& b, u32 pages)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        if (i != a.end() && j != b.end() && i->first == j->first) {
            if (i->second != j->second)
                return strprintf("block %u page %u", i->first / pages, i->first % pages);
            ++i, ++j;
            continue;
        }
        const u32 row = (j == b.end() || (i != a.end() && i->first < j->first)) ? i->first : j->first;
        return strprintf("block %u page %u", row / pages, row % pages);
    }
    return std::nullopt;
}

// The image blocks named in the summary's warning lines ("image blocks 3, 5-9 hold data ...").
std::set<u32> named_blocks(const std::vector<std::string>& warnings)
{
    std::set<u32> named;
    for (const std::string& w : warnings) {
        std::size_t at = w.find("image block");
        if (at == std::string::npos)
            continue;
        at = w.find(' ', at + 11);
        const std::size_t end = w.find(" hold", at);
        std::istringstream runs(w.substr(at, end - at));
        for (std::string run; std::getline(runs, run, ',');) {
            u32 first = 0, last = 0;
            if (std::sscanf(run.c_str(), " %u-%u", &first, &last) == 2)
                for (u32 b = first; b <= last; ++b)
                    named.insert(b);
            else if (std::sscanf(run.c_str(), " %u", &first) == 1)
                named.insert(first);
        }
    }
    return named;
}

bool is_image_page(const std::vector<u8>& image, const Shape& shape, const std::vector<u8>& page)
{
    const u32 block = load_be32(page.data()), p = load_be32(page.data() + 4);
    const std::size_t at = (std::size_t{block} * shape.pages + p) * shape.page_bytes;
    return p < shape.pages && at + shape.page_bytes <= image.size() &&
           std::equal(page.begin(), page.begin() + shape.main_bytes, image.begin() + static_cast<std::ptrdiff_t>(at));
}

class Generator {
public:
    Generator(const Record& record, const GeneratorConfig& config)
        : record_(record), config_(config), device_(build_device()), shape_(shape_of(device_)),
          blocks_(nandjob::device_geometry(device_).blocks)
    {
    }

    GeneratedRun run()
    {
        for (u32 d = 0; d < config_.draws; ++d)
            draw(d);
        return std::move(run_);
    }

private:
    const Record& record_;
    const GeneratorConfig& config_;
    DeviceDefinition device_;
    Shape shape_;
    u32 blocks_;
    GeneratedRun run_;
    std::optional<u32> alone_done_, verify_done_; // the draw that ran them last

    bool alone_due(u32 d) const { return !alone_done_ || d >= *alone_done_ + kExtraChecksEvery; }
    bool verify_due(u32 d) const { return !verify_done_ || d >= *verify_done_ + kExtraChecksEvery; }

    // One settings-and-image draw: its job on good devices, then its bad-block draws.
    void draw(u32 d)
    {
        Rng rng(config_.seed, record_.id, d);
        ++run_.draws;
        Draws draws(record_, device_, rng);
        const SettingsDraw settings = d == 0 ? SettingsDraw{} : draws.settings();
        const nandjob::JobInput base = input_of(record_, device_, [&](sim::Settings& s) { settings.apply(s); });
        const u32 limit = bad_limit(base.settings);
        const ImageDraw image = d == 0 ? draws.record_image() : draws.image(base.settings, limit);
        const JobText text{record_.id, config_.seed, d, settings.text, image.text};

        const Ran good = run_job(base, image.image, good_sockets(), false);
        if (!good_devices(good, text))
            return;
        unnamed_data(good, image.image, text.with(good.sockets, false, ""));
        const std::vector<Area> areas = areas_of(record_, base.settings, shape_, blocks_);
        // An image that reaches far into the device costs a second or more a job: one bad-block
        // draw on it.
        const bool large = image.image.size() > std::size_t{kLargeImageBlocks} * shape_.block_bytes();
        for (u32 b = 0; b < (large ? std::min(config_.bad_draws, 1u) : config_.bad_draws); ++b) {
            const std::size_t socket = rng.below(4);
            const BadDraw bad = draws.bad_blocks(socket, *good.dumps[socket], areas, limit);
            SocketLayout sockets = good_sockets();
            sockets[bad.socket].bad = bad.blocks;
            // Each id runs a socket alone and a job with verify on the first draw whose socket
            // with bad blocks failed (or, by chance, passed), and again `kExtraChecksEvery` draws
            // later.
            mixed_job(Mixed{good, base, image.image, sockets, limit, areas, text, bad.kind}, [&](Result r) {
                if (large || !alone_due(d) || (r == Result::Passed && !rng.chance(30)))
                    return false;
                alone_done_ = d;
                return true;
            }, [&](Result r) {
                if (large || !verify_due(d) || (r == Result::Passed && !rng.chance(30)))
                    return false;
                verify_done_ = d;
                return true;
            });
        }
    }

    // A job with bad blocks in some sockets and what it is checked against.
    struct Mixed {
        const Ran& good;
        const nandjob::JobInput& base;
        const std::vector<u8>& image;
        const SocketLayout& sockets;
        u32 limit;
        const std::vector<Area>& areas;
        const JobText& text;
        const std::string& kind;
    };

    // Runs the job and checks it against the job on good devices; `alone` and `verify`, asked
    // with the verdict of a socket with bad blocks, say whether to run that socket alone and the
    // job with verify too.
    void mixed_job(const Mixed& m, const std::function<bool(Result)>& alone, const std::function<bool(Result)>& verify)
    {
        const Ran mixed = run_job(m.base, m.image, m.sockets, false);
        const std::string repro = m.text.with(m.sockets, false, m.kind);
        one_socket(m.good, mixed, repro);
        std::optional<std::size_t> first_bad;
        for (std::size_t s = 0; s < 4; ++s) {
            if (m.sockets[s].bad.empty())
                continue;
            first_bad = first_bad.value_or(s);
            never_needed(m.good, mixed, s, m.limit, m.areas, m.image, repro);
            within_partitions(m.good, mixed, s, m.areas, m.image, repro);
        }
        unnamed_data(mixed, m.image, repro);
        if (!first_bad)
            return;
        const Result r = mixed.out.sockets[*first_bad].result;
        if (alone(r)) {
            SocketLayout lone_sockets = m.sockets;
            for (std::size_t s = 0; s < 4; ++s)
                lone_sockets[s].populated = s == *first_bad;
            const Ran lone = run_job(m.base, m.image, lone_sockets, false);
            alone_socket(mixed, lone, *first_bad, m.text.with(lone_sockets, false, m.kind));
        }
        if (verify(r)) {
            const Ran verified = run_job(m.base, m.image, m.sockets, true);
            same_verdict(mixed, verified, m.text.with(m.sockets, true, m.kind));
        }
    }

public:
    // A draw given in full.
    GeneratedRun fixed(const FixedDraw& f)
    {
        ++run_.draws;
        SettingsDraw settings;
        const sim::Settings given = sim::Settings::from_text(f.settings, "fixed draw");
        for (const auto& [key, value] : given.all()) {
            settings.changes.push_back({key, value.number, {}});
            settings.text += "    " + key + " = " + std::string(value.data.begin(), value.data.end()) + "\n";
        }
        const nandjob::JobInput base = input_of(record_, device_, [&](sim::Settings& s) { settings.apply(s); });
        const u32 limit = bad_limit(base.settings);
        Rng rng(config_.seed, record_.id, 0);
        Draws draws(record_, device_, rng);
        ImageDraw image = draws.record_image();
        const std::size_t block = shape_.block_bytes();
        if (f.image_blocks) {
            image.image.resize(std::size_t{f.image_blocks} * block, 0xFF);
            image.text += strprintf(", cut or extended blank to %u blocks", f.image_blocks);
        }
        for (const Blocks& b : f.data) {
            const std::vector<u8> data = nandjob::sample_blocks(device_, b.first, b.last - b.first + 1);
            if (image.image.size() < std::size_t{b.last + 1} * block)
                image.image.resize(std::size_t{b.last + 1} * block, 0xFF);
            std::copy(data.begin(), data.end(), image.image.begin() + static_cast<std::ptrdiff_t>(b.first * block));
            image.text += strprintf(", blocks %u-%u with mkimage's data of their own", b.first, b.last);
        }
        const JobText text{record_.id, config_.seed, 0, settings.text, image.text};
        const Ran good = run_job(base, image.image, good_sockets(), false);
        if (!good_devices(good, text))
            return std::move(run_);
        unnamed_data(good, image.image, text.with(good.sockets, false, ""));
        const nandjob::SocketSpecs specs =
            nandjob::parse_sockets(f.sockets, "fixed draw", ".", nandjob::device_geometry(device_));
        SocketLayout sockets;
        for (std::size_t s = 0; s < 4; ++s)
            sockets[s] = SocketDraw{specs[s].populated, specs[s].bad_blocks};
        const std::vector<Area> areas = areas_of(record_, base.settings, shape_, blocks_);
        const auto always = [](Result) { return true; };
        mixed_job(Mixed{good, base, image.image, sockets, limit, areas, text, f.what}, always, always);
        return std::move(run_);
    }

private:
    u32 bad_limit(const sim::Settings& settings) const
    {
        const u32 most = settings.number("BB: max allowed").value_or(device_.alg->max_bad_blocks);
        return record_.bad_limit ? std::min(most, record_.bad_limit(settings)) : most;
    }

    static SocketLayout good_sockets() { return SocketLayout{}; }

    Ran run_job(const nandjob::JobInput& base, const std::vector<u8>& image, const SocketLayout& sockets, bool verify)
    {
        ++run_.jobs;
        nandjob::JobInput input = base;
        for (std::size_t s = 0; s < 4; ++s) {
            input.sockets[s] = nandjob::SocketSpec{};
            input.sockets[s].populated = sockets[s].populated;
            input.sockets[s].bad_blocks = sockets[s].bad;
        }
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        if (verify)
            input.operations.push_back(nandjob::Operation::Verify);
        Ran ran;
        ran.sockets = sockets;
        ran.operations = input.operations;
        ran.job = job_of(std::move(input), image);
        nandjob::Job* job = ran.job.get();
        const auto start = std::chrono::steady_clock::now();
        ran.out = job->run();
        if (config_.trace)
            std::printf("id %u: job %u, %s, %lld ms\n", record_.id, run_.jobs, trace_text(ran).c_str(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count()));
        std::vector<Finding> found;
        Checker checker{record_, image, shape_, "", found};
        checker.look_for_placed = false;
        checker.expect_a_pass = false;
        checker.check(*job, ran.out);
        for (const Finding& f : found)
            if (f.what.rfind("the job failed", 0) != 0)
                ran.checker.push_back(Breach{5, property_name(f.property), f.what, ""});
        static const Dump none;
        for (std::size_t s = 0; s < 4; ++s) {
            ran.dumps[s] = &none;
            if (!sockets[s].populated)
                continue;
            const sim::SimNand& nand = job->programmer().nand(static_cast<int>(s));
            ran.dumps[s] = &nand.programmed();
            ran.erases[s] = nand.usage().erases;
        }
        return ran;
    }

    // One line of what a job was and how it ended, for CATALOGUE_TRACE.
    static std::string trace_text(const Ran& ran)
    {
        std::string text;
        for (std::size_t s = 0; s < 4; ++s)
            text += strprintf("%s%zu:%s%s", s ? " " : "", 4 - s,
                              ran.sockets[s].populated ? result_text(ran.out.sockets[s].result) : "absent",
                              ran.sockets[s].bad.empty() ? "" : strprintf("(%zu bad)", ran.sockets[s].bad.size()).c_str());
        if (ran.out.error)
            text += ", " + ran.out.error->what;
        for (const std::string& w : ran.out.warnings)
            text += "; warning: " + w;
        return text;
    }

    void breach(int property, std::string kind, std::string what, const std::string& reproduction)
    {
        run_.breaches.push_back(Breach{property, std::move(kind), std::move(what), reproduction});
    }

    void checker_breaches(const Ran& ran, const std::string& reproduction)
    {
        for (const Breach& b : ran.checker)
            breach(5, b.kind, b.what, reproduction);
    }

    // Property 1: the job on good devices is refused at Initialize, before anything is touched,
    // or passes every socket. Answers whether it passed.
    bool good_devices(const Ran& good, const JobText& text)
    {
        const std::string repro = text.with(good.sockets, false, "");
        // A late failure of a job on good devices is told below as property 1.
        for (const Breach& b : good.checker)
            if (b.kind != property_name(Property::LateFailure))
                breach(5, b.kind, b.what, repro);
        const bool touched = std::any_of(good.dumps.begin(), good.dumps.end(), [](const Dump* d) { return !d->empty(); }) ||
                             std::any_of(good.erases.begin(), good.erases.end(), [](u64 e) { return e > 0; });
        if (good.out.error) {
            const nandjob::JobError& e = *good.out.error;
            const bool at_initialize = e.what.rfind("initialize: ", 0) == 0 && e.code &&
                                       (*e.code == 553 || *e.code == 552 || *e.code == 41);
            const bool by_runner = !e.code && e.what.find("nothing was erased or programmed") != std::string::npos;
            if ((at_initialize || by_runner) && !touched) {
                ++run_.refused;
                return false;
            }
            breach(1, "good devices: " + error_kind(good.out) + (touched ? ", devices touched" : ""), e.what, repro);
            return false;
        }
        bool passed = true;
        for (std::size_t s = 0; s < 4; ++s)
            if (good.out.sockets[s].result != Result::Passed) {
                passed = false;
                const auto& f = good.out.sockets[s].first_failure;
                breach(1, "good devices: a socket " + std::string(result_text(good.out.sockets[s].result)) +
                              (f ? " at " + f->during : std::string()),
                       socket_text(s) + " " + socket_end(good, s), repro);
            }
        return passed;
    }

    // Property 2 for the sockets without bad blocks, and for the job as a whole.
    void one_socket(const Ran& good, const Ran& mixed, const std::string& repro)
    {
        checker_breaches(mixed, repro);
        if (mixed.out.error)
            breach(2, "one socket's bad blocks end the job: " + error_kind(mixed.out), mixed.out.error->what, repro);
        std::string with_bad;
        for (std::size_t s = 0; s < 4; ++s)
            if (!mixed.sockets[s].bad.empty())
                with_bad += "; " + socket_text(s) + " " + socket_end(mixed, s);
        for (std::size_t s = 0; s < 4; ++s) {
            if (!mixed.sockets[s].bad.empty())
                continue;
            const Result r = mixed.out.sockets[s].result;
            if (r != Result::Passed) {
                breach(2, strprintf("a socket without bad blocks %s beside a socket with bad blocks", result_text(r)),
                       socket_text(s) + " " + socket_end(mixed, s) + with_bad, repro);
                continue;
            }
            if (const auto at = first_difference(*good.dumps[s], *mixed.dumps[s], shape_.pages))
                breach(2, "a socket without bad blocks holds other bytes than on good devices",
                       socket_text(s) + ": first at " + *at, repro);
        }
    }

    // Property 2 for the socket with bad blocks: alone in the job it ends the same way.
    void alone_socket(const Ran& mixed, const Ran& lone, std::size_t s, const std::string& repro)
    {
        checker_breaches(lone, repro);
        const Result with = mixed.out.sockets[s].result, alone = lone.out.sockets[s].result;
        if ((with == Result::Passed) != (alone == Result::Passed))
            breach(2, "a socket's verdict alone differs from its verdict beside good sockets",
                   strprintf("%s beside good sockets: %s; alone: %s", socket_text(s).c_str(),
                             socket_end(mixed, s).c_str(), socket_end(lone, s).c_str()),
                   repro);
        else if (const auto at = first_difference(*mixed.dumps[s], *lone.dumps[s], shape_.pages))
            breach(2, "a socket's bytes alone differ from its bytes beside good sockets",
                   socket_text(s) + ": first at " + *at, repro);
    }

    // Property 3: bad blocks, within the limit, only on blocks the job on good devices leaves
    // blank and outside the kept areas change nothing but those blocks.
    void never_needed(const Ran& good, const Ran& mixed, std::size_t s, u32 limit, const std::vector<Area>& areas,
                      const std::vector<u8>& image, const std::string& repro)
    {
        const std::vector<u32>& bad = mixed.sockets[s].bad;
        if (bad.size() > limit || mixed.out.error)
            return;
        for (u32 b : bad)
            if (b == 0 || !blank_in(*good.dumps[s], b) || in_kept(areas, b))
                return;
        if (mixed.out.sockets[s].result != Result::Passed) {
            const std::string shortage = declared_shortage(areas, bad);
            if (!shortage.empty())
                return; // a partition short of its declared Length may fail its socket
            const auto& f = mixed.out.sockets[s].first_failure;
            breach(3, "bad blocks the job leaves blank fail the socket" + (f ? " at " + f->during : std::string()),
                   socket_text(s) + " " + socket_end(mixed, s), repro);
            return;
        }
        // A layout may map a blank image block onto the bad block and move the image blocks
        // behind it: the pages are compared only for an image without blank blocks between its
        // data blocks.
        if (record_.transformed || blank_between(image))
            return;
        const std::set<u32> bad_set(bad.begin(), bad.end());
        const Dump& before = *good.dumps[s];
        const Dump& after = *mixed.dumps[s];
        std::set<u32> rows;
        for (const Dump* d : {&before, &after})
            for (const auto& [row, bytes] : *d)
                if (!bad_set.count(row / shape_.pages) && !in_kept(areas, row / shape_.pages))
                    rows.insert(row);
        for (u32 row : rows) {
            const auto i = before.find(row), j = after.find(row);
            // An image page that moves away or in; a page of the scheme's own may change (its
            // tables list the bad blocks).
            const bool image_before = i != before.end() && is_image_page(image, shape_, i->second);
            const bool image_after = j != after.end() && is_image_page(image, shape_, j->second);
            if (!image_before && !(image_after && i == before.end()))
                continue;
            if (i != before.end() && j != after.end() && i->second == j->second)
                continue;
            const auto describe = [&](Dump::const_iterator it, Dump::const_iterator end, bool from_image) {
                if (it == end)
                    return std::string("blank");
                return from_image ? header_text(it->second.data()) : std::string("a page of the scheme's own");
            };
            breach(3, "bad blocks the job leaves blank move image pages",
                   strprintf("%s device block %u page %u: on good devices %s, here %s", socket_text(s).c_str(),
                             row / shape_.pages, row % shape_.pages, describe(i, before.end(), image_before).c_str(),
                             describe(j, after.end(), image_after).c_str()),
                   repro);
            return;
        }
    }

    // Property 2 for a socket that passes with bad blocks: an image page that the job on good
    // devices puts into a partition (an area with a declared length) stays in it; a partition
    // short of blocks fails its socket rather than spill its data.
    void within_partitions(const Ran& good, const Ran& mixed, std::size_t s, const std::vector<Area>& areas,
                           const std::vector<u8>& image, const std::string& repro)
    {
        if (record_.transformed || mixed.out.sockets[s].result != Result::Passed)
            return;
        const auto blocks_of_pages = [&](const Dump& dump) {
            std::map<u64, u32> at; // image page header -> device block
            for (const auto& [row, bytes] : dump)
                if (is_image_page(image, shape_, bytes))
                    at.emplace(load_be64(bytes.data()), row / shape_.pages);
            return at;
        };
        const std::map<u64, u32> before = blocks_of_pages(*good.dumps[s]), after = blocks_of_pages(*mixed.dumps[s]);
        for (const auto& [page, block] : before) {
            const auto it = after.find(page);
            if (it == after.end())
                continue;
            // The partitions that held the page (they may overlap): it must stay in one of them.
            const Area* left = nullptr;
            bool stays = false;
            for (const Area& a : areas) {
                if (!a.length || a.kept || block < a.first || block > a.last)
                    continue;
                left = left ? left : &a;
                stays = stays || (it->second >= a.first && it->second <= a.last);
            }
            if (!left || stays)
                continue;
            breach(2, "a partition's image data lands outside it and the socket passes",
                   strprintf("%s: image block %u page %u, on device block %u of %s (%u-%u) on good devices, "
                             "here on device block %u",
                             socket_text(s).c_str(), static_cast<u32>(page >> 32), static_cast<u32>(page), block,
                             left->name.c_str(), left->first, left->last, it->second),
                   repro);
            return; // one page tells it
        }
    }

    bool blank_between(const std::vector<u8>& image) const
    {
        const std::size_t block = shape_.block_bytes();
        bool data_seen = false, gap = false;
        for (std::size_t at = 0; at + block <= image.size(); at += block) {
            const bool blank = erased(image.data() + at, block);
            if (!blank && gap)
                return true;
            data_seen = data_seen || !blank;
            gap = gap || (blank && data_seen);
        }
        return false;
    }

    bool blank_in(const Dump& dump, u32 block) const
    {
        const auto it = dump.lower_bound(block * shape_.pages);
        return it == dump.end() || it->first / shape_.pages != block;
    }

    static bool in_kept(const std::vector<Area>& areas, u32 b)
    {
        return std::any_of(areas.begin(), areas.end(), [&](const Area& a) { return a.kept && a.first <= b && b <= a.last; });
    }

    // The partitions that bad blocks leave with fewer good blocks than their declared length.
    static std::string declared_shortage(const std::vector<Area>& areas, const std::vector<u32>& bad)
    {
        std::string text;
        for (const Area& a : areas) {
            if (!a.length)
                continue;
            const u32 inside = static_cast<u32>(
                std::count_if(bad.begin(), bad.end(), [&](u32 b) { return a.first <= b && b <= a.last; }));
            if (inside > 0 && a.last - a.first + 1 - inside < *a.length)
                text += a.name + " ";
        }
        return text;
    }

    // Property 4: every image block with data of which a passed socket lacks a page is named in
    // a warning line.
    void unnamed_data(const Ran& ran, const std::vector<u8>& image, const std::string& repro)
    {
        if (record_.transformed || ran.out.error)
            return;
        const std::set<u32> named = named_blocks(ran.out.warnings);
        const u32 image_blocks = static_cast<u32>(image.size() / shape_.block_bytes());
        for (std::size_t s = 0; s < 4; ++s) {
            if (ran.out.sockets[s].result != Result::Passed)
                continue;
            const PageIndex index(*ran.dumps[s], shape_);
            std::vector<u32> missing;
            for (u32 b = 0; b < image_blocks; ++b) {
                if (named.count(b))
                    continue;
                for (u32 p = 0; p < shape_.pages; ++p) {
                    const u8* page = image.data() + (std::size_t{b} * shape_.pages + p) * shape_.page_bytes;
                    if (!erased(page, shape_.page_bytes) && !index.holds(page)) {
                        missing.push_back(b);
                        break;
                    }
                }
            }
            if (missing.empty())
                continue;
            breach(4, "image data not written and not named in a warning",
                   strprintf("%s passed without pages of image blocks %s; warnings: %s", socket_text(s).c_str(),
                             first_blocks(missing).c_str(), ran.out.warnings.empty() ? "none" : ran.out.warnings.front().c_str()),
                   repro);
            return; // one socket tells it
        }
    }

    // Property 5: the same devices end the same way with verify as without.
    void same_verdict(const Ran& without, const Ran& with, const std::string& repro)
    {
        checker_breaches(with, repro);
        for (std::size_t s = 0; s < 4; ++s) {
            const Result a = without.out.sockets[s].result, b = with.out.sockets[s].result;
            if (a != b)
                breach(5, "the verdict with verify differs from the verdict without",
                       strprintf("%s: erase,program %s; erase,program,verify %s", socket_text(s).c_str(),
                                 socket_end(without, s).c_str(), socket_end(with, s).c_str()),
                       repro);
        }
    }
};

} // namespace

GeneratorConfig GeneratorConfig::from_environment()
{
    GeneratorConfig c;
    const auto number = [](const char* name, u64 fallback) {
        const char* v = std::getenv(name);
        return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
    };
    c.seed = number("CATALOGUE_SEED", c.seed);
    c.draws = static_cast<u32>(number("CATALOGUE_DRAWS", c.draws));
    c.bad_draws = static_cast<u32>(number("CATALOGUE_BAD_DRAWS", c.bad_draws));
    if (const char* ids = std::getenv("CATALOGUE_IDS")) {
        std::istringstream in(ids);
        for (std::string id; std::getline(in, id, ',');)
            if (!id.empty())
                c.ids.insert(static_cast<u32>(std::strtoul(id.c_str(), nullptr, 0)));
    }
    if (const char* file = std::getenv("CATALOGUE_FINDINGS"))
        c.findings_file = file;
    c.trace = std::getenv("CATALOGUE_TRACE") != nullptr;
    return c;
}

namespace {

// Breaches of one kind are told once, by the first job that showed them, with their count; the
// accepted ones not at all. With `findings_file`, they are appended there.
GeneratedRun grouped(const Record& record, GeneratedRun all, const std::string& findings_file)
{
    GeneratedRun run{{}, all.draws, all.jobs, all.refused};
    std::map<std::pair<int, std::string>, std::size_t> seen;
    for (Breach& b : all.breaches) {
        const bool accepted = std::any_of(accepted_breaches().begin(), accepted_breaches().end(), [&](const Accepted& a) {
            return a.id == record.id && a.property == b.property;
        });
        if (accepted)
            continue;
        const auto key = std::make_pair(b.property, b.kind);
        const auto it = seen.find(key);
        if (it == seen.end()) {
            seen.emplace(key, run.breaches.size());
            run.breaches.push_back(std::move(b));
            run.breaches.back().kind += " (1 job)";
        } else {
            Breach& first = run.breaches[it->second];
            const std::size_t open = first.kind.rfind(" (");
            const unsigned n = static_cast<unsigned>(std::strtoul(first.kind.c_str() + open + 2, nullptr, 10)) + 1;
            first.kind = first.kind.substr(0, open) + strprintf(" (%u jobs)", n);
        }
    }
    if (!findings_file.empty()) {
        std::ofstream out(findings_file, std::ios::app);
        out << strprintf("id %u: %u draws, %u jobs, %u refused at Initialize, %zu kinds of breach\n", record.id,
                         run.draws, run.jobs, run.refused, run.breaches.size());
        for (const Breach& b : run.breaches)
            out << strprintf("  property %d: %s\n    %s\n", b.property, b.kind.c_str(), b.what.c_str())
                << b.reproduction;
    }
    return run;
}

const Record* record_of(u32 id)
{
    for (const auto family : {skip_records(), partition_records(), partition_other_records(), controller_ecc_records(),
                              table_records(), boot_records(), reserve_records(), ftl_records()})
        for (const Record& r : family)
            if (r.id == id)
                return &r;
    return nullptr;
}

} // namespace

GeneratedRun run_generated(const Record& record, const GeneratorConfig& config)
{
    return grouped(record, Generator(record, config).run(), config.findings_file);
}

void PrintTo(const FixedDraw& draw, std::ostream* os)
{
    *os << "id " << draw.id << ": " << draw.what;
}

GeneratedRun run_fixed(const FixedDraw& draw)
{
    const Record* record = record_of(draw.id);
    if (!record)
        return GeneratedRun{{Breach{0, "no record", strprintf("no catalogue record for id %u", draw.id), ""}}, 0, 0, 0};
    const GeneratorConfig config = GeneratorConfig::from_environment();
    return grouped(*record, Generator(*record, config).fixed(draw), config.findings_file);
}

std::span<const Accepted> accepted_breaches()
{
    // (id, property, reason): none yet.
    static const std::vector<Accepted> accepted;
    return accepted;
}

} // namespace catalogue
