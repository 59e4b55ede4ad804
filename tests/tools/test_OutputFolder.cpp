// The output folder: a status that says "running" until the end, no file of an earlier job left
// looking like a result, and no file under its name before it is complete.
#include <gtest/gtest.h>

#include <fstream>

#include "support/FileText.h"
#include "tools/job/InputError.h"
#include "tools/job/OutputFolder.h"

namespace fs = std::filesystem;
using test_support::file_text;

TEST(OutputFolder, AJobsFilesAppearWholeAndTheStatusSaysHowItEnded)
{
    const fs::path dir = fs::temp_directory_path() / ("outfolder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "socket4.dump") << "old";
    std::ofstream(dir / "summary.txt") << "old";
    std::ofstream(dir / "notes.txt") << "the user's";

    nandjob::OutputFolder folder(dir);
    const std::string running = file_text(dir / "status.txt");
    EXPECT_EQ(running.rfind("running\nprocess " + std::to_string(::getpid()) + "\nstarted 20", 0), 0u) << running;
    EXPECT_EQ(running.substr(running.size() - 5), " UTC\n") << running;
    EXPECT_FALSE(fs::exists(dir / "socket4.dump")); // an earlier job's results are gone
    EXPECT_FALSE(fs::exists(dir / "summary.txt"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));     // what is not a result stays

    folder.write("summary.txt", "text");
    const nandjob::Job::ReadBack rb = folder.read_back();
    const std::vector<u8> part = {1, 2, 3};
    rb.data(0, 0, part);
    rb.data(0, 3, part);
    rb.data(2, 0, part);
    rb.done(0);
    // Nothing is a result before the job ends.
    EXPECT_FALSE(fs::exists(dir / "summary.txt"));
    EXPECT_FALSE(fs::exists(dir / "socket4.readback"));

    folder.commit("socket failed\n");
    EXPECT_EQ(file_text(dir / "status.txt"), "socket failed\n");
    EXPECT_EQ(file_text(dir / "summary.txt"), "text");
    EXPECT_EQ(file_text(dir / "socket4.readback"), std::string("\1\2\3\1\2\3"));
    EXPECT_FALSE(fs::exists(dir / "socket2.readback")); // its read never completed
    EXPECT_FALSE(fs::exists(dir / "socket2.readback.part"));
    fs::remove_all(dir);
}

// A job that ends without results leaves none, complete or not, only its status.
TEST(OutputFolder, FinishingWithoutResultsLeavesOnlyTheStatus)
{
    const fs::path dir = fs::temp_directory_path() / ("outfolder_finish_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    nandjob::OutputFolder folder(dir);
    folder.write("results.txt", "codes");
    const nandjob::Job::ReadBack rb = folder.read_back();
    rb.data(1, 0, std::vector<u8>{1});
    rb.done(1);
    folder.finish("interrupted\n");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "status.txt");
    EXPECT_EQ(file_text(dir / "status.txt"), "interrupted\n");
    fs::remove_all(dir);
}

// A file the job reads may not lie where the folder keeps a result: preparing the folder would
// delete it. Other files in the folder, and files elsewhere, are the user's business.
TEST(OutputFolder, AnInputWhereAResultGoesIsRefused)
{
    const fs::path dir = fs::temp_directory_path() / ("outfolder_apart_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    std::ofstream(dir / "out" / "socket2.dump") << "dump";
    fs::create_symlink(dir / "out" / "socket2.dump", dir / "link.dump");
    const fs::path out = dir / "out";
    const struct {
        std::string input;
        bool refused;
    } cases[] = {
        {(out / "socket2.dump").string(), true},
        {(dir / "out" / ".." / "out" / "results.txt.part").string(), true},
        {(out / "status.txt").string(), true},
        {(dir / "link.dump").string(), true}, // leads to out/socket2.dump
        {(out / "image.bin").string(), false},
        {(dir / "socket2.dump").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.refused) {
            EXPECT_THROW(nandjob::OutputFolder::check_apart(out, {c.input}), nandjob::InputError);
        } else {
            EXPECT_NO_THROW(nandjob::OutputFolder::check_apart(out, {c.input}));
        }
    }
    fs::remove_all(dir);
}
