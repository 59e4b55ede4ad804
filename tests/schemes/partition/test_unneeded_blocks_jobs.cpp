// A partition's bad blocks fail a socket only where the job writes something that no longer
// fits: whole jobs on the partition examples (the second partition = device blocks 12-21 with 6
// of data), socket 2 with blocks 12-16 bad, one spare block fewer than that partition needs when
// all its data blocks are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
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
    u32 on_block17 = 0;        // the image block socket 2's device block 17 holds (0: none looked for)
};

// The partition example: image block b on device block b.
const Layout kLayouts[] = {
    {"no data in partition 2", 6, {0, 1, 2, 3, 4, 5}, false},
    {"data in partition 2's first two blocks, which its five good blocks hold", 14, {0, 1, 2, 3, 4, 5, 12, 13}, false,
     12},
    {"data in all six blocks of partition 2", 18, {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17}, true},
};
// The v2.1 example: the image carries its data one block behind the device, image block b + 1
// for device block b.
const Layout kV21Layouts[] = {
    {"no data in partition 1", 7, {1, 2, 3, 4, 5, 6}, false},
    {"data in partition 1's first two blocks, which its five good blocks hold", 15, {1, 2, 3, 4, 5, 6, 13, 14}, false,
     13},
    {"data in all six blocks of partition 1", 19, {1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18}, true},
};

// Every scheme that lays the example's two partitions on their good blocks from Start on: the
// slot-partition core's schemes (among them 184 with its tables at the device's end, 221 with
// its page counts, 308 and 340 with maps of their own), the GMPF map's (220 to 351) and the
// i.MX map's (281, 326, 333, 349, 371; 342 and 374 keep their boot area on blocks 0 to 15,
// over partition 2's first blocks) and the partitions counted on demand (379).
const u32 kIds[] = {26,  105, 114, 116, 129, 153, 154, 167, 184, 190, 217, 219, 220, 221, 231, 234,
                    256, 257, 259, 270, 281, 289, 291, 292, 294, 295, 296, 304, 308, 311, 318, 326,
                    327, 330, 331, 332, 333, 337, 340, 348, 349, 351, 354, 355, 358, 371, 379};
// Schemes whose partitions must start on a good block where they hold data: socket 2 fails
// wherever partition 2 holds data.
const u32 kFirstBlockIds[] = {380, 382};
// The v2.1 partitions, but for 182 and 279, whose limits are of their own, and 306, which reads
// the example's offset one block less.
const u32 kV21Ids[] = {115, 266, 293, 298, 352, 369};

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

nandjob::JobOutcome RunJob(const char* settings, u32 id, const Layout& l, bool verify,
                          std::vector<u8>& socket2_block17, std::vector<u8>& image_page)
{
    nandjob::JobRequest request;
    request.settings_path = (std::filesystem::path(EXAMPLES_DIR) / "schemes" / settings).string();
    request.scheme = id;
    request.operations = {nandjob::Operation::Erase};
    nandjob::JobInput input = nandjob::load_job(request, build_device());
    // The partitions counted on demand read each partition's attribute: none.
    if (id == 379 || id == 380 || id == 382)
        for (u32 k = 1; k <= 16; ++k)
            input.settings.set_number("QMP Partition " + std::to_string(k) + " Attribute", 0);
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
        const testsupport::JobPage page = testsupport::ImagePage(l.on_block17, row->first % kJobPages);
        image_page = std::vector<u8>(page.begin(), page.begin() + kJobMain);
    }
    return out;
}

// Each id of `ids` (with whether its partitions' first blocks must be good where they hold
// data) on the example `settings`, with each layout, with and without verify.
void ExpectUnneededBlocksKept(const char* settings, const std::vector<std::pair<u32, bool>>& ids,
                              std::span<const Layout> layouts)
{
    for (const auto& [id, first_block] : ids)
        for (const Layout& l : layouts)
            for (bool verify : {false, true}) {
                SCOPED_TRACE(testing::Message() << "id " << id << ", " << l.what << (verify ? ", verify" : ""));
                const bool socket2_fails = l.socket2_fails || (first_block && l.on_block17 != 0);
                std::vector<u8> block17, image_page;
                const nandjob::JobOutcome out = RunJob(settings, id, l, verify, block17, image_page);
                ASSERT_FALSE(out.error) << out.error->what << "\n" << out.event_log;
                for (const nandjob::FailureRecord& f : out.failures) {
                    EXPECT_EQ(f.during, "power-up") << out.event_log;
                }
                for (std::size_t s = 0; s < 4; ++s) {
                    const bool fails = s == kSocket2 && socket2_fails;
                    EXPECT_EQ(out.sockets[s].result, fails ? Result::Failed : Result::Passed)
                        << "socket index " << s << "\n" << out.event_log;
                }
                if (socket2_fails) {
                    EXPECT_TRUE(block17.empty());
                } else if (l.on_block17 != 0) {
                    // The partition's first data block on its first good block.
                    EXPECT_FALSE(block17.empty());
                    EXPECT_EQ(block17, image_page);
                }
            }
}

} // namespace

TEST(UnneededBlocksJobs, APartitionsBadBlocksFailASocketOnlyWhereItsDataNoLongerFits)
{
    std::vector<std::pair<u32, bool>> ids;
    for (u32 id : kIds)
        ids.emplace_back(id, false);
    for (u32 id : kFirstBlockIds)
        ids.emplace_back(id, true);
    ExpectUnneededBlocksKept("qmp.txt", ids, kLayouts);
}

TEST(UnneededBlocksJobs, TheSameWithTheImageOneBlockBehindTheDevice)
{
    std::vector<std::pair<u32, bool>> ids;
    for (u32 id : kV21Ids)
        ids.emplace_back(id, false);
    ExpectUnneededBlocksKept("v21.txt", ids, kV21Layouts);
}
