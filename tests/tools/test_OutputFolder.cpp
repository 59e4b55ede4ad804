// The output folder: a status that says "running" until the end, no file of an earlier job left
// looking like a result, and no file under its name before it is complete.
#include <gtest/gtest.h>

#include <fstream>

#include "support/FileText.h"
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
    EXPECT_EQ(file_text(dir / "status.txt"), "running\n");
    EXPECT_FALSE(fs::exists(dir / "socket4.dump")); // an earlier job's results are gone
    EXPECT_FALSE(fs::exists(dir / "summary.txt"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));     // what is not a result stays

    folder.write("summary.txt", "text");
    EXPECT_EQ(file_text(dir / "summary.txt"), "text");

    const nandjob::Job::ReadBack rb = folder.read_back();
    const std::vector<u8> part = {1, 2, 3};
    rb.data(0, 0, part);
    rb.data(0, 3, part);
    rb.data(2, 0, part);
    EXPECT_FALSE(fs::exists(dir / "socket4.readback")); // not complete yet
    rb.done(0);
    EXPECT_EQ(file_text(dir / "socket4.readback"), std::string("\1\2\3\1\2\3"));

    folder.finish("socket failed\n");
    EXPECT_EQ(file_text(dir / "status.txt"), "socket failed\n");
    EXPECT_FALSE(fs::exists(dir / "socket2.readback")); // its read never completed
    EXPECT_FALSE(fs::exists(dir / "socket2.readback.part"));
    fs::remove_all(dir);
}
