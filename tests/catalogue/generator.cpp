#include "catalogue/generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "catalogue/generated_checks.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "tools/job/SampleImage.h"
#include "tools/job/SocketsFile.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

constexpr u32 kLargeImageBlocks = 256;
constexpr u32 kExtraChecksEvery = 4;

class Generator {
public:
    Generator(const Record& record, const GeneratorConfig& config)
        : record_(record), config_(config), device_(build_device()), shape_(shape_of(device_)),
          blocks_(nandjob::device_geometry(device_).blocks), checks_(record, shape_, run_.breaches)
    {
    }

    GeneratedRun run()
    {
        for (u32 d = 0; d < config_.draws; ++d)
            draw(d);
        return std::move(run_);
    }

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
        if (!good_job(good, image.image, text))
            return std::move(run_);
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
    const Record& record_;
    const GeneratorConfig& config_;
    DeviceDefinition device_;
    Shape shape_;
    u32 blocks_;
    GeneratedRun run_;
    PropertyChecks checks_;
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
        if (!good_job(good, image.image, text))
            return;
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
        checks_.one_socket(m.good, mixed, repro);
        std::optional<std::size_t> first_bad;
        for (std::size_t s = 0; s < 4; ++s) {
            if (m.sockets[s].bad.empty())
                continue;
            first_bad = first_bad.value_or(s);
            checks_.never_needed(m.good, mixed, s, m.limit, m.areas, m.image, repro);
            checks_.within_partitions(m.good, mixed, s, m.areas, m.image, repro);
        }
        checks_.unnamed_data(mixed, m.image, repro);
        if (!first_bad)
            return;
        const Result r = mixed.out.sockets[*first_bad].result;
        if (alone(r)) {
            SocketLayout lone_sockets = m.sockets;
            for (std::size_t s = 0; s < 4; ++s)
                lone_sockets[s].populated = s == *first_bad;
            const Ran lone = run_job(m.base, m.image, lone_sockets, false);
            checks_.alone_socket(mixed, lone, *first_bad, m.text.with(lone_sockets, false, m.kind));
        }
        if (verify(r)) {
            const Ran verified = run_job(m.base, m.image, m.sockets, true);
            checks_.same_verdict(mixed, verified, m.text.with(m.sockets, true, m.kind));
        }
    }

    u32 bad_limit(const sim::Settings& settings) const
    {
        const u32 most = settings.number("BB: max allowed").value_or(device_.alg->max_bad_blocks);
        return record_.bad_limit ? std::min(most, record_.bad_limit(settings)) : most;
    }

    static SocketLayout good_sockets() { return SocketLayout{}; }

    // The job on good devices: answers whether it passed, so that bad-block draws follow.
    bool good_job(const Ran& good, const std::vector<u8>& image, const JobText& text)
    {
        const std::string repro = text.with(good.sockets, false, "");
        switch (checks_.good_devices(good, repro)) {
        case PropertyChecks::Good::Refused: ++run_.refused; return false;
        case PropertyChecks::Good::Breached: return false;
        case PropertyChecks::Good::Passed: break;
        }
        checks_.unnamed_data(good, image, repro);
        return true;
    }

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
            return a.id == record.id && a.property == b.property &&
                   (!a.kind || b.kind.find(a.kind) != std::string::npos);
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
    // (id, property, reason[, kind]), one line each.
    static const std::vector<Accepted> accepted = {
        {0, 3, "\"None\" erases the initially bad blocks with the whole device; the power-down then finds their marks gone"},
        {0, 5, "\"None\" erases the initially bad blocks with the whole device; the power-down then finds their marks gone"},
        {222, 1, "with \"Check BB Marker In DataFile\" on, an image page with a byte at the mark (spare byte 16 in this swap mode) is refused as it is programmed", "error 553 during program"},
        {213, 3, "MTK_MTD_MP counts a partition's physical start in good blocks from block 0: bad blocks below it move its data", "move image pages"},
        {267, 2, "Skip Qavel skips from block 0 over the whole device; each socket's header tells where its partitions moved", "lands outside it"},
        {267, 3, "Skip Qavel skips from block 0 over the whole device; each socket's header tells where its partitions moved", "move image pages"},
        {302, 2, "MP BBT with 12BitECC puts the data of partition 4's bad blocks on the pool of replacement blocks at the device's top", "lands outside it"},
        {117, 3, "Y3800 fails a socket with four listed bad blocks in a row, wherever they lie", "fail the socket"},
        {182, 3, "ZVarnico Q613 fails a socket whose block 7 is bad, with partitions from index 1 in use", "fail the socket"},
        {343, 3, "a partition's End block with data takes the partition's last place: any bad block in it fails the socket", "fail the socket"},
    };
    return accepted;
}

} // namespace catalogue
