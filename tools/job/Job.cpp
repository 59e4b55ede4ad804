#include "tools/job/Job.h"

#include <algorithm>
#include <memory>
#include <set>

#include "AlgImagePaging.h"
#include "FlashAlg.h"
#include "core/ProgrammedPages.h"
#include "core/VuvAraz.h"
#include "core/lm_main.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/imx_boot/v3_dbbt_scheme.h"
#include "sim/rtos.h"
#include "tools/job/DeviceDump.h"
#include "tools/job/DeviceTime.h"
#include "tools/job/Files.h"
#include "tools/job/InputError.h"
#include "tools/job/ReplacedPages.h"
#include "tools/job/UnreadSettings.h"
#include "tools/job/Windows.h"

namespace nandjob {
namespace {

// The host's current-operation words.
constexpr int kOpProgram = 3;
constexpr int kOpProgramVerify = 10;
constexpr int kOpVerify = 13;
// What the host answers for a job that neither programs nor verifies (a read job, say).
constexpr int kOpNeither = 0;

// The host's block lists: 0 the erase list, 1 the program list.
constexpr int kProgramList = 1;
// The job settings of chip-ID programming, and the chip-ID block the host takes by default.
constexpr const char* kChipIdProgKey = "ChipID-Programming";
constexpr const char* kChipIdSectorKey = "ChipID-Sector";
constexpr u32 kChipIdSectorDefault = 4096;

const os::SIGSELECT kStartReply[] = {1, SIG_START};
const os::SIGSELECT kStopReply[] = {1, SIG_STOP};

struct FreeSignal {
    void operator()(void* sig) const { os::free_buf(sig); }
};
using Signal = std::unique_ptr<void, FreeSignal>;

// Sends what the module writes to the debug channel into `text` while it lives.
class DebugLog {
public:
    explicit DebugLog(std::string& text)
    {
        previous_ = debug::set_sink([&text](std::string_view t) { text.append(t); });
    }
    ~DebugLog() { debug::set_sink(std::move(previous_)); }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

private:
    debug::Sink previous_;
};

int current_operation(const std::vector<Operation>& ops)
{
    const bool program = std::find(ops.begin(), ops.end(), Operation::Program) != ops.end();
    const bool verify = std::find(ops.begin(), ops.end(), Operation::Verify) != ops.end();
    if (program && verify)
        return kOpProgramVerify;
    if (program)
        return kOpProgram;
    return verify ? kOpVerify : kOpNeither;
}

// Takes every socket but one out of use in the host while it lives; they go back into use
// after it, also when an error ends what runs meanwhile.
class OnlySocketInUse {
public:
    OnlySocketInUse(sim::SimHost& host, int socket) : host_(host), socket_(socket)
    {
        for (int o = 0; o < 4; ++o) {
            saved_[static_cast<std::size_t>(o)] = host_.socket_state(o);
            if (o != socket_ && saved_[static_cast<std::size_t>(o)] == SKT_STATE_ACTIVE)
                host_.SocketStateSet(SKT_STATE_DISABLED, socket_number(o));
        }
    }
    ~OnlySocketInUse()
    {
        for (int o = 0; o < 4; ++o)
            if (o != socket_)
                host_.SocketStateSet(saved_[static_cast<std::size_t>(o)], socket_number(o));
    }
    OnlySocketInUse(const OnlySocketInUse&) = delete;
    OnlySocketInUse& operator=(const OnlySocketInUse&) = delete;

private:
    sim::SimHost& host_;
    int socket_;
    std::array<int, 4> saved_{};
};

u32 first_block_of_die(const DeviceDefinition& device, u32 die) { return device.dies ? device.dies[die].die_first_blk : 0; }

} // namespace

JobError::JobError(const std::string& during, const sim::HostError& e)
    : what(during + ": " + e.what()), code(e.code()), line(e.line()), file(e.file()), message(e.message())
{
}

int JobOutcome::exit_status() const
{
    if (error)
        return 2;
    for (const SocketOutcome& s : sockets)
        if (s.result == SocketOutcome::Result::Failed)
            return 1;
    return stopped.empty() ? 0 : 2;
}

Job::Job(JobInput spec) : spec_(std::move(spec)), device_(build_device())
{
    const sim::NandGeometry g = device_geometry(device_);
    block_bytes_ = u64{g.pages} * g.page_bytes();
    if (spec_.image && spec_.shared_image)
        throw InputError("a job takes one image: its own or a shared one, not both");
    if (spec_.image || spec_.shared_image) {
        const u64 given = spec_.image ? spec_.image->size() : spec_.shared_image->size();
        image_bytes_ = std::max<u64>(given, spec_.image_length.value_or(0));
        check_whole_pages("the image", *image_bytes_, device_);
    }
    image_blocks_ = image_bytes_ ? blocks_of_image(*image_bytes_, block_bytes_) : device_.alg->image_blocks;

    spec_.settings.set_number("sim.populated", populated_mask(spec_.sockets));
    sim::HardwareSetup setup;
    for (std::size_t i = 0; i < 4; ++i) {
        const SocketSpec& s = spec_.sockets[i];
        setup.sockets[i].factory_bad_blocks = s.bad_blocks;
        setup.sockets[i].faults = s.faults;
        setup.sockets[i].faults.absent = s.faults.absent || !s.populated;
    }
    prog_ = std::make_unique<sim::Programmer>(spec_.settings, device_, setup);

    const std::vector<u32> mark_pages = sim::bad_block_mark_pages(device_);
    for (int i = 0; i < 4; ++i) {
        const SocketSpec& s = spec_.sockets[static_cast<std::size_t>(i)];
        if (s.content_path.empty() || !prog_->has_device(i))
            continue;
        load_dump(*prog_, i, read_file(s.content_path, "content file"));
        // The sockets file's factory bad blocks keep their marks whatever the content holds there.
        for (u32 die = 0; die < prog_->dies(i); ++die) {
            const u32 first = first_block_of_die(device_, die);
            sim::SimNand& nand = prog_->nand(i, die);
            for (u32 b : s.bad_blocks)
                if (b >= first && b - first < nand.geometry().blocks)
                    nand.mark_bad(b - first, mark_pages);
        }
    }

    sim::SimHost& host = prog_->host();
    // The host keeps the image; the windows are cut from its copy.
    if (spec_.shared_image)
        host.set_image(std::move(spec_.shared_image));
    else
        host.set_image(spec_.image ? std::move(*spec_.image) : std::vector<u8>{});
    spec_.image.reset();
    spec_.shared_image.reset();
    // The mass-storage stream covers the image's blocks, as the windows do, until a pass's
    // windows reach further; ImageBufGet serves the device's whole image range.
    host.stream().set_length(u64{image_blocks_} * block_bytes_);
    host.set_image_space(u64{device_.alg->image_blocks} * block_bytes_);
    host.set_operation(current_operation(spec_.operations));
    host.select_all(true);
    if (image_bytes_)
        for (u32 b = image_blocks_; b < device_.alg->blocks; ++b)
            host.SectorSelectSet(kProgramList, b + device_.alg->blk_offset, false);
}

// One run of the job: the module's process, the algorithm object and what the host has seen.
struct Job::Run {
    Run(Job& job, JobOutcome& out, const ReadBack& read_back, const std::function<void(const Progress&)>& progress)
        : job(job), out(out), host(job.programmer().host()), read_back(read_back), progress(progress)
    {
    }

    void execute();

    // Runs `step`; an error it raises becomes the job's error unless the job has one already.
    template <class Step>
    void guarded(Step&& step)
    {
        try {
            step();
        } catch (const sim::HostError& e) {
            if (!out.error)
                out.error = JobError(during, e);
        } catch (const std::exception& e) {
            if (!out.error)
                out.error = JobError(during + ": " + e.what());
        }
    }

    Job& job;
    JobOutcome& out;
    sim::SimHost& host;
    const ReadBack& read_back;
    const std::function<void(const Progress&)>& progress;

    std::unique_ptr<sim::rtos::Process> module;
    KXAlgorithm* root = nullptr;
    FlashAlg* flash = nullptr;
    AlgImagePaging* paging = nullptr;
    std::string during;         // the host operation under way
    std::size_t failures_seen = 0;
    bool powered = false;
    bool initialized = false; // Initialize returned
    std::size_t list_calls_before = 0; // the host's own block-list calls, before the module's
    std::vector<Window> handed;        // the windows the program pass handed to the module

private:
    void start_module();
    void stop_module();
    Signal await(const os::SIGSELECT* selector);
    void power_up();
    void run(Operation op);
    // The scheme the module selected; none before Initialize.
    BadBlockMgr* scheme() const;
    // The windows of a pass: the image file's blocks, then the blocks past them below the
    // scheme's bound for the pass that the program list holds; the chip-ID block's page alone
    // for the schemes that build a chip-ID page from it.
    std::vector<Window> windows_of(Operation op);
    u32 run_windows(Operation op, int read_socket);
    // Fails the sockets in use when the program list holds a block no program window took in.
    void check_handed();
    // The first block of the scheme's program count and past it, within the device: the blocks
    // the program list may select.
    u32 program_bound() const;
    bool image_block_holds_data(u32 b) const;
    // Whether the image holds data in `bytes` of page p of block b (none: the whole page).
    bool image_bytes_hold_data(u32 b, u32 p, std::span<const bbm::PageBytes> bytes) const;
    // Refuses the job when the image holds data in a block the scheme never programs.
    void refuse_unreached_image();
    // Names the image blocks with data that the layout leaves out of the program list, and those
    // with pages or bytes of data that the scheme, in some sockets in use, leaves out or writes
    // content of its own over (ReplacedPages).
    void warn_left_out();
    void read_sockets();
    void result(int socket_number, std::optional<u32> code);
    void note(const std::string& operation, int socket_number = 0);
    void collect_failures();
    bool any_socket_in_use() const { return sockets_in_use() != 0; }
    // The sockets populated and in use, by socket index.
    u8 sockets_in_use() const;
    bool interrupted() const { return job.interrupt_ && job.interrupt_() != 0; }
    // Ends the job for `why`, or for the interrupt that made the module give up.
    void end(const std::string& why)
    {
        if (out.stopped.empty())
            out.stopped = interrupted() ? "interrupted" : why;
    }
};

Signal Job::Run::await(const os::SIGSELECT* selector)
{
    constexpr std::chrono::milliseconds kSlice{20};
    for (auto waited = std::chrono::milliseconds{0}; waited < job.reply_limit_; waited += kSlice) {
        if (void* reply = sim::rtos::receive_for(selector, kSlice))
            return Signal(reply);
        if (module->finished())
            break;
    }
    return nullptr;
}

void Job::Run::start_module()
{
    during = "start";
    list_calls_before = host.list_calls().size();
    module = std::make_unique<sim::rtos::Process>(lm_process.name, lm_process.entry);
    auto* start = os::alloc_signal<StartSignal>(SIG_START);
    start->prog_api = &host;
    os::send(start, module->pid());
    const Signal reply = await(kStartReply);
    if (!reply) {
        out.error = JobError("the module did not answer START: it has no algorithm object");
        return;
    }
    root = static_cast<StartReply*>(reply.get())->alg;
    flash = dynamic_cast<FlashAlg*>(root);
    paging = dynamic_cast<AlgImagePaging*>(root);
    if (!root || !flash || !paging) {
        out.error = JobError("the module's algorithm object is not an image-paging flash algorithm");
        root = nullptr;
    }
}

void Job::Run::stop_module()
{
    if (!module)
        return;
    during = "stop";
    os::send(os::alloc(sizeof(StopSignal), SIG_STOP), module->pid());
    const Signal reply = await(kStopReply);
    module->kill();
    module->join();
    if (std::exception_ptr failure = module->failure()) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        if (!out.error)
            out.error = JobError("the module failed while stopping: " + what);
    } else if (!reply && !out.error) {
        out.error = JobError("the module did not answer STOP");
    }
}

void Job::Run::collect_failures()
{
    const auto& reports = host.failures();
    for (; failures_seen < reports.size(); ++failures_seen)
        out.failures.push_back(FailureRecord{reports[failures_seen], during});
}

void Job::Run::note(const std::string& operation, int socket_number)
{
    during = operation;
    if (progress)
        progress(Progress{operation, socket_number, 0, 0});
}

void Job::Run::result(int socket_number, std::optional<u32> code)
{
    collect_failures();
    out.results.push_back(OperationResult{during, socket_number, code});
}

void Job::Run::power_up()
{
    note("power-up");
    const std::size_t posts_before = host.events().size();
    const std::size_t calls_before = host.calls().size();
    powered = true;
    root->PowerUp(); // what it answers is not a result the host can rely on
    result(0, std::nullopt);

    const std::vector<std::string> posts(host.events().begin() + static_cast<std::ptrdiff_t>(posts_before),
                                         host.events().end());
    const auto reports = bad_block_reports(posts);
    for (std::size_t i = 0; i < 4; ++i)
        out.sockets[i].bad_blocks = reports[i];
    const bool done = std::find(host.calls().begin() + static_cast<std::ptrdiff_t>(calls_before), host.calls().end(),
                                "PowerUpDoneSet(1)") != host.calls().end();
    if (const auto failure = power_up_failure(posts)) {
        std::string text = *failure;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        end("the power-up did not complete: " + text);
    } else if (!done) {
        end("the power-up did not complete: the module did not report the devices powered up");
    }
}

BadBlockMgr* Job::Run::scheme() const
{
    const auto* alg = dynamic_cast<const VuvAraz*>(root);
    return alg ? alg->m_bb_mgr_p.get() : nullptr;
}

std::vector<Window> Job::Run::windows_of(Operation op)
{
    const JobInput& spec = job.spec_;
    u32 bound = job.image_blocks_;
    if (BadBlockMgr* s = scheme()) {
        const bool readback = op == Operation::Read || (op == Operation::Verify && host.CurrentOperationGet()[0] == kOpVerify);
        bound = readback ? s->NumBlocksReadGet() : s->NumBlocksProgGet();
        if (op == Operation::Program)
            job.program_count_ = bound;
    }
    // Blocks at and past the device's end are never selected.
    bound = std::min(bound, job.device_.alg->blocks);
    const auto selected = [&](u32 b) {
        return host.SectorSelectGet(kProgramList, b + job.device_.alg->blk_offset) != 0;
    };
    // Read reads the blocks of the program list alone: an image block the layout leaves out of it
    // (a gap between partitions, a padding) may have no device block to read.
    if (op == Operation::Read) {
        std::vector<u32> listed;
        for (u32 b = 0; b < std::max(job.image_blocks_, bound); ++b)
            if (selected(b))
                listed.push_back(b);
        return cut_runs(listed, spec.window_blocks);
    }
    std::vector<u32> past;
    for (u32 b = job.image_blocks_; b < bound; ++b)
        if (selected(b))
            past.push_back(b);
    std::vector<Window> windows = cut_windows(job.image_blocks_, past, spec.window_blocks);
    // The DBBT schemes with a version-3 template build their chip-ID page from one page the host
    // hands for the chip-ID block; the other schemes that select a chip-ID block take its whole
    // data like any other block's.
    const bool chip_id_page = dynamic_cast<const imx::V3DbbtScheme*>(scheme()) != nullptr;
    if (op != Operation::Read && spec.settings.number_or(kChipIdProgKey, 0) != 0 && chip_id_page)
        windows = with_page_window(windows, spec.settings.number_or(kChipIdSectorKey, kChipIdSectorDefault),
                                   static_cast<u32>(job.block_bytes_ / device_geometry(job.device_).pages));
    return windows;
}

u32 Job::Run::run_windows(Operation op, int read_socket)
{
    const std::vector<Window> windows = windows_of(op);
    // The image address space the windows reach: the stream and ImageBufGet cover it too.
    const u64 reach = windows.empty() ? 0 : u64{windows.back().first_block} + windows.back().blocks;
    const u64 reach_bytes = std::max<u64>(reach, job.image_blocks_) * job.block_bytes_;
    if (op != Operation::Read) {
        host.stream().set_length(reach_bytes);
        host.set_image_space(std::max(host.image_space(), reach_bytes));
    }
    const bool stream = fpga_model_of(job.spec_.settings) == FpgaModel::MassStorage && op != Operation::Read;
    const std::span<const u8> image = op == Operation::Read ? std::span<const u8>{} : host.image();
    // The read-back is the image file's size, or whole blocks up to the last window past it.
    const u64 read_bytes =
        reach > job.image_blocks_ ? reach_bytes : job.image_bytes_.value_or(u64{job.image_blocks_} * job.block_bytes_);
    u64 delivered = 0;
    std::vector<u8> blank;
    // Blocks that no window took in were not read: blank, as a window's unread blocks are.
    const auto blank_to = [&](u64 offset) {
        if (delivered < offset)
            blank.assign(static_cast<std::size_t>(job.block_bytes_), u8{0xFF});
        while (delivered < offset) {
            const u64 n = std::min<u64>(blank.size(), offset - delivered);
            read_back.data(read_socket, delivered, std::span<const u8>(blank).first(static_cast<std::size_t>(n)));
            delivered += n;
        }
    };
    const int number = read_socket >= 0 ? socket_number(read_socket) : 0;
    std::vector<u8> buffer;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (interrupted())
            return AlgorithmTypes::RES_ABORTED;
        if (progress)
            progress(Progress{during, number, i, windows.size()});
        const Window& w = windows[i];
        fill_window(buffer, w, job.block_bytes_, image);
        ImagePageInfo info = window_info(w, buffer, job.block_bytes_, stream);
        u32 r = 0;
        switch (op) {
        case Operation::Program:
            handed.push_back(w);
            r = paging->Program(info);
            break;
        case Operation::Verify: r = paging->Verify(info); break;
        default: r = paging->Read(info); break;
        }
        if (r != 0)
            return r;
        if (op == Operation::Read && read_back.data) {
            const u64 offset = u64{w.first_block} * job.block_bytes_;
            blank_to(offset);
            const u64 n = std::min<u64>(buffer.size(), read_bytes - offset);
            read_back.data(read_socket, offset, std::span<const u8>(buffer).first(static_cast<std::size_t>(n)));
            delivered = offset + n;
        }
    }
    if (op == Operation::Read && read_back.data)
        blank_to(read_bytes);
    return 0;
}

void Job::Run::check_handed()
{
    BadBlockMgr* s = scheme();
    if (!s)
        return;
    const u32 offset = job.device_.alg->blk_offset;
    std::set<u32> listed;
    for (u32 b = 0; b < program_bound(); ++b)
        if (host.SectorSelectGet(kProgramList, b + offset))
            listed.insert(b);
    // A block the module put into the list itself counts wherever it lies.
    const auto& calls = host.list_calls();
    for (std::size_t i = list_calls_before; i < calls.size(); ++i)
        if (calls[i].list == kProgramList && calls[i].selected && calls[i].block >= offset &&
            host.SectorSelectGet(kProgramList, calls[i].block))
            listed.insert(calls[i].block - offset);
    if (listed.empty())
        return;
    std::vector<bool> taken(static_cast<std::size_t>(*listed.rbegin()) + 1);
    for (const Window& w : handed)
        for (u64 b = w.first_block; b < u64{w.first_block} + w.blocks && b < taken.size(); ++b)
            taken[static_cast<std::size_t>(b)] = true;
    std::vector<u32> missing;
    for (u32 b : listed)
        if (!taken[b])
            missing.push_back(b);
    if (missing.empty())
        return;
    std::string why = strprintf("block %u of the program list was never handed to the module in a program pass", missing[0]);
    if (missing.size() > 1)
        why += strprintf(" (nor were %zu more)", missing.size() - 1);
    for (int i = 0; i < 4; ++i)
        if (job.spec_.sockets[static_cast<std::size_t>(i)].populated && host.socket_state(i) == SKT_STATE_ACTIVE)
            out.sockets[static_cast<std::size_t>(i)].host_failure = why;
}

u32 Job::Run::program_bound() const
{
    BadBlockMgr* s = scheme();
    const u32 device = job.device_.alg->blocks;
    return s ? std::min(s->NumBlocksProgGet(), device) : device;
}

bool Job::Run::image_block_holds_data(u32 b) const
{
    const std::span<const u8> image = host.image();
    const u64 first = u64{b} * job.block_bytes_;
    if (first >= image.size())
        return false;
    const u64 end = std::min<u64>(first + job.block_bytes_, image.size());
    return HoldsData(image.data() + first, end - first);
}

void Job::Run::refuse_unreached_image()
{
    BadBlockMgr* s = scheme();
    if (!s || !job.image_bytes_)
        return;
    const u32 count = s->NumBlocksProgGet();
    const u32 pages = device_geometry(job.device_).pages;
    for (u32 b = count; b < job.image_blocks_; ++b) {
        if (!image_block_holds_data(b))
            continue;
        // The pages the layout takes into pages of its own are programmed there; the data of the
        // others is not.
        std::vector<u32> taken;
        bool data = false;
        for (u32 p = 0; p < pages; ++p) {
            if (s->ImagePageTakenPastProgram(b, p))
                taken.push_back(p);
            else
                data = data || image_bytes_hold_data(b, p, {});
        }
        if (!data)
            continue;
        std::string why = strprintf("image block %u holds data, but the scheme programs only image blocks below %u", b,
                                    count);
        if (!taken.empty())
            why = strprintf("image block %u holds data outside %s %s, which the layout takes into pages of its own, but "
                            "the scheme programs only image blocks below %u",
                            b, taken.size() == 1 ? "page" : "pages", number_runs(taken).c_str(), count);
        if (u64{count} + s->m_blk_bad_max == s->m_dev_blocks)
            why += strprintf(" (the device's %u blocks less \"BB: max allowed\" = %u)", s->m_dev_blocks, s->m_blk_bad_max);
        end(why + ": nothing was erased or programmed");
        return;
    }
}

bool Job::Run::image_bytes_hold_data(u32 b, u32 p, std::span<const bbm::PageBytes> bytes) const
{
    const std::span<const u8> image = host.image();
    const u64 page_bytes = job.block_bytes_ / device_geometry(job.device_).pages;
    const u64 page_at = u64{b} * job.block_bytes_ + u64{p} * page_bytes;
    const auto holds = [&](u64 first, u64 last) {
        const u64 from = page_at + first;
        const u64 end = std::min<u64>(page_at + std::min<u64>(last + 1, page_bytes), image.size());
        return from < end && HoldsData(image.data() + from, end - from);
    };
    if (bytes.empty())
        return holds(0, page_bytes - 1);
    return std::any_of(bytes.begin(), bytes.end(), [&](const bbm::PageBytes& r) { return holds(r.first, r.last); });
}

u8 Job::Run::sockets_in_use() const
{
    u8 mask = 0;
    for (int i = 0; i < 4; ++i)
        if (job.spec_.sockets[static_cast<std::size_t>(i)].populated && host.socket_state(i) == SKT_STATE_ACTIVE)
            mask = static_cast<u8>(mask | (1u << i));
    return mask;
}

void Job::Run::warn_left_out()
{
    BadBlockMgr* s = scheme();
    if (!s || !job.image_bytes_)
        return;
    const u32 offset = job.device_.alg->blk_offset;
    const sim::NandGeometry geometry = device_geometry(job.device_);
    const u8 in_use = sockets_in_use();
    std::vector<u32> left_out;
    ReplacedPages replaced(geometry.pages, geometry.main_bytes());
    // What the layout does with page p of image block b in the sockets in use.
    const auto add_replacement = [&](u32 b, u32 p, const bbm::PageReplacement& r) {
        const auto add = [&](ReplacedPages::How how, u8 sockets, std::span<const bbm::PageBytes> bytes) {
            if ((sockets &= in_use) != 0)
                replaced.add(b, p, how, sockets, bytes, image_bytes_hold_data(b, p, bytes));
        };
        add(ReplacedPages::How::LeftOut, r.left_out, {});
        add(ReplacedPages::How::Own, r.own, r.Bytes());
        add(ReplacedPages::How::Either, r.either, {});
    };
    for (u32 b = 0; b < std::min(program_bound(), job.image_blocks_); ++b) {
        if (!image_block_holds_data(b))
            continue;
        if (!host.SectorSelectGet(kProgramList, b + offset)) {
            left_out.push_back(b);
            continue;
        }
        for (u32 p = 0; p < geometry.pages; ++p)
            add_replacement(b, p, s->ImagePageReplacement(b, p));
    }
    // Blocks past the program whose pages the layout takes into pages of its own: those pages as
    // it lays them, the others left out (they hold no data, or the job was refused).
    for (u32 b = program_bound(); b < job.image_blocks_; ++b) {
        if (!image_block_holds_data(b))
            continue;
        for (u32 p = 0; p < geometry.pages; ++p) {
            bbm::PageReplacement left;
            left.left_out = bbm::PageReplacement::kEverySocket;
            add_replacement(b, p, s->ImagePageTakenPastProgram(b, p) ? s->ImagePageReplacement(b, p) : left);
        }
    }
    if (!left_out.empty()) {
        const bool one = left_out.size() == 1;
        out.warnings.push_back(strprintf("image block%s %s hold%s data that the layout leaves out of the program "
                                         "list: not programmed",
                                         one ? "" : "s", number_runs(left_out).c_str(), one ? "s" : ""));
    }
    for (std::string& line : replaced.lines())
        out.warnings.push_back(std::move(line));
}

// Reads each socket in use by itself: the host takes the other sockets out of use meanwhile.
void Job::Run::read_sockets()
{
    for (int s = 0; s < 4; ++s) {
        if (!job.spec_.sockets[static_cast<std::size_t>(s)].populated || host.socket_state(s) != SKT_STATE_ACTIVE)
            continue;
        if (interrupted()) {
            end("interrupted");
            return;
        }
        u32 r = 0;
        {
            const OnlySocketInUse only(host, s);
            r = run_windows(Operation::Read, s);
        }
        result(socket_number(s), r);
        if (r != 0) {
            end(strprintf("read of socket %d answered %u", socket_number(s), r));
            return;
        }
        out.sockets[static_cast<std::size_t>(s)].read_back = true;
        if (read_back.done)
            read_back.done(s);
    }
}

void Job::Run::run(Operation op)
{
    note(operation_name(op));
    u32 r = 0;
    switch (op) {
    case Operation::Erase: r = flash->Erase(); break;
    case Operation::BlankCheck: r = flash->BlankCheck(); break;
    case Operation::Program:
    case Operation::Verify: r = run_windows(op, -1); break;
    case Operation::Read: read_sockets(); return;
    }
    result(0, r);
    if (r != 0)
        end(strprintf("%s answered %u", operation_name(op), r));
    else if (op == Operation::Program)
        check_handed();
}

void Job::Run::execute()
{
    guarded([this] {
        start_module();
        if (!root)
            return;
        note("initialize");
        root->Initialize();
        initialized = true;
        result(0, std::nullopt);
        refuse_unreached_image();
        if (!out.stopped.empty())
            return;
        power_up();
        if (out.stopped.empty())
            warn_left_out();
        for (Operation op : job.spec_.operations) {
            if (!out.stopped.empty())
                break;
            if (interrupted()) {
                end("interrupted");
                break;
            }
            if (!any_socket_in_use()) {
                end("no socket is left in use");
                break;
            }
            if (host.stop_pending()) { // the host answered a socket failure with stop
                end("a socket failed and the host stops at a failure");
                break;
            }
            run(op);
        }
    });
    collect_failures();
    if (powered) {
        guarded([this] {
            note("power-down");
            root->PowerDown();
            result(0, std::nullopt);
        });
        collect_failures();
        if (BadBlockMgr* s = scheme(); s && job.after_power_down_)
            job.after_power_down_(*s);
    }
    stop_module();
}

JobOutcome Job::run(const ReadBack& read_back, const std::function<void(const Progress&)>& progress)
{
    JobOutcome out;
    prog_->host().set_abort_request([this] { return interrupt_ && interrupt_() != 0; });
    bool initialized = false;
    {
        DebugLog log(out.debug_log);
        Run run(*this, out, read_back, progress);
        run.execute();
        initialized = run.initialized;
    }
    // The module reads most of its settings at Initialize and some in the operations after it
    // (the first program, power-down): only a job that ran every operation it was given knows
    // which keys it never reads.
    const bool read_through = initialized && out.stopped.empty() && !out.error;

    sim::SimHost& host = prog_->host();
    host.set_abort_request({});
    if (interrupt_)
        out.interrupted = interrupt_();
    // The settings file's keys that nothing in the job read, in the summary and the event log.
    std::set<std::string> read(host.keys_asked().begin(), host.keys_asked().end());
    read.insert({kChipIdProgKey, kChipIdSectorKey, scheme_key(device_)}); // the host's own
    for (std::string& line : unread_settings(host.settings(), read, read_through)) {
        host.EventLogPost((line + "\n").c_str());
        out.warnings.push_back(std::move(line));
    }
    out.event_log = event_log_text(host.events());
    if (!out.stopped.empty() && !out.error && out.failures.empty())
        out.error = JobError(out.stopped);
    for (std::size_t i = 0; i < 4; ++i) {
        SocketOutcome& s = out.sockets[i];
        const int index = static_cast<int>(i);
        for (const FailureRecord& f : out.failures)
            if (!s.first_failure && (f.report.mask & (1u << i)))
                s.first_failure = f;
        if (prog_->has_device(index)) {
            s.device_time_ns = prog_->device_time_ns(index);
            // The least time counts every cycle at the fastest cycle the FPGA can drive.
            sim::NandTiming fastest = prog_->timing();
            if (prog_->fpga().has_state_machine())
                fastest.cycle_ns = std::min(fastest.cycle_ns, fastest.engine_cycle_ns);
            for (u32 die = 0; die < prog_->dies(index); ++die) {
                const sim::SimNand& nand = prog_->nand(index, die);
                s.least_device_time_ns += least_device_time_ns(nand.usage(), nand.geometry(), fastest);
            }
        }
        using R = SocketOutcome::Result;
        if (!spec_.sockets[i].populated)
            s.result = R::NotPopulated;
        else if (s.first_failure || !s.host_failure.empty() || host.socket_state(index) != SKT_STATE_ACTIVE)
            s.result = R::Failed;
        else if (out.error || !out.stopped.empty())
            s.result = R::NotCompleted;
        else
            s.result = R::Passed;
    }
    return out;
}

} // namespace nandjob
