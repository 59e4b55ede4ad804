// The example settings files of examples/schemes, one for a scheme of each family, run as a user
// runs them: loaded from their files with the shared sockets file and an image of a few blocks
// written here, then erased, programmed and verified through the job runner. Each job must pass
// on every socket; every settings file of the folder has its row here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>

#include "platform/endian.h"
#include "support/JobPages.h"
#include "tests/schemes/imx_boot/dbbt_model.h"
#include "tests/schemes/ubi/ubi_image.h"
#include "tools/job/Job.h"
#include "tools/job/JobInput.h"
#include "tools/job/Report.h"
#include "tools/job/SchemeList.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(EXAMPLES_DIR) / "schemes";

using testsupport::JobPage;

// The image's page (block, page) where an example needs particular content; none: ImagePage.
using Content = std::optional<JobPage> (*)(u32 block, u32 page);

// The i.MX boot ROM's FCB in page 0 of block 0, its marker where the BCH-4 layout puts page
// byte 2048.
std::optional<JobPage> FcbPage(u32 block, u32 page)
{
    if (block == 0 && page == 0)
        return imxmodel::fcb_page(testsupport::kJobPage, 2018, 2018);
    return std::nullopt;
}

// The UBI partition header in block 0: two partitions of four image blocks each (logical blocks
// 1 to 4 and 5 to 8) on eight device blocks from 4 and from 16, neither of them UBIFS.
std::optional<JobPage> UbiHeader(u32 block, u32 page)
{
    if (block != 0)
        return std::nullopt;
    testsupport::Geometry g;
    g.img_blocks = 1;
    ubitest::UbiImage header(g);
    header.header(2, {{0, 4, 4, 8, 0}, {4, 4, 16, 8, 0}});
    const auto first = header.bytes().begin() + static_cast<std::ptrdiff_t>(std::size_t{page} * header.page_bytes());
    return JobPage(first, first + header.page_bytes());
}

// The MTK file system's placement table at the start of image block 34 (F + M + R: after the
// 12 code blocks, the 20 file-system logical blocks and the 2 pattern blocks): logical blocks 0
// to 9 at places 0 to 9 of the area, 10 to 19 at place 300, little-endian words.
std::optional<JobPage> MtkPlacement(u32 block, u32 page)
{
    if (block != 34 || page != 0)
        return std::nullopt;
    JobPage p = testsupport::ImagePage(block, page);
    for (u32 l = 0; l < 20; ++l)
        store_le32(&p[4 * l], l < 10 ? l : 300);
    return p;
}

// Tolbrixan2: data in a few blocks of the first region, of the groups and of the fixed area, the
// address tables (image blocks 79 and 80) without entries, the rest erased.
std::optional<JobPage> TolbrixanImage(u32 block, u32)
{
    static const std::set<u32> kData = {1, 5, 65, 66, 70, 78, 81, 85};
    if (kData.count(block))
        return std::nullopt;
    return JobPage(testsupport::kJobPage, 0xFF);
}

struct Example {
    const char* file;          // settings file in examples/schemes
    u32 image_blocks;          // blocks of the image the test writes
    Content content = nullptr; // pages the example's image needs
};

// Each family's example and the image its layout wants (every block holds data but where the
// example needs other content): the partition and table families, then the families that
// replace bad blocks from a reserve or lay out a flash translation layer.
const Example kPartitionExamples[] = {
    {"skip.txt", 6},
    {"qmp.txt", 24},
    {"v21.txt", 24},
    {"efs.txt", 24},
    {"gmpf-flash-table.txt", 16},
    {"partitioned-skip-frame.txt", 24},
    {"on-demand.txt", 24},
    {"ubi.txt", 9, &UbiHeader},
    {"imx-dbbt.txt", 36, &FcbPage},
};
const Example kReplacementExamples[] = {
    {"reserved-area.txt", 8},
    {"gbbm.txt", 39},
    {"xsr.txt", 24},
    {"flashfx.txt", 8},
    {"pocketmory.txt", 110},
    {"mtk.txt", 35, &MtkPlacement},
    {"windows-ce.txt", 8},
    {"tolbrixan2.txt", 90, &TolbrixanImage},
};

// An image of `blocks` blocks of testsupport::ImagePage and the example's own pages, written to
// `path`.
void WriteImage(const fs::path& path, const Example& e)
{
    std::ofstream out(path, std::ios::binary);
    for (u32 b = 0; b < e.image_blocks; ++b)
        for (u32 p = 0; p < testsupport::kJobPages; ++p) {
            const std::optional<JobPage> own = e.content ? e.content(b, p) : std::nullopt;
            const JobPage page = own ? *own : testsupport::ImagePage(b, p);
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        }
}

class SchemeExamples : public ::testing::Test {
protected:
    SchemeExamples() : dir(fs::temp_directory_path() / ("scheme_examples_" + std::to_string(::getpid())))
    {
        fs::create_directories(dir);
    }
    ~SchemeExamples() override { fs::remove_all(dir); }

    fs::path dir;
};

// Runs each example as a user runs it, and checks that the job passes and that the scheme
// list says its scheme runs on this device.
void RunExamples(const fs::path& dir, std::span<const Example> examples)
{
    const std::vector<nandjob::SchemeListing> listing = nandjob::scheme_listing(build_device());
    for (const Example& e : examples) {
        SCOPED_TRACE(e.file);
        const fs::path image = dir / (std::string(e.file) + ".bin");
        WriteImage(image, e);
        nandjob::JobRequest request;
        request.settings_path = (kExamples / e.file).string();
        request.image_path = image.string();
        request.sockets_path = (kExamples / "sockets.txt").string();
        request.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
        nandjob::JobInput input = nandjob::load_job(request, build_device());

        const u32 id = nandjob::selected_scheme(input.settings, build_device()).first;
        const auto entry = std::find_if(listing.begin(), listing.end(), [&](const auto& l) { return l.id == id; });
        ASSERT_NE(entry, listing.end());
        EXPECT_FALSE(entry->fit) << entry->fit->needs;

        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        EXPECT_TRUE(out.failures.empty()) << nandjob::failures_text(out);
        fs::remove(image);
    }
}

} // namespace

TEST_F(SchemeExamples, PartitionAndTableFamiliesPass) { RunExamples(dir, kPartitionExamples); }

TEST_F(SchemeExamples, ReserveAndTranslationLayerFamiliesPass) { RunExamples(dir, kReplacementExamples); }

// Every settings file of the folder is one of the examples above, and the sockets file has
// factory bad blocks in all four sockets.
TEST_F(SchemeExamples, TheFolderHoldsTheExamplesAndTheirSockets)
{
    std::set<std::string> listed;
    for (const Example& e : kPartitionExamples)
        listed.insert(e.file);
    for (const Example& e : kReplacementExamples)
        listed.insert(e.file);
    std::set<std::string> found;
    for (const fs::directory_entry& f : fs::directory_iterator(kExamples))
        if (f.path().filename() != "sockets.txt")
            found.insert(f.path().filename().string());
    EXPECT_EQ(found, listed);

    nandjob::JobRequest request;
    request.settings_path = (kExamples / "skip.txt").string();
    request.sockets_path = (kExamples / "sockets.txt").string();
    request.operations = {nandjob::Operation::Erase};
    const nandjob::JobInput input = nandjob::load_job(request, build_device());
    const u32 last = build_device().alg->blocks - 1;
    bool last_bad = false;
    for (const nandjob::SocketSpec& s : input.sockets) {
        EXPECT_FALSE(s.bad_blocks.empty());
        last_bad = last_bad || std::count(s.bad_blocks.begin(), s.bad_blocks.end(), last) > 0;
    }
    EXPECT_TRUE(last_bad);
}
