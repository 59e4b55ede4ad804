#include "catalogue/generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "catalogue/aimed_marks.h"
#include "catalogue/generated_checks.h"
#include "catalogue/hook_agreement.h"
#include "catalogue/reprogramming.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "tools/job/SampleImage.h"
#include "tools/job/SocketsFile.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

constexpr u32 kLargeImageBlocks = 256;
constexpr u32 kExtraChecksEvery = 4;
// A draw refused at Initialize is drawn again this many times.
constexpr u32 kRedraws = 3;
// The first block of the power-up that finds the spare bytes the scan reads as marks.
constexpr u32 kProbeFirst = 1024;
// The settings that move the place of a bad-block mark away from the maker's, set to other
// than 0.
constexpr const char* kMarkSettings[] = {"Special BB Mark Valid", "Bad Block Marker Offset", "BB: mark position"};

class Generator {
public:
    Generator(const Record& record, const GeneratorConfig& config)
        : record_(record), config_(config), device_(build_device()), shape_(shape_of(device_)),
          blocks_(nandjob::device_geometry(device_).blocks),
          checks_(record, shape_, run_.breaches, [this](nandjob::FpgaModel fpga) -> const std::vector<std::string>& {
              return usual_lines(fpga);
          }),
          reprogramming_(record, device_, run_.breaches,
                         [this](const JobRun& job, const std::string& repro) { return run_job(job, repro); }),
          aimed_(record, device_, run_.breaches,
                 AimedMarks::Hooks{[this](const JobRun& job, const std::string& repro) { return run_job(job, repro); },
                                   [this](const nandjob::JobInput& input) -> const std::vector<u32>& {
                                       return marks_for(input);
                                   },
                                   [this](const Ran& first, const std::vector<u8>& image) {
                                       checks_.unnamed_data(first, image, first.repro);
                                   }},
                 config.trace),
          reprogram_left_(config.reprogram_draws),
          again_first_(Rng(config.seed, record.id, 0xFFFF0000u).below(kAgainVariants))
    {
    }

    GeneratedRun run()
    {
        for (u32 d = 0; d < config_.draws; ++d)
            draw(d);
        partition_layouts();
        // The record's own draw re-programs where no later draw did.
        if (spare_ && reprogram_left_ > 0) {
            Rng rng(config_.seed, record_.id, 0xFFFF0001u);
            reprogram(rng, spare_->first, spare_->base, spare_->image, reprogram_left_);
        }
        return std::move(run_);
    }

    // A draw given in full.
    GeneratedRun fixed(const FixedDraw& f)
    {
        ++run_.draws;
        ++run_.attempts;
        SettingsDraw settings;
        const sim::Settings given = sim::Settings::from_text(f.settings, "fixed draw");
        for (const auto& [key, value] : given.all()) {
            settings.changes.push_back({key, value.number, {}});
            settings.text += "    " + key_text(key) + " = " + std::string(value.data.begin(), value.data.end()) + "\n";
        }
        const nandjob::JobInput base = input_with(settings, f.fpga);
        const u32 limit = bad_limit(base.settings);
        Rng rng(config_.seed, record_.id, 0);
        Draws draws(record_, device_, rng);
        ImageDraw image = draws.record_image();
        const std::size_t block = shape_.block_bytes();
        if (f.image_blocks) {
            image.image.resize(std::min<std::size_t>(image.image.size(), std::size_t{f.image_blocks} * block));
            image.length = u64{f.image_blocks} * block;
            image.text += strprintf(", cut or extended blank to %u blocks", f.image_blocks);
        }
        for (const Blocks& b : f.data) {
            const std::vector<u8> data = nandjob::sample_blocks(device_, b.first, b.last - b.first + 1);
            if (image.image.size() < std::size_t{b.last + 1} * block)
                image.image.resize(std::size_t{b.last + 1} * block, 0xFF);
            std::copy(data.begin(), data.end(), image.image.begin() + static_cast<std::ptrdiff_t>(b.first * block));
            image.text += strprintf(", blocks %u-%u with mkimage's data of their own", b.first, b.last);
        }
        for (const Pages& p : f.blank) {
            const std::size_t first = (std::size_t{p.block} * shape_.pages + p.first) * shape_.page_bytes;
            std::fill_n(image.image.begin() + static_cast<std::ptrdiff_t>(first),
                        std::size_t{p.last - p.first + 1} * shape_.page_bytes, u8{0xFF});
            image.text += strprintf(", block %u pages %u-%u blank", p.block, p.first, p.last);
        }
        for (const SpareByte& b : f.spare) {
            put_spare_byte(image.image, shape_, b);
            image.text += strprintf(", block %u page %u spare byte %u = 0x%02X", b.block, b.page, b.byte, b.value);
        }
        const JobText text{record_.id, config_.seed, 0, 0, f.fpga, settings.text, image.text, false};
        const Ran good =
            run_job(JobRun{base, image.image, image.bytes(), good_sockets()}, text.with(good_sockets(), false, ""));
        if (!good_job(good, image.image))
            return std::move(run_);
        const nandjob::SocketSpecs specs =
            nandjob::parse_sockets(f.sockets, "fixed draw", ".", nandjob::device_geometry(device_));
        SocketLayout sockets;
        for (std::size_t s = 0; s < 4; ++s)
            sockets[s] = SocketDraw{specs[s].populated, specs[s].bad_blocks};
        const std::vector<Area> areas = areas_of(record_, base.settings, shape_, blocks_);
        const auto always = [](Result) { return true; };
        mixed_job(Mixed{good, base, image.image, image.bytes(), sockets, limit, areas, text, f.what}, true, always);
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
    Reprogramming reprogramming_;
    AimedMarks aimed_;
    std::optional<u32> alone_done_, verify_done_; // the draw that ran them last
    std::vector<std::string> asked_; // the keys the scheme asked for in the first job
    std::map<std::string, std::vector<u32>> marks_; // the mark bytes by the settings of marks
    u32 reprogram_left_;
    u32 again_first_; // the re-programming variant the id starts with
    bool changed_drawn_ = false; // a re-programming job with a changed image ran
    std::optional<u32> own_count_; // the program count of the record's own job
    // The record's own draw, kept to re-program where no later draw does.
    struct Spare {
        Ran first;
        nandjob::JobInput base;
        ImageDraw image;
    };
    std::optional<Spare> spare_;
    std::vector<u8> record_image_; // for the power-up that finds the mark bytes
    std::map<nandjob::FpgaModel, std::vector<std::string>> usual_; // by FPGA model
    std::set<nandjob::FpgaModel> refused_models_; // the models that refuse the record's own job
    std::set<std::string> refused_settings_;      // the settings draws the id refused (SettingsDraw::kinds)

    // The event-log lines of the record's own job on good devices on the FPGA model, through
    // the power-up.
    const std::vector<std::string>& usual_lines(nandjob::FpgaModel fpga)
    {
        if (const auto it = usual_.find(fpga); it != usual_.end())
            return it->second;
        if (record_image_.empty())
            record_image_ = image_of(record_, device_);
        const nandjob::JobInput input = input_with(SettingsDraw{}, fpga);
        // One socket: the lines a refusal is told from are those of Initialize and of the
        // power-up's scheme, which the other sockets only repeat.
        JobRun own{input, record_image_, record_image_.size(), one_socket()};
        own.power_up_only = true;
        const Ran ran = run_job(own, "");
        if (refused_at_initialize(ran))
            refused_models_.insert(fpga);
        return usual_[fpga] = lines_of(ran.out.event_log);
    }

    static std::vector<std::string> lines_of(const std::string& log)
    {
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The scheme's program count with these settings, from the record's own job: the device less
    // "BB: max allowed" where it was that, else the count as it was. None before that job ran.
    std::optional<u32> program_count(const sim::Settings& settings) const
    {
        if (!own_count_)
            return std::nullopt;
        const sim::Settings own = settings_of(record_);
        const auto most = [&](const sim::Settings& s) {
            return s.number("BB: max allowed").value_or(device_.alg->max_bad_blocks);
        };
        if (most(own) < blocks_ && *own_count_ == blocks_ - most(own))
            return most(settings) < blocks_ ? blocks_ - most(settings) : 0;
        return own_count_;
    }

    bool alone_due(u32 d) const { return !alone_done_ || d >= *alone_done_ + kExtraChecksEvery; }
    bool verify_due(u32 d) const { return !verify_done_ || d >= *verify_done_ + kExtraChecksEvery; }

    // The record's job with the draw's settings on the FPGA model.
    nandjob::JobInput input_with(const SettingsDraw& settings, nandjob::FpgaModel fpga) const
    {
        nandjob::JobInput input = input_of(record_, device_, [&](sim::Settings& s) { settings.apply(s); });
        nandjob::select_fpga(input.settings, fpga);
        return input;
    }

    // One settings-and-image draw: its job on good devices, then its bad-block draws and its
    // re-programming; drawn again while it is refused at Initialize.
    void draw(u32 d)
    {
        ++run_.draws;
        // The record's own draw, until it runs on an FPGA model that takes its settings.
        bool own = d == 0;
        for (u32 again = 0;; ++again) {
            Rng rng(config_.seed, record_.id, d | again << 16);
            ++run_.attempts;
            Draws draws(record_, device_, rng);
            SettingsDraw settings = own ? SettingsDraw{} : draws.settings(asked_, refused_settings_);
            const nandjob::FpgaModel fpga = draws.fpga(refused_models_);
            nandjob::JobInput base = input_with(settings, fpga);
            const u32 limit = bad_limit(base.settings);
            const ImageDraw image =
                own ? draws.record_image()
                    : draws.image(base.settings, limit, program_count(base.settings),
                                  [&]() -> const std::vector<u32>& { return marks_for(base); });
            // An image with a byte at a mark, or whose spare areas are 0x00, goes with settings
            // that take it for data: with the check of the data file's marks on, the job is
            // refused at Initialize whatever else is drawn.
            const bool check_drawn = std::any_of(settings.changes.begin(), settings.changes.end(),
                                                 [](const auto& c) { return c.key == "Check BB Marker In DataFile"; });
            if ((image.mark_byte || image.zero_spare) && !check_drawn) {
                settings.set("Check BB Marker In DataFile", 0,
                             image.zero_spare ? "the image's spare areas are data" : "the image's byte at the mark is data");
                base = input_with(settings, fpga);
            }
            // Some draws check the devices blank between the erase and the program (not those
            // whose image reaches far: the check reads every page it covers).
            const bool blank_check =
                !own && image.bytes() <= u64{kLargeImageBlocks} * shape_.block_bytes() && rng.chance(15);
            const JobText text{record_.id, config_.seed, d, again, fpga, settings.text, image.text, blank_check};
            if (config_.trace) {
                std::string changes = settings.text.empty() ? std::string("the record's") : settings.text;
                std::replace(changes.begin(), changes.end(), '\n', ';');
                std::printf("id %u: draw %u, attempt %u, %s model: settings %s image %s\n", record_.id, d, again,
                            nandjob::fpga_model_name(fpga), changes.c_str(), image.text.c_str());
            }
            JobRun good_run{base, image.image, image.bytes(), good_sockets()};
            good_run.blank_check = blank_check;
            Ran good = run_job(good_run, text.with(good_sockets(), false, ""));
            if (asked_.empty())
                asked_ = good.job->programmer().host().keys_asked();
            if (own && !own_count_ && good.job->program_count())
                own_count_ = *good.job->program_count();
            // The record's own job that ran on the model tells its lines: none need run again.
            if (own && settings.changes.empty() && !refused_at_initialize(good) && !usual_.count(fpga))
                usual_[fpga] = lines_of(good.out.event_log);
            if (refused_at_initialize(good)) {
                ++run_.refused;
                // An FPGA model that refuses the record's own job refuses every draw: none is
                // drawn on it again.
                usual_lines(fpga); // the record's own job on the model, run once
                if (refused_models_.count(fpga)) {
                    if (config_.trace)
                        std::printf("id %u: the %s model refuses the record's own job\n", record_.id,
                                    nandjob::fpga_model_name(fpga));
                } else {
                    own = false;
                    // A refusal that names no image block is the settings': their draws of the
                    // same kind are not drawn again.
                    if (!names_an_image_block(good))
                        refused_settings_.insert(settings.kinds.begin(), settings.kinds.end());
                }
                if (again < kRedraws)
                    continue;
                ++run_.refused_draws;
            }
            if (!good_job(good, image.image))
                return;
            // The record's own job aims the mark's place at the scheme's own bytes.
            if (own) {
                for (u32 turn = 0; turn < config_.aimed; ++turn)
                    aimed_.run(good, base, image.image, image.bytes(), asked_, turn, text);
            }
            bad_draws(d, rng, draws, good, base, image, limit, text);
            return;
        }
    }

    // Image blocks in front of the partitions' data: a v2.1 QMP layout puts image block b on
    // device block b less its "QMP Data Offset" in blocks (less the record's data_offset_less).
    u32 data_offset_blocks(const sim::Settings& settings) const
    {
        const u64 block = shape_.block_bytes();
        const u64 offset = block ? settings.number("QMP Data Offset").value_or(0) / block : 0;
        return offset > record_.data_offset_less ? static_cast<u32>(offset - record_.data_offset_less) : 0;
    }

    // The record's partitions in descending order, one inside another, partly overlapping and
    // two alike, each job on good devices: refused at Initialize, or passed with every block
    // that a partition's length covers programmed (property 10).
    void partition_layouts()
    {
        Rng rng(config_.seed, record_.id, 0xFFFF0002u);
        Draws draws(record_, device_, rng);
        const std::size_t count = draws.partition_layouts().size();
        if (count == 0)
            return;
        if (record_image_.empty())
            record_image_ = image_of(record_, device_);
        for (std::size_t i = 0; i < count; ++i) {
            ++run_.draws;
            // A refusal for another cause than the layout is made legal and drawn again: an FPGA
            // model that refuses the record's own job, a Length the partition's core counts past
            // its size (one block shorter, then half).
            u32 shorter = 0;
            for (u32 again = 0; again <= kRedraws; ++again) {
                ++run_.attempts;
                const SettingsDraw settings = draws.partition_layouts(shorter)[i];
                // The layout is the scheme's, whatever the FPGA model: the software model, which
                // runs no self-test of the engine, unless it refuses the record's own job.
                const nandjob::FpgaModel fpga = refused_models_.count(nandjob::FpgaModel::Software)
                                                    ? draws.fpga(refused_models_)
                                                    : nandjob::FpgaModel::Software;
                const nandjob::JobInput base = input_with(settings, fpga);
                const JobText text{record_.id, config_.seed, 0, again, fpga, settings.text,
                                   "the record's (the partition layouts)", false};
                const Ran good = run_job(JobRun{base, record_image_, record_image_.size(), good_sockets()},
                                         text.with(good_sockets(), false, ""));
                if (config_.trace)
                    std::printf("id %u: partition layout %s: %s\n", record_.id, settings.kinds.front().c_str(),
                                trace_text(good).c_str());
                if (!refused_at_initialize(good)) {
                    if (good_job(good, record_image_))
                        checks_.partitions_laid(good, record_image_,
                                                areas_of(record_, base.settings, shape_, blocks_),
                                                data_offset_blocks(base.settings), good.repro);
                    break;
                }
                ++run_.refused;
                usual_lines(fpga); // the record's own job on the model, run once
                const std::string error = good.out.error ? good.out.error->what : "";
                if (refused_models_.count(fpga))
                    continue;
                if (error.find("length") == std::string::npos && error.find("Length") == std::string::npos)
                    break;
                shorter = shorter == 0 ? 1 : shorter * 4;
            }
        }
    }

    // The draw's bad-block draws, then its re-programming on the devices of the first of them
    // where a socket passed it, else on those of the job on good devices.
    void bad_draws(u32 d, Rng& rng, Draws& draws, Ran& good, const nandjob::JobInput& base, const ImageDraw& image,
                   u32 limit, const JobText& text)
    {
        const std::vector<Area> areas = areas_of(record_, base.settings, shape_, blocks_);
        // An image that reaches far into the device costs a second or more a job: one bad-block
        // draw on it.
        const bool large = image.bytes() > u64{kLargeImageBlocks} * shape_.block_bytes();
        std::optional<Ran> first;
        const bool mark_settings = std::any_of(std::begin(kMarkSettings), std::end(kMarkSettings), [&](const char* key) {
            return base.settings.number_or(key, 0) != 0;
        });
        for (u32 b = 0; b < (large ? std::min(config_.bad_draws, 1u) : config_.bad_draws); ++b) {
            const std::size_t socket = rng.below(4);
            const BadDraw bad = draws.bad_blocks(socket, *good.dumps[socket], areas, limit,
                                                 own_blocks(*good.dumps[socket], image.image), mark_settings);
            SocketLayout sockets = good_sockets();
            sockets[bad.socket].bad = bad.blocks;
            sockets[bad.socket].style = bad.style;
            // Each id verifies on its first draw, and again `kExtraChecksEvery` draws later; it
            // runs a socket alone on the first draw whose socket with bad blocks failed (or, by
            // chance, passed), and again as many draws later.
            const bool verify = !large && verify_due(d);
            if (verify)
                verify_done_ = d;
            const Mixed m{good, base, image.image, image.bytes(), sockets, limit, areas, text, bad.kind};
            Ran mixed = mixed_job(m, verify, [&](Result r) {
                if (large || !alone_due(d) || (r == Result::Passed && !rng.chance(30)))
                    return false;
                alone_done_ = d;
                return true;
            });
            if (!first)
                first = std::move(mixed);
        }
        const bool any_passed = first && !first->out.error &&
                                std::any_of(first->out.sockets.begin(), first->out.sockets.end(),
                                            [](const auto& o) { return o.result == Result::Passed; });
        Ran& devices = any_passed ? *first : good;
        // An image that reaches far costs a copy of the device's range a job: none re-programs.
        if (large)
            return;
        if (d == 0 && config_.draws > 1) {
            spare_.emplace(Spare{std::move(devices), base, image});
            return;
        }
        const u32 per_draw = (config_.reprogram_draws + config_.draws - 1) / std::max(config_.draws, 1u);
        reprogram(rng, devices, base, image, per_draw);
    }

    // The blocks where a job wrote pages that are not the image's: the scheme's own (its
    // tables, headers, markers). Where the scheme writes the image's pages otherwise than they
    // are, the record's own pages stand for them.
    std::vector<u32> own_blocks(const Dump& dump, const std::vector<u8>& image) const
    {
        std::set<u32> own;
        if (record_.transformed) {
            for (const Pages& p : record_.own_pages)
                if (p.block < blocks_)
                    own.insert(p.block);
        } else {
            for (const auto& [row, bytes] : dump)
                if (!erased(bytes.data(), bytes.size()) && !laid_as_image(image, shape_, row, bytes))
                    own.insert(row / shape_.pages);
        }
        return std::vector<u32>(own.begin(), own.end());
    }

    // Up to `jobs` of the id's re-programming jobs on the devices of `first`, their variants in
    // turn. Where the first job wrote pages of the scheme's own at mark pages, the id's first
    // re-programming job has a changed image (with no mark, a mark on a blank block or one over
    // the scheme's own page, as the variant in turn comes nearest), and later ones at times.
    void reprogram(Rng& rng, const Ran& first, const nandjob::JobInput& base, const ImageDraw& image, u32 jobs)
    {
        for (u32 k = 0; k < jobs && reprogram_left_ > 0; ++k, --reprogram_left_) {
            // An image whose spare areas are 0x00 goes on the device it wrote again as it is.
            Again what = image.zero_spare ? Again::SameImage
                                          : static_cast<Again>((again_first_ + run_.reprogrammed) % kAgainVariants);
            bool changed = what == Again::ChangedImage;
            const std::array<OwnPages, 4> own = own_pages_at_marks(first, image.image, shape_);
            if (!image.zero_spare &&
                std::any_of(own.begin(), own.end(), [](const OwnPages& o) { return !o.empty(); })) {
                if (!changed_drawn_) {
                    changed = true;
                    if (what == Again::SameImage)
                        what = Again::ChangedImage;
                    else if (what == Again::MarkByteOnly)
                        what = Again::MarkOnOwnPage;
                    else if (what == Again::MarkOnWritten)
                        what = Again::MarkOnBlank;
                } else if (what == Again::MarkOnBlank || what == Again::MarkOnOwnPage || what == Again::MarkByteOnly) {
                    changed = rng.chance(50);
                }
            }
            changed_drawn_ = changed_drawn_ || changed;
            ++run_.reprogrammed;
            reprogramming_.run(what, changed, rng, first, base, image.image, image.bytes(), marks_for(base),
                               first.repro);
        }
    }

    // The spare bytes the scheme's power-up scan reads as marks with these settings: one
    // power-up of one device whose block kProbeFirst + k carries 0x00 in spare byte k alone on
    // its mark pages. Where that finds none, the settings' mark position.
    const std::vector<u32>& marks_for(const nandjob::JobInput& base)
    {
        std::string key;
        for (const char* k :
             {"BB: mark position", "Bad Block Marker Offset", "Special BB Mark Valid", "Bad Block Mark Masks"})
            key += strprintf("%u/", base.settings.number_or(k, 0xFFFFFFFF));
        if (const auto it = marks_.find(key); it != marks_.end())
            return it->second;
        nandjob::JobInput input = base;
        input.settings.set_number("bad block detection", 0);
        // The scan reads the same bytes on every FPGA model; the software model runs no
        // self-test of the engine.
        nandjob::select_fpga(input.settings, nandjob::FpgaModel::Software);
        const SocketLayout one = one_socket();
        const u32 spare = shape_.page_bytes - shape_.main_bytes;
        if (record_image_.empty())
            record_image_ = image_of(record_, device_);
        JobRun probe{input, record_image_, record_image_.size(), one};
        probe.power_up_only = true;
        probe.edit = [&](nandjob::Job& job) {
            sim::SimNand& nand = job.programmer().nand(0);
            for (u32 k = 0; k < spare; ++k)
                for (u32 p : mark_pages()) {
                    std::vector<u8> page(shape_.page_bytes, 0xFF);
                    page[shape_.main_bytes + k] = 0x00;
                    nand.load_page(kProbeFirst + k, p, page);
                }
        };
        const Ran ran = run_job(probe, "");
        std::vector<u32> found;
        if (const auto& report = ran.out.sockets[0].bad_blocks)
            for (u32 b : report->listed)
                if (b >= kProbeFirst && b < kProbeFirst + spare)
                    found.push_back(b - kProbeFirst);
        if (found.empty())
            found = mark_bytes_of(input.settings, shape_);
        if (config_.trace) {
            std::string text;
            for (u32 m : found)
                text += " " + std::to_string(m);
            std::printf("id %u: the scan reads spare bytes%s as marks\n", record_.id, text.c_str());
        }
        return marks_[key] = found;
    }

    // A job with bad blocks in some sockets and what it is checked against.
    struct Mixed {
        const Ran& good;
        const nandjob::JobInput& base;
        const std::vector<u8>& image;
        u64 length;
        const SocketLayout& sockets;
        u32 limit;
        const std::vector<Area>& areas;
        const JobText& text;
        const std::string& kind;
    };

    // Runs the job (with verify after the program, where asked) and checks it against the job on
    // good devices; `alone`, asked with the verdict of a socket with bad blocks, says whether to
    // run that socket alone too.
    Ran mixed_job(const Mixed& m, bool verify, const std::function<bool(Result)>& alone)
    {
        const std::string repro = m.text.with(m.sockets, verify, m.kind);
        JobRun mixed_run{m.base, m.image, m.length, m.sockets};
        mixed_run.blank_check = m.text.blank_check;
        mixed_run.verify = verify;
        Ran mixed = run_job(mixed_run, repro);
        checks_.one_socket(m.good, mixed, repro);
        std::optional<std::size_t> first_bad;
        for (std::size_t s = 0; s < 4; ++s) {
            if (m.sockets[s].bad.empty())
                continue;
            first_bad = first_bad.value_or(s);
            checks_.never_needed(m.good, mixed, s, m.limit, m.areas, m.image, repro);
            checks_.short_partition(mixed, s, m.areas, repro);
            checks_.within_partitions(m.good, mixed, s, m.areas, m.image, repro);
            checks_.marks_read(mixed, s, repro);
        }
        checks_.unnamed_data(mixed, m.image, repro);
        if (!first_bad)
            return mixed;
        const Result r = mixed.out.sockets[*first_bad].result;
        if (alone(r)) {
            SocketLayout lone_sockets = m.sockets;
            for (std::size_t s = 0; s < 4; ++s)
                lone_sockets[s].populated = s == *first_bad;
            JobRun lone_run{m.base, m.image, m.length, lone_sockets};
            lone_run.blank_check = m.text.blank_check;
            lone_run.verify = verify;
            const Ran lone = run_job(lone_run, m.text.with(lone_sockets, verify, m.kind));
            checks_.alone_socket(mixed, lone, *first_bad, lone.repro);
        }
        return mixed;
    }

    u32 bad_limit(const sim::Settings& settings) const
    {
        const u32 most = settings.number("BB: max allowed").value_or(device_.alg->max_bad_blocks);
        return record_.bad_limit ? std::min(most, record_.bad_limit(settings)) : most;
    }

    static SocketLayout good_sockets() { return SocketLayout{}; }
    // Socket index 0 alone, without bad blocks.
    static SocketLayout one_socket()
    {
        SocketLayout one;
        for (std::size_t s = 1; s < 4; ++s)
            one[s].populated = false;
        return one;
    }

    // The job on good devices: answers whether it passed, so that bad-block draws follow.
    bool good_job(const Ran& good, const std::vector<u8>& image)
    {
        if (checks_.good_devices(good, good.repro) != PropertyChecks::Good::Passed)
            return false;
        checks_.unnamed_data(good, image, good.repro);
        return true;
    }

    // Runs a job and checks it for properties 5 and 6 (none for an empty reproduction).
    Ran run_job(const JobRun& r, const std::string& repro)
    {
        ++run_.jobs;
        nandjob::JobInput input = r.base;
        for (std::size_t s = 0; s < 4; ++s) {
            input.sockets[s] = nandjob::SocketSpec{};
            input.sockets[s].populated = r.sockets[s].populated;
            input.sockets[s].bad_blocks = r.sockets[s].bad;
        }
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
        input.operations.clear();
        if (!r.power_up_only) {
            input.operations = {nandjob::Operation::Erase};
            if (r.blank_check)
                input.operations.push_back(nandjob::Operation::BlankCheck);
            input.operations.push_back(nandjob::Operation::Program);
        }
        if (r.verify)
            input.operations.push_back(nandjob::Operation::Verify);
        Ran ran;
        ran.sockets = r.sockets;
        ran.repro = repro;
        // The job reads the draw's image where it lies, uncopied (a draw runs several jobs on
        // one image, some as long as the device), and runs on blank past it.
        const std::size_t data = data_bytes(r.image);
        const u64 length = std::max<u64>(r.length, r.image.size());
        if (data < length) {
            input.image_length = length;
            input.settings.set_text("sim.image_size_text", std::to_string(length));
        }
        input.image.reset();
        input.shared_image = std::shared_ptr<const std::vector<u8>>(std::shared_ptr<const std::vector<u8>>{}, &r.image);
        ran.job = std::make_unique<nandjob::Job>(std::move(input));
        nandjob::Job* job = ran.job.get();
        if (r.devices)
            load_devices(*job, *r.devices, r.sockets);
        else
            for (std::size_t s = 0; s < 4; ++s)
                if (r.sockets[s].populated && r.sockets[s].style != MarkStyle::Factory)
                    for (u32 b : r.sockets[s].bad)
                        put_mark(job->programmer().nand(static_cast<int>(s)), b, r.sockets[s].style, shape_);
        if (r.edit)
            r.edit(*job);
        std::vector<Finding> found;
        Checker checker{record_, r.image, shape_, "", found};
        checker.marked_since = r.marked_since;
        for (std::size_t s = 0; s < 4; ++s) {
            if (!r.marks[s])
                continue;
            const sim::SimNand& nand = job->programmer().nand(static_cast<int>(s));
            InServiceMark m{*r.marks[s], {}};
            for (u32 p = 0; p < shape_.pages; ++p)
                if (nand.programmed().count(m.block * shape_.pages + p))
                    m.pages[p] = nand.page(m.block, p);
            checker.in_service[s] = std::move(m);
        }
        // A job that programs fresh devices: the scheme is asked about the pages it wrote
        // (property 11).
        std::optional<HookAgreement> hooks;
        if (!r.devices && !r.power_up_only && !repro.empty()) {
            hooks.emplace(r.image, shape_);
            job->set_after_power_down([&](BadBlockMgr& scheme) { hooks->ask(scheme, *job); });
        }
        const auto start = std::chrono::steady_clock::now();
        ran.out = job->run();
        if (config_.trace)
            std::printf("id %u: job %u, image %zu blocks (data in the first %zu), %s, %lld ms\n", record_.id,
                        run_.jobs, static_cast<std::size_t>(length / shape_.block_bytes()),
                        data / shape_.block_bytes(), trace_text(ran).c_str(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count()));
        checker.look_for_placed = false;
        checker.expect_a_pass = false;
        checker.check(*job, ran.out);
        // The job is kept for its devices alone: it lets go of the draw's image, which need not
        // outlive it.
        job->programmer().host().set_image(std::shared_ptr<const std::vector<u8>>{});
        for (const Finding& f : found) {
            if (f.property == Property::LateFailure)
                continue; // property 6
            if (f.property == Property::DoubleProgram && marks_written_over(*job, r.sockets, f.what))
                continue;
            int property = 5;
            if (r.devices && f.property == Property::DoubleProgram)
                property = 9;
            else if (r.devices && f.property == Property::MarkLost && f.what.find("in service") != std::string::npos) {
                if (marks_only_added(*job, checker))
                    continue;
                property = 8;
            }
            ran.checker.push_back(Breach{property, property_name(f.property), f.what, ""});
        }
        static const Dump none;
        for (std::size_t s = 0; s < 4; ++s) {
            ran.dumps[s] = &none;
            if (!r.sockets[s].populated)
                continue;
            const sim::SimNand& nand = job->programmer().nand(static_cast<int>(s));
            ran.dumps[s] = &nand.programmed();
            ran.erases[s] = nand.usage().erases;
            ran.programs[s] = nand.usage().programs;
        }
        if (hooks)
            for (Breach& b : hooks->breaches(ran))
                if (b.kind != kHookNoMarkPage || !marks_checked_refuse(r, hooks->sockets_with(kHookNoMarkPage, ran)))
                    ran.checker.push_back(std::move(b));
        if (!repro.empty())
            checks_.every_job(ran, repro);
        return ran;
    }

    // Whether the job of `r`, which wrote pages of the scheme's own with a byte at the mark place
    // in `sockets` while the data file's marks went unchecked, is refused at Initialize with the
    // check on, or fails each of those sockets: the walk of the program phase meets every page
    // the program writes, so an answer of OwnPageWithMarkByte only comes ahead of it.
    bool marks_checked_refuse(const JobRun& r, const std::set<std::size_t>& sockets)
    {
        if (r.base.settings.number("Check BB Marker In DataFile").value_or(0) != 0)
            return false;
        nandjob::JobInput checked = r.base;
        checked.settings.set_number("Check BB Marker In DataFile", 1);
        JobRun with{checked, r.image, r.length, r.sockets};
        with.verify = r.verify;
        with.blank_check = r.blank_check;
        const Ran ran = run_job(with, "");
        if (ran.out.error)
            return true;
        return std::all_of(sockets.begin(), sockets.end(),
                           [&](std::size_t s) { return ran.out.sockets[s].result != Result::Passed; });
    }

    // The image's bytes up to the end of its last block with data (its first block at least).
    std::size_t data_bytes(const std::vector<u8>& image) const
    {
        const std::size_t block = shape_.block_bytes();
        static const std::vector<u8> blank(block, 0xFF);
        std::size_t end = image.size() / block * block;
        if (end < image.size())
            return image.size(); // a last block of fewer pages: kept as it is
        while (end > block && std::memcmp(image.data() + end - block, blank.data(), block) == 0)
            end -= block;
        return std::min(image.size(), end);
    }

    // The first job's devices in the sockets the job populates, their factory marks kept.
    void load_devices(nandjob::Job& job, const Ran& first, const SocketLayout& sockets) const
    {
        for (std::size_t s = 0; s < 4; ++s) {
            if (!sockets[s].populated)
                continue;
            sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            for (const auto& [row, bytes] : *first.dumps[s])
                nand.load_page(row / shape_.pages, row % shape_.pages, bytes);
            // Marks of another style stand in the dump as they were put.
            if (sockets[s].style == MarkStyle::Factory)
                for (u32 b : sockets[s].bad)
                    nand.mark_bad(b, mark_pages());
        }
    }

    // Whether the blocks marked in service hold what they held as the job began but for marks
    // written over them (the mark the settings read, where the maker's alone was there).
    bool marks_only_added(nandjob::Job& job, const Checker& checker) const
    {
        for (std::size_t s = 0; s < 4; ++s) {
            const auto& m = checker.in_service[s];
            if (!m)
                continue;
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            for (u32 p = 0; p < shape_.pages; ++p) {
                const auto it = m->pages.find(p);
                if (!only_marks_added(it != m->pages.end() ? it->second : std::vector<u8>(shape_.page_bytes, 0xFF),
                                      nand.page(m->block, p), shape_.main_bytes))
                    return false;
            }
        }
        return true;
    }

    // Whether a finding of pages programmed twice tells only of a socket's bad blocks whose
    // marks were put as pages with data (every byte 0x00, or the maker's byte alone), written
    // over with a mark or the zero fill: the pages' main areas hold no image data.
    bool marks_written_over(nandjob::Job& job, const SocketLayout& sockets, const std::string& what) const
    {
        for (std::size_t s = 0; s < 4; ++s) {
            if (what.rfind(socket_text(s), 0) != 0)
                continue;
            if (!sockets[s].populated || sockets[s].style == MarkStyle::Factory)
                return false;
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            const std::set<u32> bad(sockets[s].bad.begin(), sockets[s].bad.end());
            return std::all_of(nand.double_programs().begin(), nand.double_programs().end(), [&](const auto& a) {
                const std::vector<u8> page = nand.page(a.block, a.page);
                const auto main_end = page.begin() + shape_.main_bytes;
                return bad.count(a.block) &&
                       (std::all_of(page.begin(), main_end, [](u8 v) { return v == 0xFF; }) ||
                        std::all_of(page.begin(), main_end, [](u8 v) { return v == 0x00; }));
            });
        }
        return false;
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
    c.reprogram_draws = static_cast<u32>(number("CATALOGUE_REPROGRAM_DRAWS", c.reprogram_draws));
    if (const char* ids = std::getenv("CATALOGUE_IDS")) {
        std::istringstream in(ids);
        for (std::string id; std::getline(in, id, ',');)
            if (!id.empty())
                c.ids.insert(static_cast<u32>(std::strtoul(id.c_str(), nullptr, 0)));
    }
    if (const char* file = std::getenv("CATALOGUE_FINDINGS"))
        c.findings_file = file;
    c.aimed = static_cast<u32>(number("CATALOGUE_AIMED", c.aimed));
    c.trace = std::getenv("CATALOGUE_TRACE") != nullptr;
    c.awaiting = std::getenv("CATALOGUE_AWAITING") != nullptr;
    return c;
}

namespace {

template <typename Entry>
bool cause_holds(const Entry& e, const Breach& b)
{
    return !e.cause || b.what.find(e.cause) != std::string::npos;
}

template <typename Entries>
bool listed(const Entries& entries, u32 id, const Breach& b)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e.id == id && e.property == b.property && b.kind == e.kind && cause_holds(e, b);
    });
}

// Breaches of one kind are told once, by the first job that showed them, with their count; the
// accepted ones not at all, those awaiting a mend apart. With `findings_file`, they are
// appended there.
GeneratedRun grouped(const Record& record, GeneratedRun all, const GeneratorConfig& config)
{
    GeneratedRun run = all;
    run.breaches.clear();
    std::map<std::pair<int, std::string>, std::pair<std::vector<Breach>*, std::size_t>> seen;
    for (Breach& b : all.breaches) {
        if (listed(accepted_breaches(), record.id, b))
            continue;
        std::vector<Breach>& into =
            !config.awaiting && listed(awaiting_mends(), record.id, b) ? run.awaiting : run.breaches;
        const auto key = std::make_pair(b.property, b.kind);
        const auto it = seen.find(key);
        if (it == seen.end()) {
            seen.emplace(key, std::make_pair(&into, into.size()));
            into.push_back(std::move(b));
            into.back().kind += " (1 job)";
        } else {
            Breach& first = (*it->second.first)[it->second.second];
            const std::size_t open = first.kind.rfind(" (");
            const unsigned n = static_cast<unsigned>(std::strtoul(first.kind.c_str() + open + 2, nullptr, 10)) + 1;
            first.kind = first.kind.substr(0, open) + strprintf(" (%u jobs)", n);
        }
    }
    if (!config.findings_file.empty()) {
        std::ofstream out(config.findings_file, std::ios::app);
        out << strprintf("id %u: %u draws (%u with the redraws, %u refused at Initialize, %u draws refused every "
                         "time), %u jobs, %u re-programming, %zu kinds of breach, %zu awaiting a mend\n",
                         record.id, run.draws, run.attempts, run.refused, run.refused_draws, run.jobs,
                         run.reprogrammed, run.breaches.size(), run.awaiting.size());
        for (const auto* list : {&run.breaches, &run.awaiting})
            for (const Breach& b : *list)
                out << strprintf("  %sproperty %d: %s\n    %s\n", list == &run.awaiting ? "awaiting a mend: " : "",
                                 b.property, b.kind.c_str(), b.what.c_str())
                    << b.reproduction;
    }
    return run;
}


} // namespace

const Record* record_of(u32 id)
{
    for (const auto family : {skip_records(), partition_records(), partition_other_records(), controller_ecc_records(),
                              table_records(), boot_records(), reserve_records(), ftl_records()})
        for (const Record& r : family)
            if (r.id == id)
                return &r;
    return nullptr;
}

GeneratedRun run_generated(const Record& record, const GeneratorConfig& config)
{
    return grouped(record, Generator(record, config).run(), config);
}

void PrintTo(const FixedDraw& draw, std::ostream* os)
{
    *os << "id " << draw.id << ": " << draw.what;
}

GeneratedRun run_fixed(const FixedDraw& draw)
{
    const Record* record = record_of(draw.id);
    if (!record)
    {
        GeneratedRun none;
        none.breaches.push_back(Breach{0, "no record", strprintf("no catalogue record for id %u", draw.id), ""});
        return none;
    }
    const GeneratorConfig config = GeneratorConfig::from_environment();
    return grouped(*record, Generator(*record, config).fixed(draw), config);
}

} // namespace catalogue
