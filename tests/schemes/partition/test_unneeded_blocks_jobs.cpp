// A partition's bad blocks fail a socket only where the job writes something that no longer
// fits: whole jobs on the partition example (partition 1 = blocks 0-9 with 6 of data, partition
// 2 = blocks 12-21 with 6 of data), socket 2 with blocks 12-16 bad, one spare block fewer than
// partition 2 needs when all its data blocks are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/JobPages.h"
#include "tools/job/Job.h"
#include "tools/job/JobInput.h"

namespace {

using Result = nandjob::SocketOutcome::Result;
using testsupport::kJobMain;
using testsupport::kJobPage;
using testsupport::kJobPages;

constexpr std::size_t kSocket2 = 2; // host socket 2's index

struct Layout {
    const char* what;
    u32 image_blocks;          // erased but for `data`
    std::vector<u32> data;     // image blocks with data
    bool socket2_fails;        // at power-up, with nothing erased or written on it
};

const Layout kLayouts[] = {
    {"no data in partition 2", 6, {0, 1, 2, 3, 4, 5}, false},
    {"data in partition 2's first two blocks, which its five good blocks hold", 14, {0, 1, 2, 3, 4, 5, 12, 13}, false},
    {"data in all six blocks of partition 2", 18, {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17}, true},
};

// Every scheme that lays the example's two partitions on their good blocks from Start on: the
// slot-partition core's schemes (among them 184 with its tables at the device's end, 221 with
// its page counts, 308 and 340 with maps of their own), the GMPF map's (220 to 351) and the
// i.MX map's (281, 326, 333, 349, 371; 342 and 374 keep their boot area on blocks 0 to 15,
// over partition 2's first blocks).
const u32 kIds[] = {26,  105, 114, 116, 129, 153, 154, 167, 184, 190, 217, 219, 220, 221, 231, 234,
                    256, 257, 259, 270, 281, 289, 291, 292, 294, 295, 296, 304, 308, 311, 318, 326,
                    327, 330, 331, 332, 333, 337, 340, 348, 349, 351, 354, 355, 358, 371};

std::vector<u8> ImageOf(const Layout& l)
{
    std::vector<u8> image(std::size_t{l.image_blocks} * kJobPages * kJobPage, 0xFF);
    for (u32 b : l.data)
        for (u32 p = 0; p < kJobPages; ++p) {
            const testsupport::JobPage page = testsupport::ImagePage(b, p);
            std::copy(page.begin(), page.end(),
                      image.begin() + static_cast<std::ptrdiff_t>((std::size_t{b} * kJobPages + p) * kJobPage));
        }
    return image;
}

nandjob::JobOutcome RunJob(u32 id, const Layout& l, bool verify, std::vector<u8>& socket2_block17,
                          std::vector<u8>& image_page)
{
    nandjob::JobRequest request;
    request.settings_path = (std::filesystem::path(EXAMPLES_DIR) / "schemes" / "qmp.txt").string();
    request.scheme = id;
    request.operations = {nandjob::Operation::Erase};
    nandjob::JobInput input = nandjob::load_job(request, build_device());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    if (verify)
        input.operations.push_back(nandjob::Operation::Verify);
    input.image = ImageOf(l);
    input.sockets = nandjob::SocketSpecs{};
    input.sockets[kSocket2].bad_blocks = {12, 13, 14, 15, 16};
    nandjob::Job job(std::move(input));
    nandjob::JobOutcome out = job.run();
    // The main area of the first page socket 2's device block 17 holds, beside the image's page there.
    socket2_block17.clear();
    const auto& programmed = job.programmer().nand(kSocket2).programmed();
    const auto row = programmed.lower_bound(17 * kJobPages);
    if (row != programmed.end() && row->first < 18 * kJobPages) {
        socket2_block17.assign(row->second.begin(), row->second.begin() + kJobMain);
        const testsupport::JobPage page = testsupport::ImagePage(12, row->first % kJobPages);
        image_page = std::vector<u8>(page.begin(), page.begin() + kJobMain);
    }
    return out;
}

TEST(UnneededBlocksJobs, APartitionsBadBlocksFailASocketOnlyWhereItsDataNoLongerFits)
{
    for (u32 id : kIds)
        for (const Layout& l : kLayouts)
            for (bool verify : {false, true}) {
                SCOPED_TRACE(testing::Message() << "id " << id << ", " << l.what << (verify ? ", verify" : ""));
                std::vector<u8> block17, image_page;
                const nandjob::JobOutcome out = RunJob(id, l, verify, block17, image_page);
                ASSERT_FALSE(out.error) << out.error->what << "\n" << out.event_log;
                for (const nandjob::FailureRecord& f : out.failures) {
                    EXPECT_EQ(f.during, "power-up") << out.event_log;
                }
                for (std::size_t s = 0; s < 4; ++s) {
                    const bool fails = s == kSocket2 && l.socket2_fails;
                    EXPECT_EQ(out.sockets[s].result, fails ? Result::Failed : Result::Passed)
                        << "socket index " << s << "\n" << out.event_log;
                }
                if (l.socket2_fails) {
                    EXPECT_TRUE(block17.empty());
                } else if (l.image_blocks > 12) {
                    // Image block 12 on partition 2's first good block.
                    EXPECT_FALSE(block17.empty());
                    EXPECT_EQ(block17, image_page);
                }
            }
}

} // namespace
