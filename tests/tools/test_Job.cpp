// A whole job as the host runs it, against a scripted algorithm object that the module's
// process creates through the factory: the order of the host's calls, the image windows, the
// read-back of each socket, the answers to socket failures and the ends of a job.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "FlashAlg64.h"
#include "core/AlgoFactory.h"
#include "support/FileText.h"
#include "tools/job/Job.h"
#include "tools/job/OutputFolder.h"

using nandjob::Job;
using nandjob::JobOutcome;
using nandjob::Operation;
using Result = nandjob::SocketOutcome::Result;

using test_support::file_text;

namespace {

// A page is 2176 bytes, 2048 main and 128 spare, and a block has 64 pages, so a block is 139264
// bytes.
constexpr u64 kBlockBytes = 64 * 2176;

// What the scripted algorithm does in each host operation, and what it saw.
struct Script {
    // Left empty, the power-up falls back to clean_power_up.
    std::function<void(FlashProgAPI&)> power_up;
    // Left empty, the erase goes to the base class, which raises the module's "not supported"
    // error.
    std::function<u32(FlashProgAPI&)> erase;
    // Left empty, a window step answers 0, which the host takes as success.
    std::function<u32(FlashProgAPI&, ImagePageInfo&)> program, verify, read;

    // Grows over every run in a test, so a test that runs more than one job clears it before each.
    std::vector<std::string> calls;
    struct Seen {
        u32 start, count;
        u64 offset;
        std::size_t size;
        u32 source;
        std::vector<u8> data;
        int operation; // the host's current operation at the time
    };
    // Filled before the step runs, so the data is what the host handed over, not what the step
    // made of it.
    std::vector<Seen> windows;
    int destroyed = 0;
};
// A global, because the factory is a plain function without arguments and the module creates the
// object itself. SetUp resets it for each test.
Script g_script;

// The power-up of a module that found no bad block: the scheme's lines, then done.
void clean_power_up(FlashProgAPI& host)
{
    // Without this call the job ends with "the module did not report the devices powered up",
    // whatever the posts say.
    host.PowerUpDoneSet(1);
    host.EventLogPost("Skt4 bad blocks= < 2> 5, 17,");
    host.EventLogPost("Skt3 bad blocks= < 0>");
    host.EventLogPost("Skt2 bad blocks= < 0>");
    host.EventLogPost("Skt1 bad blocks= <disabled> ");
}

class ScriptedAlg : public FlashAlg64 {
public:
    ScriptedAlg() : FlashAlg64(&parms_, nullptr, nullptr, ALGO_TYPE_VUVARAZ, PROG_API_TYPE_FLASHPROG) {}
    // The count lets a test see that the object was destroyed, and exactly once.
    ~ScriptedAlg() override { ++g_script.destroyed; }

    void Initialize() override { g_script.calls.push_back("Initialize"); }
    u32 PowerUp() override
    {
        // A test's own power-up replaces the clean one entirely, so it must call PowerUpDoneSet
        // itself if the power-up is to count as done.
        g_script.calls.push_back("PowerUp");
        (g_script.power_up ? g_script.power_up : clean_power_up)(*m_FlashProgApi_p);
        return 0;
    }
    u32 PowerDown() override
    {
        g_script.calls.push_back("PowerDown");
        return 0;
    }
    u32 Erase() override
    {
        g_script.calls.push_back("Erase");
        return g_script.erase ? g_script.erase(*m_FlashProgApi_p) : FlashAlg64::Erase();
    }
    u32 Program(ImagePageInfo& info) override { return window("Program", g_script.program, info); }
    u32 Verify(ImagePageInfo& info) override { return window("Verify", g_script.verify, info); }
    u32 Read(ImagePageInfo& info) override { return window("Read", g_script.read, info); }

private:
    // Common path of Program, Verify and Read: note the call, copy the window, then let the script
    // act on it. The copy comes first because a read step overwrites the buffer.
    u32 window(const char* name, const std::function<u32(FlashProgAPI&, ImagePageInfo&)>& step, ImagePageInfo& info)
    {
        g_script.calls.push_back(name);
        // buf_last points at the last byte, not one past it, hence the + 1: a window of three
        // blocks gives 3 * 139264 = 417792 bytes.
        const std::size_t size = static_cast<std::size_t>(info.buf_last - info.beg_data_p + 1);
        g_script.windows.push_back(Script::Seen{info.start_sector, info.num_sectors, info.img_offset(), size,
                                                info.img_source,
                                                std::vector<u8>(info.beg_data_p, info.beg_data_p + size),
                                                *m_FlashProgApi_p->CurrentOperationGet()});
        return step ? step(*m_FlashProgApi_p, info) : 0;
    }

    // The base class holds on to the address given in the constructor call, so the parameters are
    // a member and live as long as the object.
    DEVPARMS parms_{};
};

// The caller owns the new object; the tests count its destruction through g_script.destroyed.
KXAlgorithm* make_scripted() { return new ScriptedAlg; }
KXAlgorithm* make_nothing() { return nullptr; }

// Socket indexes in use in the host.
u32 active_mask(FlashProgAPI& host)
{
    // Bit i stands for socket index i, and the numbers run the other way: index 0 is socket number
    // 4, index 3 is number 1. With socket 1 absent and the rest active the mask is 0x7.
    u32 m = 0;
    for (int i = 0; i < 4; ++i)
        if (host.SocketStateGet(static_cast<u16>(socket_number(i))) == SKT_STATE_ACTIVE)
            m |= 1u << i;
    return m;
}

// A pattern that differs from block to block, so a window taken from the wrong place shows. i * 31
// alone repeats every 256 bytes; i >> 11 adds 1 for every 2048 bytes. Blocks 0, 1, 2 and 3
// therefore begin with 0, 68, 136 and 204.
std::vector<u8> test_image(std::size_t size)
{
    std::vector<u8> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<u8>(i * 31 + (i >> 11));
    return image;
}

// Each test changes spec and g_script first and then calls run, which builds its Job from spec as
// it stands at that moment.
class JobRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        // Must be in place before a job starts, since the module gets its algorithm object from
        // this factory.
        SetAlgoFactory(make_scripted);
        spec.settings.set_number("Bad block handling type", 1);
        spec.image = test_image(3 * kBlockBytes + 2176); // four blocks, the last holding one page
        // Four blocks in windows of three make two windows for each pass over the image: blocks 0
        // to 2, then block 3 alone.
        spec.window_blocks = 3;
        spec.operations = {Operation::Program, Operation::Verify};
        spec.sockets[3].populated = false; // socket number 1
    }
    // The factory is process-wide, so it is taken back for whatever test runs next.
    void TearDown() override { SetAlgoFactory(nullptr); }

    // Runs one job from start to end on a fresh Job, so a test may call it repeatedly with changed
    // settings.
    JobOutcome run(const Job::ReadBack& rb = {})
    {
        Job job(spec);
        // Keeps a test short when the module gives no answer, as in the one without an algorithm
        // object.
        job.set_reply_limit(std::chrono::milliseconds(500));
        JobOutcome out = job.run(rb);
        // The list's length is found by asking for entries 0, 1, 2 and so on until the host has
        // none. This has to happen here, while the job and its programmer still exist.
        program_list_end = 0;
        while (job.programmer().host().SectorSelectGet(1, program_list_end))
            ++program_list_end;
        return out;
    }
    // One short text for each result, to compare a whole job at once: "erase=0" for a code,
    // "power-up=-" where there is none, and "read 4=0" where the step concerned a single socket.
    // Socket number 0 means no single socket.
    std::vector<std::string> results(const JobOutcome& out)
    {
        std::vector<std::string> r;
        for (const auto& x : out.results) {
            std::string line = x.operation;
            if (x.socket_number)
                line.append(" ").append(std::to_string(x.socket_number));
            line.append("=").append(x.code ? std::to_string(*x.code) : "-");
            r.push_back(line);
        }
        return r;
    }

    nandjob::JobInput spec;
    u32 program_list_end = 0;
};

} // namespace

TEST_F(JobRun, TheHostCallsTheModuleInOrderWithTheImageInWindows)
{
    spec.operations = {Operation::Erase, Operation::Program, Operation::Verify};
    // Without this step Erase would reach the base class and fail the job before any window.
    g_script.erase = [](FlashProgAPI&) { return 0u; };
    const JobOutcome out = run();

    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"Initialize", "PowerUp", "Erase", "Program", "Program",
                                                        "Verify", "Verify", "PowerDown"}));
    EXPECT_EQ(g_script.destroyed, 1); // STOP destroyed the object
    EXPECT_EQ(results(out), (std::vector<std::string>{"initialize=-", "power-up=-", "erase=0", "program=0", "verify=0",
                                                      "power-down=-"}));
    // Two program windows at indexes 0 and 1, then two verify windows at 2 and 3.
    ASSERT_EQ(g_script.windows.size(), 4u);
    const std::vector<u8>& image = *spec.image;
    for (std::size_t i : {0u, 1u}) { // the program windows; the verify windows follow them
        const auto& w = g_script.windows[i];
        const u32 first = i == 0 ? 0 : 3;
        EXPECT_EQ(w.start, first);
        EXPECT_EQ(w.count, i == 0 ? 3u : 1u);
        // The offset counts image bytes: 0 for the first window and 3 * 139264 = 417792 for the
        // second.
        EXPECT_EQ(w.offset, first * kBlockBytes);
        EXPECT_EQ(w.size, w.count * kBlockBytes);
        EXPECT_EQ(w.source, 0u);
        EXPECT_EQ(w.operation, 10); // program with verify
        // Verify must get the same bytes as program, including the blank fill after the image's
        // end.
        EXPECT_EQ(w.data, g_script.windows[i + 2].data);
    }
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 3 * kBlockBytes, g_script.windows[0].data.begin()));
    // The last window holds the image's last page, then blank to the end of the block.
    const auto& last = g_script.windows[1].data;
    EXPECT_TRUE(std::equal(image.begin() + 3 * kBlockBytes, image.end(), last.begin()));
    EXPECT_TRUE(std::all_of(last.begin() + 2176, last.end(), [](u8 b) { return b == 0xFF; }));
    EXPECT_EQ(program_list_end, 4u); // the program list holds the image's blocks

    EXPECT_EQ(out.exit_status(), 0);
    EXPECT_EQ(out.sockets[0].result, Result::Passed);
    EXPECT_EQ(out.sockets[3].result, Result::NotPopulated);
    ASSERT_TRUE(out.sockets[0].bad_blocks);
    // These are the blocks clean_power_up posted for Skt4, which is socket index 0.
    EXPECT_EQ(out.sockets[0].bad_blocks->listed, (std::vector<u32>{5, 17}));
}

TEST_F(JobRun, EachSocketIsReadByItselfIntoItsReadBack)
{
    spec.operations = {Operation::Read};
    g_script.read = [](FlashProgAPI& host, ImagePageInfo& info) {
        // The fill depends on the active mask, so two sockets active together, or none, would give
        // 0xEE and fail the comparison below.
        const u32 active = active_mask(host);
        // One socket at a time: its index goes into every byte the module reads.
        const u8 fill = active == 1 ? 0xA0 : active == 2 ? 0xA1 : active == 4 ? 0xA2 : 0xEE;
        std::fill(info.beg_data_p, info.buf_last + 1, fill);
        return 0u;
    };
    std::array<std::vector<u8>, 4> read_back;
    std::vector<int> done;
    Job::ReadBack rb;
    rb.data = [&](int socket, u64 offset, std::span<const u8> data) {
        auto& r = read_back[static_cast<std::size_t>(socket)];
        // Each piece must start where the last one ended: no gap, no overlap, no change of order
        // within a socket.
        EXPECT_EQ(offset, r.size());
        r.insert(r.end(), data.begin(), data.end());
    };
    rb.done = [&](int socket) { done.push_back(socket); };
    const JobOutcome out = run(rb);

    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
    for (std::size_t s = 0; s < 3; ++s) {
        // The windows cover four whole blocks, 557056 bytes, but only the image's 419968 bytes are
        // passed on.
        ASSERT_EQ(read_back[s].size(), spec.image->size()) << s; // as long as the image
        EXPECT_TRUE(std::all_of(read_back[s].begin(), read_back[s].end(), [s](u8 b) { return b == 0xA0 + s; }));
        EXPECT_TRUE(out.sockets[s].read_back);
    }
    // The host hands over a window filled with 0xFF for every socket, so bytes left from the
    // socket before cannot pass as read data.
    for (const auto& w : g_script.windows)
        EXPECT_TRUE(std::all_of(w.data.begin(), w.data.end(), [](u8 b) { return b == 0xFF; })); // blank windows
    EXPECT_EQ(results(out), (std::vector<std::string>{"initialize=-", "power-up=-", "read 4=0", "read 3=0", "read 2=0",
                                                      "power-down=-"}));
    EXPECT_EQ(out.exit_status(), 0);
}

// No erase step is scripted, so the call goes through to FlashAlg64::Erase, whose error must end
// the job.
TEST_F(JobRun, AnOperationTheAlgorithmLacksFailsTheJobWithTheModulesError)
{
    spec.operations = {Operation::Erase, Operation::Program};
    const JobOutcome out = run();

    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, 33u); // "not supported"
    // The line is the one in FlashAlg64's header that raises the error, so moving that code in the
    // header changes this number.
    EXPECT_EQ(out.error->line, 53);
    EXPECT_EQ(out.error->file, FLASHALG64_HEADER);
    EXPECT_EQ(out.error->what.rfind("erase: error 33 at ", 0), 0u) << out.error->what;
    // Program is skipped after the failed erase, but the devices are still powered down.
    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"Initialize", "PowerUp", "Erase", "PowerDown"}));
    EXPECT_EQ(g_script.destroyed, 1);
    EXPECT_EQ(out.exit_status(), 2);
    EXPECT_EQ(out.sockets[0].result, Result::NotCompleted);
}

TEST_F(JobRun, SocketFailuresFollowTheHostsPolicy)
{
    // The program reports socket number 3 (index 1) at block 5, page 7.
    g_script.program = [](FlashProgAPI& host, ImagePageInfo& info) {
        // Only the first window reports, so each run has exactly one failure to check.
        if (info.start_sector != 0)
            return 0u;
        // The mask 0x2 is bit 1, socket index 1. The address puts the block above bit 12 and the
        // page below: 5 << 12 | 7 is 0x5007. A true answer from the host means go on; on false the
        // step gives up with 6.
        return host.SocketFailReport(AlgorithmTypes::OP_PROGRAM, 0x2, 5u << 12 | 7, 0xC0) ? 0u : 6u;
    };
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "go on");
        g_script.calls.clear();
        // 1 makes the host answer a failure report with stop, 0 with go on.
        spec.settings.set_number("sim.fail_policy", stop ? 1 : 0);
        const JobOutcome out = run();

        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.failures[0].report, (sim::FailRecord{AlgorithmTypes::OP_PROGRAM, 0x2, 0x5007, 0xC0}));
        EXPECT_EQ(out.failures[0].during, "program");
        EXPECT_EQ(out.sockets[1].result, Result::Failed);
        EXPECT_EQ(out.exit_status(), 1);
        if (stop) {
            EXPECT_EQ(out.stopped, "program answered 6");
            // The second program window and the whole verify are dropped, yet PowerDown still
            // comes.
            EXPECT_EQ(g_script.calls, (std::vector<std::string>{"Initialize", "PowerUp", "Program", "PowerDown"}));
            EXPECT_EQ(out.sockets[0].result, Result::NotCompleted);
        } else {
            EXPECT_TRUE(out.stopped.empty());
            // Both verify windows run for the sockets that are left; socket index 1 stays failed
            // while the others pass.
            EXPECT_EQ(std::count(g_script.calls.begin(), g_script.calls.end(), "Verify"), 2);
            EXPECT_EQ(out.sockets[0].result, Result::Passed);
            EXPECT_EQ(out.sockets[2].result, Result::Passed);
        }
    }
}

TEST_F(JobRun, APowerUpThatDidNotCompleteEndsTheJob)
{
    // A power-up that ends on a reported socket failure gives exit status 1; one that ends without
    // such a report is an error and gives 2. The post's closing newline is not part of the reason.
    const struct {
        const char* name;
        std::function<void(FlashProgAPI&)> power_up;
        int exit_status;
        const char* why;
    } cases[] = {
        {"sockets rejected",
         [](FlashProgAPI& host) {
             host.PowerUpDoneSet(1);
             host.EventLogPost("Block 0 is bad on Skt3");
             host.SocketFailReport(AlgorithmTypes::READ, 0x2, 0, 1);
             host.EventLogPost("unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n");
         },
         1, "the power-up did not complete: unexpected number or position of bad blocks see eventlog, line 4139, "
            "File ..\\vuvaraz"},
        {"device reset failed",
         [](FlashProgAPI& host) {
             host.PowerUpDoneSet(1);
             host.EventLogPost("Unknown error calling ResetDie, line 4076, File ..\\vuvaraz\n");
         },
         2, "the power-up did not complete: Unknown error calling ResetDie, line 4076, File ..\\vuvaraz"},
        {"never done", [](FlashProgAPI&) {}, 2,
         "the power-up did not complete: the module did not report the devices powered up"},
    };
    spec.settings.set_number("sim.fail_policy", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.calls.clear();
        // The empty lambda of "never done" still makes a non-empty std::function, so
        // clean_power_up does not step in for it.
        g_script.power_up = c.power_up;
        const JobOutcome out = run();
        // No operation is started after a failed power-up, but PowerDown is still called.
        EXPECT_EQ(g_script.calls, (std::vector<std::string>{"Initialize", "PowerUp", "PowerDown"}));
        EXPECT_EQ(out.stopped, c.why);
        EXPECT_EQ(out.exit_status(), c.exit_status);
        if (c.exit_status == 2) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->what, c.why);
        } else {
            EXPECT_EQ(out.failures[0].during, "power-up");
            EXPECT_EQ(out.sockets[1].result, Result::Failed);
            EXPECT_EQ(out.sockets[0].result, Result::NotCompleted);
        }
    }
}

TEST_F(JobRun, WithoutAnAlgorithmObjectTheJobFailsAtStart)
{
    // Replaces the factory from SetUp with one that returns null, so START finds nothing to run.
    SetAlgoFactory(make_nothing);
    const JobOutcome out = run();
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->what, "the module did not answer START: it has no algorithm object");
    EXPECT_TRUE(g_script.calls.empty());
    EXPECT_EQ(out.exit_status(), 2);
}

// Only constructs the Job and never runs it: the devices must already hold their content and marks
// by then.
TEST_F(JobRun, ContentFilesAndFactoryMarksPrepareTheDevices)
{
    const std::string path = ::testing::TempDir() + "job_content.bin";
    {
        std::vector<u8> content(2 * 2176, 0x00); // two pages, all bits programmed
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    spec.sockets[0].content_path = path;
    spec.sockets[0].bad_blocks = {0};
    Job job(spec);
    sim::SimNand& nand = job.programmer().nand(0);
    // Page 0 of block 0 came from the content, and the mark of the factory-bad block 0 (0x00 in
    // the spare area of pages 0, 1 and 63) holds over it; page 2 stays erased.
    EXPECT_EQ(nand.page(0, 0), std::vector<u8>(2176, 0x00));
    EXPECT_EQ(nand.page(0, 1), std::vector<u8>(2176, 0x00));
    // The content ends after page 1 and the bad-block mark skips page 2, so nothing has touched
    // it.
    EXPECT_TRUE(nand.erased(0, 2));
    const std::vector<u8> last = nand.page(0, 63);
    // The mark covers only the spare bytes 2048 to 2175; the main area of page 63 stays 0xFF.
    EXPECT_TRUE(std::all_of(last.begin(), last.begin() + 2048, [](u8 b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(last.begin() + 2048, last.end(), [](u8 b) { return b == 0x00; }));
    std::remove(path.c_str());
}

namespace {
// The way for scripted steps to reach the simulated devices. It points into a test's local Job, so
// it is set after the Job is built and before it runs, and is valid only while that Job lives.
sim::Programmer* g_prog = nullptr;

// Each page of a window, from its place in the window buffer, to or from the socket's device
// at the same block: what the identity scheme makes of a window.
void each_page(ImagePageInfo& info, const std::function<void(u32 block, u32 page, u8* data)>& f)
{
    constexpr u32 kPageBytes = 2176;
    for (u32 k = 0; k < info.num_sectors; ++k)
        for (u32 p = 0; p < 64; ++p)
            f(info.start_sector + k, p, info.beg_data_p + (k * 64 + p) * kPageBytes);
}

} // namespace

TEST_F(JobRun, TheResultsFolderHoldsTheDevicesAndTheirReadBacks)
{
    // Two blocks and a page touch three blocks, which fit in a single window.
    spec.image = test_image(2 * kBlockBytes + 2176);
    spec.operations = {Operation::Program, Operation::Read};
    g_script.program = [](FlashProgAPI& host, ImagePageInfo& info) {
        const u32 active = active_mask(host);
        each_page(info, [&](u32 b, u32 p, u8* data) {
            // A program window is for all active sockets at once, so the same page goes to each of
            // their devices.
            for (int s = 0; s < 4; ++s)
                if (active & (1u << s))
                    g_prog->nand(s).load_page(b, p, std::vector<u8>(data, data + 2176));
        });
        return 0u;
    };
    g_script.read = [](FlashProgAPI& host, ImagePageInfo& info) {
        // Reading has one socket active at a time, so the lowest set bit is its index: mask 0x4
        // gives 2.
        const int s = std::countr_zero(active_mask(host));
        each_page(info, [&](u32 b, u32 p, u8* data) {
            const std::vector<u8> page = g_prog->nand(s).page(b, p);
            std::copy(page.begin(), page.end(), data);
        });
        return 0u;
    };
    // A folder of this process only: the same suite may run in other checkouts at once.
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("job_results_" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    std::filesystem::remove_all(dir);

    Job job(spec);
    g_prog = &job.programmer();
    // Created before the run, because the read-back callbacks passed to run write into it.
    nandjob::OutputFolder folder(dir);
    const JobOutcome out = job.run(folder.read_back());
    nandjob::write_results(folder, job, out, "summary\n", 4);

    const std::string image(spec.image->begin(), spec.image->end());
    // The dump covers the four blocks asked for in write_results, 557056 bytes, with 0xFF after
    // the image; the read-back ends where the image ends.
    std::string device = image + std::string(4 * kBlockBytes - image.size(), '\xFF');
    for (const char* n : {"4", "3", "2"}) {
        EXPECT_EQ(file_text(dir / (std::string("socket") + n + ".dump")), device) << n;
        EXPECT_EQ(file_text(dir / (std::string("socket") + n + ".readback")), image) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "socket1.dump")); // no device in socket 1
    EXPECT_EQ(file_text(dir / "status.txt"), "passed\n");
    EXPECT_EQ(file_text(dir / "summary.txt"), "summary\n");
    EXPECT_NE(file_text(dir / "results.txt").find("program          0 (success)\n"), std::string::npos);
    EXPECT_NE(file_text(dir / "eventlog.txt").find("Skt4 bad blocks= < 2> 5, 17,"), std::string::npos);
    std::filesystem::remove_all(dir);
}
