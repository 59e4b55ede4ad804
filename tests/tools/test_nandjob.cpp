// The nandjob program run as a user runs it, as a separate process: its exit status, what it
// prints and the files it leaves. The expected device dumps and read-backs are computed here
// from the image and the bad blocks, independently of the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "support/FileText.h"
#include "support/Flavour.h"

namespace fs = std::filesystem;

using test_support::file_text;

namespace {

// This build's device: 64 pages of 2048 main and 128 spare bytes per block; the factory marks
// sit in the spare areas of pages 0, 1 and 63.
constexpr std::size_t kMain = 2048, kSpare = 128, kPage = kMain + kSpare, kPages = 64, kBlock = kPages * kPage;
constexpr std::size_t kMarkPages[] = {0, 1, 63};

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// An image whose pages all differ, with the bad-block mark bytes (spare bytes 0 and 1) blank.
std::string make_image(std::size_t bytes)
{
    std::string image(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t page = i / kPage, at = i % kPage;
        const bool mark = at == kMain || at == kMain + 1;
        image[i] = static_cast<char>(mark ? 0xFF : (at * 7 + page * 13 + (at >= kMain ? 0x5A : 0)) & 0xFF);
    }
    return image;
}

// The first `blocks` blocks of a device with factory bad blocks `bad` after the image went onto
// it: block for block (skip = false), or image block k onto the k-th good block (skip = true).
std::string expected_dump(const std::string& image, const std::vector<std::size_t>& bad, std::size_t blocks, bool skip)
{
    std::string dump(blocks * kBlock, '\xFF');
    const auto is_bad = [&](std::size_t b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    for (std::size_t b : bad)
        for (std::size_t p : kMarkPages)
            dump.replace(b * kBlock + p * kPage + kMain, kSpare, kSpare, '\0');
    std::size_t physical = 0;
    for (std::size_t k = 0; k * kBlock < image.size(); ++k, ++physical) {
        while (skip && is_bad(physical))
            ++physical;
        const std::string part = image.substr(k * kBlock, kBlock);
        dump.replace(physical * kBlock, part.size(), part);
    }
    return dump;
}

struct Outcome {
    int status;
    std::string out, err;
};

class Nandjob : public ::testing::Test {
protected:
    Nandjob()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("nandjob_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        out = dir / "out";
    }
    ~Nandjob() override { fs::remove_all(dir); }

    fs::path file(const std::string& name, const std::string& content)
    {
        write(dir / name, content);
        return dir / name;
    }

    Outcome run(const std::vector<std::string>& args)
    {
        std::string cmd = std::string("'") + testsupport::NandjobProgram() + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
        const int rc = std::system(cmd.c_str());
        return Outcome{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, file_text(dir / "stdout"), file_text(dir / "stderr")};
    }

    // A job with these settings, image and sockets, writing into `out`.
    std::vector<std::string> job(const std::string& settings, const std::string& image, const std::string& sockets,
                                 const std::string& ops)
    {
        return {"--settings", file("settings.txt", settings).string(), "--image", file("image.bin", image).string(),
                "--sockets",  file("sockets.txt", sockets).string(),   "--ops",   ops,
                "--out",      out.string(),                           "--dump-blocks", "12"};
    }

    // Starts the program with `args` and its output in dir/stdout and dir/stderr. With a
    // `hold` moment the program holds there until hold_file() is removed (NANDJOB_HOLD). With
    // `stop` the program starts with that signal already waiting for it: the child sends it to
    // itself while it is blocked, before the exec, and a waiting signal stays across the exec.
    pid_t start(const std::vector<std::string>& args, const std::string& hold = "", int stop = 0)
    {
        std::vector<std::string> words = args;
        words.insert(words.begin(), testsupport::NandjobProgram());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_words;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("NANDJOB_HOLD=", 0) != 0)
                env_words.emplace_back(*e);
        if (!hold.empty())
            env_words.push_back("NANDJOB_HOLD=" + hold + ":" + hold_file().string());
        std::vector<char*> envp;
        for (std::string& w : env_words)
            envp.push_back(w.data());
        envp.push_back(nullptr);
        const std::string out_path = (dir / "stdout").string(), err_path = (dir / "stderr").string();
        // The child inherits the blocked mask from the fork on, so the signal cannot reach it
        // before the program runs; the parent's own mask is restored at once. Sent from the
        // parent, the signal could come after the program had already taken its signals.
        sigset_t stops, was;
        sigemptyset(&stops);
        if (stop)
            sigaddset(&stops, stop);
        ::pthread_sigmask(SIG_BLOCK, &stops, &was);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            if (stop)
                ::kill(::getpid(), stop);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::pthread_sigmask(SIG_SETMASK, &was, nullptr);
        return pid;
    }

    fs::path hold_file() const { return dir / "hold"; }
    fs::path caught_file() const { return dir / "hold.caught"; }

    // Waits until `p` exists; false after a minute.
    static bool appears(const fs::path& p)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(p))
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    // Waits for the program to end, a minute at most (then it is killed); its wait status, or
    // nothing when it had to be killed.
    static std::optional<int> end_of(pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }

    // The names in the output folder.
    std::vector<std::string> out_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir, out;
};

// Most scenarios need the NAND algorithm object's operations, which are not built yet.
} // namespace

// Inputs the job cannot take end it before the output folder is touched: an earlier job's
// results stay as they were, and a file the job reads is never deleted.
TEST_F(Nandjob, BadInputExitsTwoWithAMessageAndLeavesTheOutputFolderAlone)
{
    const std::string image = make_image(kBlock);
    const std::string old_dump = expected_dump(image, {}, 1, false); // a dump the user keeps
    const std::string ok = "Bad block handling type = 1\n";
    const struct {
        const char* name;
        std::string settings, image, sockets, ops;
        const char* message;
        const char* image_in_out = nullptr; // the image file lies in the output folder under this name
    } cases[] = {
        {"settings line", ok + "Verify Level\n", image, "", "program",
         "settings.txt:2: expected 'key = value', found no '='"},
        {"sockets line", ok, image, "socket 2 bad 1\nsocket 3 bda 4\n", "program", "sockets.txt:2: unknown word 'bda'"},
        {"unknown scheme", "Bad block handling type = 2\n", image, "", "program",
         "bad-block scheme 2 is not registered in this build"},
        {"empty image", ok, "", "", "program", "image.bin: the image file is empty"},
        {"empty image, blank check", ok, "", "", "blank-check", "image.bin: the image file is empty"},
        {"empty image, read", ok, "", "", "read", "image.bin: the image file is empty"},
        {"unknown operation", ok, image, "", "program,flash", "--ops: flash not in"},
        {"scheme with a comment", "Bad block handling type = 1 # skip\n", image, "", "program",
         "settings.txt:1: 'Bad block handling type' = '1 # skip' is not a number"},
        {"duplicate key", ok + "Bad block handling type = 0\n", image, "", "program",
         "settings.txt:2: 'Bad block handling type' is set again (first on line 1)"},
        {"unknown sim key", ok + "sim.fial_policy = 1\n", image, "", "program",
         "settings.txt:2: the simulated programmer has no setting 'sim.fial_policy'"},
        {"fail policy out of range", ok + "sim.fail_policy = 7\n", image, "", "program",
         "settings.txt:2: 'sim.fail_policy' = 7 is out of range: it takes 0 to 1"},
        {"board type out of range", ok + "sim.board_type = 5\n", image, "", "program",
         "settings.txt:2: 'sim.board_type' = 5 is out of range: it takes 0 to 2"},
        {"NUL byte", ok + std::string("Name = a\0b\n", 11), image, "", "program",
         "settings.txt:2: the line holds a NUL byte"},
        {"content in the output folder", ok, image, "socket 4 content out/socket4.dump\n", "read",
         "out/socket4.dump: the job reads this file, and it lies in the output folder as the job's socket4.dump"},
        {"image in the output folder", ok, image, "", "program", "it lies in the output folder as the job's "
                                                                 "socket4.readback",
         "socket4.readback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        write(out / "status.txt", "passed\n");
        write(out / "socket4.dump", old_dump);
        auto args = job(c.settings, c.image, c.sockets, c.ops);
        if (c.image_in_out) {
            write(out / c.image_in_out, c.image);
            args[3] = (out / c.image_in_out).string();
        }
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file_text(out / "status.txt"), "passed\n");
        EXPECT_EQ(file_text(out / "socket4.dump"), old_dump);
        if (c.image_in_out) {
            EXPECT_EQ(file_text(out / c.image_in_out), c.image);
        }
    }
}

// Values the module asks for as numbers are numbers: a job whose settings cannot be taken
// fails, naming the file, line and key, instead of running with the module's defaults.
TEST_F(Nandjob, ASettingThatIsNoNumberFailsTheJob)
{
    for (const char* value : {"2 # at most two", "-1", "+2"}) {
        SCOPED_TRACE(value);
        fs::remove_all(out);
        const Outcome r = run(job(std::string("Bad block handling type = 1\nBB: max allowed = ") + value + "\n",
                                  make_image(kBlock), "socket 4 bad 1 2 3\n", "program"));
        EXPECT_EQ(r.status, 2) << r.out;
        const std::string expected = std::string("settings.txt:2: 'BB: max allowed' = '") + value + "' is not a number";
        EXPECT_NE(r.out.find("result: the job failed: initialize: " + (dir / expected).string()), std::string::npos)
            << r.out;
        EXPECT_EQ(file_text(out / "status.txt").rfind("job failed: ", 0), 0u) << file_text(out / "status.txt");
        EXPECT_NE(file_text(out / "status.txt").find(expected), std::string::npos) << file_text(out / "status.txt");
    }
}

// A key that nothing in the job reads (misspelt, or with a stray quote) and a comment line that
// is exactly a key the scheme reads, with a value (169's key begins with '#': unquoted, the line
// is a comment), are named with the file's line in the summary and the event log; the job runs
// on. A comment that names no key the job reads, and the keys it reads, are not named.
TEST_F(Nandjob, SettingsNothingInTheJobReadsAreNamedWithTheirLine)
{
    const Outcome r = run(job("Bad block handling type = 169\nBB: max alowed = 0\n"
                              "Check BB Marker In DataFile\" = 0\n# of Allowable Bad Blocks in Boot Area = 5\n"
                              "# BB: max allowed = 3\nBB: max allowed = 40\n",
                              make_image(2 * kBlock), "socket 4\n", "erase,program"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string settings = (dir / "settings.txt").string();
    const std::string lines[] = {
        settings + " line 2: nothing in this job reads the key \"BB: max alowed\": its value is not used\n",
        settings + " line 3: nothing in this job reads the key \"Check BB Marker In DataFile\"\": its value is not "
                   "used\n",
        settings + " line 4 is a comment, though the job reads the key \"# of Allowable Bad Blocks in Boot Area\": a "
                   "key that begins with '#' is set in double quotes, \"# of Allowable Bad Blocks in Boot Area\" = 5\n",
    };
    const std::string log = file_text(out / "eventlog.txt");
    for (const std::string& line : lines) {
        EXPECT_NE(r.out.find("\nwarning: " + line), std::string::npos) << r.out;
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    for (const char* quiet : {" line 1", " line 5", " line 6"})
        EXPECT_EQ(r.out.find(settings + quiet), std::string::npos) << r.out;
}

// A job that ended before it ran every operation cannot tell the keys it never reads from the
// keys it had not reached: it names none of them, and one line counts them. The scheme key,
// which the runner reads itself to pick the scheme, is read in every job.
TEST_F(Nandjob, AJobThatEndedEarlyNamesNoKeyAsUnread)
{
    // 26 with partitions 1 and 2 in use and slot 3's End missing: the module reads the scheme
    // key and the slots up to slot 3's Start, 8 of the file's 48 keys, and refuses the job.
    std::string qmp = "Bad block handling type = 26\n";
    for (int k = 1; k <= 16; ++k) {
        const bool used = k <= 2;
        qmp += "QMP Partition " + std::to_string(k) + " Start = " + (used ? std::to_string(12 * (k - 1)) : "0xFFFFFFFF") +
               "\n";
        if (k != 3)
            qmp += "QMP Partition " + std::to_string(k) + " End = " +
                   (used ? std::to_string(12 * (k - 1) + 9) : "0xFFFFFFFF") + "\n";
        qmp += "QMP Partition " + std::to_string(k) + " Length = " + (used ? "6" : "0") + "\n";
    }
    const struct {
        const char* what;
        std::string settings;
        const char* sockets;
        std::vector<std::string> options;
        const char* end;         // in the summary's last line
        const char* not_reached; // after "settings.txt: "
    } cases[] = {
        {"a missing key", qmp, "", {}, "Missing parameter: QMP Partition 3 End", "40 keys not reached"},
        {"a value the module refuses, before the scheme's keys",
         "Bad block handling type = 160\nError bits allowed per sector = 1\nBB: max alowed = 3\n", "", {},
         "can't support Error Bits for Sector", "1 key not reached"},
        // The first program reads "Fill bad block with zero"; a job stopped at the erase does not.
        {"a job stopped before its program", "Bad block handling type = 1\nFill bad block with zero = 0\n",
         "socket 3 fault erase-fail block=2\n", {"--on-fail", "stop"}, "the job stopped", "1 key not reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        auto args = job(c.settings, make_image(4 * kBlock), c.sockets, "erase,program");
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = run(args);
        EXPECT_NE(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.substr(r.out.rfind("\nresult: ")).find(c.end), std::string::npos) << r.out;
        const std::string line = (dir / "settings.txt").string() + ": " + c.not_reached +
                                 ": the job ended before it read its settings through\n";
        EXPECT_NE(r.out.find("\nwarning: " + line), std::string::npos) << r.out;
        EXPECT_NE(file_text(out / "eventlog.txt").find(line), std::string::npos) << file_text(out / "eventlog.txt");
        EXPECT_EQ(r.out.find("nothing in this job reads"), std::string::npos) << r.out;
    }
}

// A job that stopped at a socket's failure says which sockets it left unfinished.
TEST_F(Nandjob, AStoppedJobNamesTheSocketsItDidNotComplete)
{
    auto args = job("Bad block handling type = 1\n", make_image(4 * kBlock),
                    "socket 3 fault program-fail block=2 page=3\nsocket 1 absent\n", "program,verify");
    args.insert(args.end(), {"--on-fail", "stop"});
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(file_text(out / "status.txt"), "stopped: socket 4, 2 not completed\n");
    EXPECT_NE(r.out.find("\nresult: socket 3 failed; the job stopped: socket 4, 2 not completed (exit 1)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1, 7), "result:") << r.out; // the last line
    EXPECT_EQ(file_text(out / "summary.txt"), r.out);
}

// Results that cannot all be written are none: no summary says the job passed, no temporary
// file stays behind.
TEST_F(Nandjob, AResultThatCannotBeWrittenFailsTheJob)
{
    fs::create_directories(out / "results.txt" / "in the way");
    const Outcome r = run(job("Bad block handling type = 1\n", make_image(kBlock), "", "program,verify"));
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out.find("passed (exit 0)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: the job failed: the results could not be written: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("results.txt: cannot write the file"), std::string::npos) << r.out;
    EXPECT_EQ(file_text(out / "status.txt").rfind("job failed: the results could not be written: ", 0), 0u)
        << file_text(out / "status.txt");
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "status.txt" || name == "results.txt") << name;
    }
}

TEST_F(Nandjob, MissingAndOversizedFilesAreBadInput)
{
    auto args = job("Bad block handling type = 1\n", "", "", "program");
    args[1] = (dir / "nowhere.txt").string();
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("File does not exist: " + (dir / "nowhere.txt").string()), std::string::npos) << r.err;

    args = job("Bad block handling type = 1\n", "", "", "program");
    fs::resize_file(dir / "image.bin", 2048 * kBlock + 1); // one byte more than the device holds
    r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("image.bin: the image holds 285212673 bytes, more than the device's 285212672"),
              std::string::npos)
        << r.err;

    // An image cut 1000 bytes into its third page: refused before the output folder is made.
    args = job("Bad block handling type = 1\n", make_image(2 * kPage + 1000), "", "erase,program");
    r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("image.bin: the image holds 5352 bytes, not a whole number of pages of 2176 bytes"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Nandjob, SkipSchemeLaysTheImageOnTheGoodBlocksOfEachSocket)
{
    const std::string image = make_image(3 * kBlock + kBlock / 2); // the last block half filled
    const Outcome r = run(job("Bad block handling type = 1\n", image,
                              "socket 4 bad 2 5\nsocket 3 bad 0x1\nsocket 1 absent\n", "erase,program,verify,read"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_text(out / "status.txt"), "passed\n");
    EXPECT_EQ(file_text(out / "socket4.dump"), expected_dump(image, {2, 5}, 12, true));
    EXPECT_EQ(file_text(out / "socket3.dump"), expected_dump(image, {1}, 12, true));
    EXPECT_EQ(file_text(out / "socket2.dump"), expected_dump(image, {}, 12, true));
    EXPECT_FALSE(fs::exists(out / "socket1.dump"));
    for (const char* n : {"4", "3", "2"})
        EXPECT_EQ(file_text(out / (std::string("socket") + n + ".readback")), image) << "socket " << n;
    EXPECT_NE(r.out.find("\n4       2: 2 5 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n3       1: 1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: every populated socket passed (exit 0)"), std::string::npos) << r.out;
}

TEST_F(Nandjob, TheFpgaModelsWithTheStateMachineLeaveTheSameDevices)
{
    const std::string image = make_image(3 * kBlock + kBlock / 2);
    // The mass-storage engine streams the image itself, the last block's blank half included.
    for (const char* model : {"state-machine", "mass-storage"}) {
        SCOPED_TRACE(model);
        fs::remove_all(out);
        auto args = job("Bad block handling type = 1\n", image, "socket 4 bad 2 5\nsocket 1 bad 1\n",
                        "erase,blank-check,program,verify,read");
        args.insert(args.end(), {"--fpga", model, "--window-blocks", "2"});
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.rfind(std::string("scheme 1 \"Skip Bad Blocks\", FPGA ") + model + ",", 0), 0u) << r.out;
        EXPECT_EQ(file_text(out / "socket4.dump"), expected_dump(image, {2, 5}, 12, true));
        EXPECT_EQ(file_text(out / "socket1.dump"), expected_dump(image, {1}, 12, true));
        for (const char* n : {"3", "2"})
            EXPECT_EQ(file_text(out / (std::string("socket") + n + ".dump")), expected_dump(image, {}, 12, true));
        EXPECT_EQ(file_text(out / "socket3.readback"), image);
    }
}

TEST_F(Nandjob, IdentitySchemeLaysTheImageBlockForBlock)
{
    const std::string image = make_image(4 * kBlock);
    // Bad blocks beyond the image: the identity scheme programs every image block where it is.
    const Outcome r = run(job("Bad block handling type = 0\n", image, "socket 4 bad 9\nsocket 2 bad 11\n",
                              "program,verify"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_text(out / "socket4.dump"), expected_dump(image, {9}, 12, false));
    EXPECT_EQ(file_text(out / "socket3.dump"), expected_dump(image, {}, 12, false));
    EXPECT_EQ(file_text(out / "socket2.dump"), expected_dump(image, {11}, 12, false));
    EXPECT_EQ(file_text(out / "socket1.dump"), expected_dump(image, {}, 12, false));
}

TEST_F(Nandjob, AFailingSocketExitsOneAndIsNamedWithItsOperation)
{
    const std::string image = make_image(4 * kBlock);
    const Outcome r = run(job("Bad block handling type = 1\n", image, "socket 3 fault program-fail block=2 page=3\n",
                              "program,verify"));
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(file_text(out / "status.txt"), "socket failed\n");
    EXPECT_NE(r.out.find("program (op 3 program)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: socket 3 failed (exit 1)"), std::string::npos) << r.out;
    // The status of page 3 of block 2 is read while page 4 goes in: one failure record, for
    // socket index 1, at block 2 page 3.
    EXPECT_NE(file_text(out / "failures.txt").find("op=3 (program) sockets=3 mask=0x02 address=0x00002003"),
              std::string::npos)
        << file_text(out / "failures.txt");
    // The other sockets hold the image.
    EXPECT_EQ(file_text(out / "socket4.dump"), expected_dump(image, {}, 12, false));
}

TEST_F(Nandjob, ADeviceDumpReadsBackAsStartingContent)
{
    const std::string image = make_image(2 * kBlock);
    file("s2.dump", expected_dump(image, {}, 2, false));
    const Outcome r = run(job("Bad block handling type = 0\n", image, "socket 2 content s2.dump\n", "read"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_text(out / "socket2.readback"), image);
    EXPECT_EQ(file_text(out / "socket4.readback"), std::string(image.size(), '\xFF')); // a blank device
}

TEST_F(Nandjob, TheSampleJobPrintsItsSummary)
{
    const std::string image = dir / "image.bin";
    const std::string cmd = std::string("'") + testsupport::MkimageProgram() + "' '" + image + "' 4";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Outcome r = run({"--settings", EXAMPLES_DIR "/sample/settings.txt", "--image", image, "--sockets",
                           EXAMPLES_DIR "/sample/sockets.txt", "--ops", "erase,program,verify,read", "--dump-blocks",
                           "16", "--out", out.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("scheme 1 \"Skip Bad Blocks\", FPGA software, image of 557056 bytes (4 blocks)", 0), 0u)
        << r.out;
    for (const char* n : {"4", "3", "2"})
        EXPECT_EQ(file_text(out / (std::string("socket") + n + ".readback")), file_text(image)) << "socket " << n;
}

// An interrupt stops the job at its next host check: the status says so, and no file claims a
// result. While the job runs, its status names the process.
TEST_F(Nandjob, AnInterruptedJobLeavesNoResult)
{
    // Without an image the read covers every block of all four devices: long enough to interrupt.
    const pid_t pid = start({"--settings", file("settings.txt", "Bad block handling type = 0\n").string(), "--ops",
                             "erase,read", "--out", out.string(), "--dump-blocks", "1"});
    ASSERT_GT(pid, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (file_text(out / "status.txt").rfind("running\n", 0) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string running = file_text(out / "status.txt");
    EXPECT_EQ(running.rfind("running\nprocess " + std::to_string(pid) + "\nstarted ", 0), 0u) << running;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // into the erase or the read
    ::kill(pid, SIGINT);

    const std::optional<int> status = end_of(pid);
    ASSERT_TRUE(status) << "the job did not stop";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
    EXPECT_EQ(file_text(out / "status.txt"), "interrupted\n");
    EXPECT_EQ(out_names(), std::vector<std::string>{"status.txt"});
    const std::string printed = file_text(dir / "stdout");
    EXPECT_NE(printed.find("\nresult: the job was interrupted by SIGINT\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("passed (exit 0)"), std::string::npos) << printed;
}

// A stop in the program's first moments, before its own set-up has run: the job does not begin,
// and the folder an earlier job passed in says the new one was interrupted, without the earlier
// job's results.
TEST_F(Nandjob, AStopAtTheStartLeavesATrueStatus)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        const std::string name = sig == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        fs::create_directories(out);
        write(out / "status.txt", "passed\n");
        write(out / "summary.txt", "result: every populated socket passed (exit 0)\n");
        write(out / "socket4.dump", std::string(kPage, '\xFF'));
        const pid_t pid = start(job("Bad block handling type = 1\n", make_image(2 * kBlock), "", "erase,program"), "",
                                sig);
        ASSERT_GT(pid, 0);
        const std::optional<int> status = end_of(pid);
        ASSERT_TRUE(status) << "the job did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
        EXPECT_EQ(file_text(out / "status.txt"), "interrupted\n");
        EXPECT_EQ(out_names(), std::vector<std::string>{"status.txt"});
        EXPECT_EQ(file_text(dir / "stdout"), "result: the job was interrupted by " + name + " before it began\n");
    }
}

// Signals while the results are written, the program held there until the first one is caught:
// more signals do not cut the clean-up short, the job ends by the first one and leaves only its
// status; once every result file is written a signal is too late, and the job ends as it did.
TEST_F(Nandjob, SignalsWhileTheResultsAreWrittenLeaveATrueStatus)
{
    const struct {
        const char* moment;
        const char* part_while_held; // a result being written when the program holds
        std::vector<int> later;      // sent 10 ms apart after the first SIGINT was caught
        bool interrupted;
    } cases[] = {
        {"dumps", "socket4.dump.part", {SIGINT, SIGTERM}, true}, // after the first dump
        {"commit", "summary.txt.part", {SIGINT}, false},
        {"committed", "status.txt", {SIGTERM}, false}, // the status reads "passed" already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        fs::remove_all(out);
        fs::remove(caught_file());
        const pid_t pid = start(job("Bad block handling type = 1\n", make_image(2 * kBlock), "socket 3 bad 1\n",
                                    "erase,program,verify"),
                                c.moment);
        ASSERT_GT(pid, 0);
        const bool held = appears(hold_file());
        if (held) {
            EXPECT_TRUE(fs::exists(out / c.part_while_held));
            ::kill(pid, SIGINT);
            if (appears(caught_file()))
                for (int sig : c.later) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ::kill(pid, sig);
                }
            else
                ADD_FAILURE() << "the first signal was not caught";
        }
        fs::remove(hold_file());
        const std::optional<int> status = end_of(pid);
        ASSERT_TRUE(held) << "the program did not reach " << c.moment;
        ASSERT_TRUE(status) << "the job did not end";
        const std::string printed = file_text(dir / "stdout");
        if (c.interrupted) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
            EXPECT_EQ(file_text(out / "status.txt"), "interrupted\n");
            EXPECT_EQ(out_names(), std::vector<std::string>{"status.txt"});
            EXPECT_NE(printed.find("\nresult: the job was interrupted by SIGINT\n"), std::string::npos) << printed;
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
            EXPECT_EQ(file_text(out / "status.txt"), "passed\n");
            EXPECT_EQ(out_names(), (std::vector<std::string>{"debug.log", "device-time.txt", "eventlog.txt",
                                                             "failures.txt", "results.txt", "socket1.dump",
                                                             "socket2.dump", "socket3.dump", "socket4.dump",
                                                             "status.txt", "summary.txt"}));
            EXPECT_EQ(file_text(out / "summary.txt"), printed);
            EXPECT_EQ(file_text(out / "socket3.dump"), expected_dump(make_image(2 * kBlock), {1}, 12, true));
            EXPECT_NE(file_text(dir / "stderr").find("too late"), std::string::npos) << file_text(dir / "stderr");
        }
    }
}

// The state machine's bit-error records weigh each sector against its budget.
TEST_F(Nandjob, PerSectorBitErrorBudgetsOnTheStateMachine)
{
    const std::string settings = "Bad block handling type = 0\n"
                                 "Error bits allowed in one page = 8\n"
                                 "Error bits allowed per sector = 2\n";
    // Two bits of sector 0 read wrong in socket 4, three in socket 3; socket 2 has two in each of
    // two sectors: four in its page, two in each sector.
    const std::string sockets = "socket 4 fault bit-flip block=1 page=3 byte=10 mask=0x03\n"
                                "socket 3 fault bit-flip block=1 page=3 byte=10 mask=0x07\n"
                                "socket 2 fault bit-flip block=1 page=3 byte=10 mask=0x81\n"
                                "socket 2 fault bit-flip block=1 page=3 byte=600 mask=0x0C\n";
    auto args = job(settings, make_image(2 * kBlock), sockets, "program,verify");
    args.insert(args.end(), {"--fpga", "state-machine"});
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("result: socket 3 failed (exit 1)"), std::string::npos) << r.out;
    const std::string log = file_text(out / "eventlog.txt");
    EXPECT_NE(log.find("Verify blk 1 page 3 sector 0 - fail Skt3 (3 bit-errors)- ErrBitsAllowedPerSector 2\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("fail Skt4"), std::string::npos) << log;
    EXPECT_EQ(log.find("fail Skt2"), std::string::npos) << log;
    EXPECT_NE(file_text(out / "failures.txt").find("op=5 (verify) sockets=3 mask=0x02 address=0x00001003"),
              std::string::npos)
        << file_text(out / "failures.txt");
}
