// The nandjob program run as a user runs it, as a separate process: its exit status, what it
// prints and the files it leaves. The expected device dumps and read-backs are computed here
// from the image and the bad blocks, independently of the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/FileText.h"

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
        std::string cmd = std::string("'") + NANDJOB_PROGRAM + "'";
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

    fs::path dir, out;
};

// Most scenarios need the NAND algorithm object's operations, which are not built yet.
} // namespace

TEST_F(Nandjob, BadInputExitsTwoWithAMessageAndLeavesNoResult)
{
    const std::string image = make_image(kBlock);
    const struct {
        const char* name;
        std::string settings, image, sockets, ops;
        const char* message;
        bool folder; // the output folder was made: its status says the job failed
    } cases[] = {
        {"settings line", "Bad block handling type = 1\nVerify Level\n", image, "", "program",
         "settings.txt:2: expected 'key = value', found no '='", true},
        {"sockets line", "Bad block handling type = 1\n", image, "socket 2 bad 1\nsocket 3 bda 4\n", "program",
         "sockets.txt:2: unknown word 'bda'", true},
        {"unknown scheme", "Bad block handling type = 2\n", image, "", "program",
         "bad-block scheme 2 is not registered in this build", true},
        {"empty image", "Bad block handling type = 1\n", "", "", "program", "image.bin: the image file is empty", true},
        {"unknown operation", "Bad block handling type = 1\n", image, "", "program,flash", "--ops: flash not in", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        const Outcome r = run(job(c.settings, c.image, c.sockets, c.ops));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fs::exists(out), c.folder);
        if (c.folder) {
            EXPECT_EQ(file_text(out / "status.txt").rfind("job failed: ", 0), 0u) << file_text(out / "status.txt");
        }
        EXPECT_FALSE(fs::exists(out / "socket4.dump"));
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
    const std::string cmd = std::string("'") + MKIMAGE_PROGRAM + "' '" + image + "' 4";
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
