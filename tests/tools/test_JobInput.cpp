// Loading a job: the settings, the scheme, the image and the sockets, and what is bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/job/InputError.h"
#include "tools/job/JobInput.h"

namespace fs = std::filesystem;
using nandjob::InputError;
using nandjob::JobRequest;
using nandjob::Operation;

namespace {

// 64 pages of 2176 bytes, main and spare together: 139264 bytes.
constexpr u64 kBlockBytes = 64 * 2176;

// Starts from a request that loads without error, so a test changes one thing and sees the effect
// of that alone.
class JobInputFiles : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    JobInputFiles() : dir(fs::temp_directory_path() / ("jobspec_" + std::to_string(::getpid())))
    {
        fs::create_directories(dir);
        request.settings_path = file("settings.txt", "Bad block handling type = 1\n");
        // Not a whole number of blocks, but a whole number of pages, which is all the loader asks
        // for.
        request.image_path = file("image.bin", std::string(kBlockBytes + 2176, '\x5A')); // a block and a page
        request.operations = {Operation::Program, Operation::Verify};
    }
    ~JobInputFiles() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& content)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is used. Binary mode keeps the sizes exact.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }
    nandjob::JobInput load() { return nandjob::load_job(request, build_device()); }
    // The message of the InputError that loading raises; empty when it loads.
    std::string error()
    {
        // Only InputError is turned into text; another exception escapes and fails the test.
        try {
            load();
        } catch (const InputError& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir;
    JobRequest request;
};

} // namespace

TEST_F(JobInputFiles, AJobTakesItsFilesAndTheUsersChoices)
{
    // Socket numbers run against the indexes: number 1 is index 3, and number 3 is index 1.
    request.sockets_path = file("sockets.txt", "socket 1 absent\nsocket 3 bad 9\n");
    // The settings file says 1, so a 0 after loading can only come from here.
    request.scheme = 0;
    request.fpga = nandjob::FpgaModel::MassStorage;
    request.stop_on_fail = true;
    const nandjob::JobInput job = load();
    EXPECT_EQ(job.settings.number("Bad block handling type"), 0u); // --scheme replaces the setting
    EXPECT_EQ(job.settings.number("sim.fpga_version"), 0xF112u);
    EXPECT_EQ(job.settings.number("sim.fail_policy"), 1u);
    EXPECT_FALSE(job.sockets[3].populated); // socket number 1 is index 3
    ASSERT_TRUE(job.image);
    EXPECT_EQ(job.image->size(), kBlockBytes + 2176);
    EXPECT_EQ(job.sockets[1].bad_blocks, (std::vector<u32>{9}));
    EXPECT_EQ(nandjob::selected_scheme(job.settings, build_device()), (std::pair<u32, std::string>{0, "None"}));
}

TEST(JobInput, FpgaModelsAreFpgaVersions)
{
    for (auto model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine, nandjob::FpgaModel::MassStorage}) {
        sim::Settings s;
        // Each model is written into empty settings and must be recognised again from what was
        // written.
        nandjob::select_fpga(s, model);
        EXPECT_EQ(nandjob::fpga_model_of(s), model) << nandjob::fpga_model_name(model);
    }
    // Settings that name no version count as the software model.
    EXPECT_EQ(nandjob::fpga_model_of(sim::Settings{}), nandjob::FpgaModel::Software);
}

// The cases share one request. Each block puts back a valid value before the next begins, or its
// error would hide the one being tested.
TEST_F(JobInputFiles, BadInputIsNamedWithItsFile)
{
    const std::string settings = (dir / "settings.txt").string();
    const std::string image = (dir / "image.bin").string();

    // The unchanged request loads, so the errors below come from the changes.
    EXPECT_EQ(error(), "");

    request.settings_path = file("broken.txt", "Bad block handling type = 1\nVerify Level\n");
    EXPECT_EQ(error(), (dir / "broken.txt").string() + ":2: expected 'key = value', found no '='");
    request.settings_path = (dir / "missing.txt").string();
    EXPECT_EQ(error(), (dir / "missing.txt").string() + ": cannot open the settings file");

    request.settings_path = file("noscheme.txt", "Verify Level = 100\n");
    EXPECT_EQ(error(), "the job settings select no bad-block scheme: set \"Bad block handling type\" or give --scheme");
    // The settings file still names no scheme, so the changed message shows that the request's
    // scheme was taken.
    request.scheme = 2; // no scheme has id 2
    EXPECT_EQ(error(), "bad-block scheme 2 is not registered in this build");
    request.settings_path = settings;
    request.scheme.reset();

    request.image_path = file("big.bin", "");
    // Resizing gives the file its length without writing 272 MiB of content. The size is one byte
    // over 2048 * 139264 = 285212672; it is no whole number of pages either, so this also shows
    // that the limit is checked first.
    fs::resize_file(dir / "big.bin", 2048 * kBlockBytes + 1);
    EXPECT_EQ(error(), (dir / "big.bin").string() +
                           ": the image holds 285212673 bytes, more than the device's 285212672 (2048 blocks of "
                           "139264 bytes)");
    request.image_path = file("cut.bin", "");
    // 139264 + 1000 = 140264 bytes: the 64 pages of a block and part of another.
    fs::resize_file(dir / "cut.bin", kBlockBytes + 1000);
    EXPECT_EQ(error(), (dir / "cut.bin").string() +
                           ": the image holds 140264 bytes, not a whole number of pages of 2176 bytes (main and spare)");
    // Zero is a multiple of the page size, so an empty file needs a check of its own.
    request.image_path = file("empty.bin", "");
    EXPECT_EQ(error(), (dir / "empty.bin").string() + ": the image file is empty");
    request.image_path = (dir / "nothing.bin").string();
    EXPECT_EQ(error(), (dir / "nothing.bin").string() + ": the image file does not exist or is not a file");
    // A directory exists but is no file, and gets the same message as a missing path.
    request.image_path = dir.string();
    EXPECT_EQ(error(), dir.string() + ": the image file does not exist or is not a file");
    request.image_path.clear();
    EXPECT_EQ(error(), "program and verify need an image file");
    request.operations = {Operation::Erase, Operation::Read}; // these need none
    EXPECT_EQ(error(), "");
    request.operations.clear();
    EXPECT_EQ(error(), "no operation to run");
    // Back to a valid request, so that only the socket files below can be at fault.
    request.operations = {Operation::Program};
    request.image_path = image;

    request.sockets_path = file("nobody.txt", "socket 1 absent\nsocket 2 absent\nsocket 3 absent\nsocket 4 absent\n");
    EXPECT_EQ(error(), request.sockets_path + ": no socket holds a device");
    request.sockets_path = file("typo.txt", "socket 1 bda 3\n");
    // Only the file, line and unknown word are compared, so the rest of the message may change.
    EXPECT_NE(error().find("typo.txt:1: unknown word 'bda'"), std::string::npos);
}
