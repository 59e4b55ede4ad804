// The program phase walked at power-up: layouts in which a socket used to fail only at program
// time, after every device was erased, or a good socket failed for a block no data needs. Each
// runs as a whole job on the catalogue record's settings with the case's changes, with and
// without verify: a socket that cannot take the program fails at power-up with the program's
// line, a job that no device can take is refused before anything is erased, and nothing fails
// after the erase. The walk changes nothing the program writes: a job's devices are the same
// with and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/generator.h"
#include "core/DeviceDefinition.h"
#include "support/WithoutWalk.h"
#include "tools/job/SampleImage.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;
using nandjob::Operation;

constexpr std::size_t kBlockBytes = 64 * (2048 + 128);

std::vector<u32> Run(u32 first, u32 last)
{
    std::vector<u32> blocks;
    for (u32 b = first; b <= last; ++b)
        blocks.push_back(b);
    return blocks;
}

struct WalkCase {
    u32 id;
    const char* what;
    const char* settings;                   // over the record's
    std::map<int, std::vector<u32>> bad;    // factory-bad blocks by host socket number
    u32 image_blocks;                       // blank but for `data`
    std::vector<Blocks> data;               // blocks with mkimage's data
    std::set<int> failing;                  // host socket numbers that fail, at power-up
    const char* line;                       // in the event log ("": none looked for)
    nandjob::FpgaModel fpga = nandjob::FpgaModel::StateMachine;
    bool blank_check = false;               // a blank check between erase and program
    const char* refused = nullptr;          // the job is refused before the erase with this text
    const char* named = nullptr;            // the refusal's cause, named in the event log
    std::vector<std::pair<std::size_t, u8>> bytes = {}; // image bytes set last, by image offset
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << "id " << c.id << ": " << c.what; }

nandjob::JobInput InputOf(const WalkCase& c, bool verify)
{
    const Record* record = record_of(c.id);
    EXPECT_NE(record, nullptr) << c.id;
    const sim::Settings given = sim::Settings::from_text(c.settings, "case");
    nandjob::JobInput in = input_of(*record, build_device(), [&](sim::Settings& s) {
        for (const auto& [key, value] : given.all())
            put_setting(s, key, value);
    });
    in.sockets = nandjob::SocketSpecs{};
    for (const auto& [number, blocks] : c.bad)
        in.sockets[static_cast<std::size_t>(4 - number)].bad_blocks = blocks;
    nandjob::select_fpga(in.settings, c.fpga);
    in.operations = {Operation::Erase};
    if (c.blank_check)
        in.operations.push_back(Operation::BlankCheck);
    in.operations.push_back(Operation::Program);
    if (verify)
        in.operations.push_back(Operation::Verify);
    return in;
}

// The record's image (its form included), cut or extended blank to the case's blocks, with the
// case's data blocks over it.
std::vector<u8> ImageOf(const WalkCase& c)
{
    std::vector<u8> image = image_of(*record_of(c.id), build_device());
    image.resize(c.image_blocks * kBlockBytes, 0xFF);
    for (const Blocks& b : c.data) {
        const std::vector<u8> data = nandjob::sample_blocks(build_device(), b.first, b.last - b.first + 1);
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(b.first * kBlockBytes));
    }
    for (const auto& [at, value] : c.bytes)
        image.at(at) = value;
    return image;
}

constexpr const char* kTableEntryOnMark =
    "SMP Partition 1 Start = 0\nSMP Partition 1 End = 99\nSMP Partition 1 Length = 90\n"
    "SMP Partition 2 Start = 100\nSMP Partition 2 End = 499\nSMP Partition 2 Length = 380\n"
    "SMP Partition 3 Start = 500\nSMP Partition 3 End = 2043\nSMP Partition 3 Length = 1500\n";

// Three partitions, the last (the table partition) without image data.
constexpr const char* kTablePartitionWithoutData =
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 19\nQMP Partition 1 Length = 16\n"
    "QMP Partition 2 Start = 20\nQMP Partition 2 End = 39\nQMP Partition 2 Length = 10\n"
    "QMP Partition 3 Start = 2040\nQMP Partition 3 End = 2047\nQMP Partition 3 Length = 4\n";

const WalkCase kCases[] = {
    {.id = 72,
     .what = "\"BB: max allowed\" 1000 and a socket with exactly 1000 bad blocks, from the top",
     .settings = "BB: max allowed = 1000\n",
     .bad = {{2, Run(1048, 2047)}, {3, Run(1047, 2047)}},
     .image_blocks = 1049,
     .data = {{0, 5}, {1040, 1048}},
     .failing = {2, 3},
     .line = ""},
    {.id = 117,
     .what = "a socket's table entry for bad block 1013 on the table page's mark byte",
     .settings = kTableEntryOnMark,
     .bad = {{2, {1013}}},
     .image_blocks = 600,
     .data = {{0, 5}, {590, 599}},
     .failing = {2},
     .line = "not programmed in socket 2"},
    {.id = 117,
     .what = "the table block on partition data in a socket whose block 2047 is bad",
     .settings = "SMP Partition 1 Start = 0\nSMP Partition 1 End = 1999\nSMP Partition 1 Length = 1990\n"
                 "SMP Partition 2 Start = 2040\nSMP Partition 2 End = 2047\nSMP Partition 2 Length = 7\n",
     .bad = {{2, {2047}}},
     .image_blocks = 2048,
     .data = {{0, 3}, {2040, 2046}},
     .failing = {2},
     .line = "not programmed in socket 2: device block 2046 page 0 is already programmed"},
    {.id = 337,
     .what = "partition 1 over blocks 0 to 99 with Attribute 7, which no device can take",
     .settings = "QMP Partition 1 Start = 0\nQMP Partition 1 End = 99\nQMP Partition 1 Length = 50\n"
                 "QMP Partition 1 Attribute = 7\nQMP Partition 2 Start = 0xFFFFFFFF\n"
                 "QMP Partition 2 End = 0xFFFFFFFF\nQMP Partition 2 Length = 0\n",
     .bad = {},
     .image_blocks = 50,
     .data = {{0, 49}},
     .failing = {},
     .line = "",
     .refused = "error 40 at ",
     .named = "\"QMP Partition 1 Attribute\" = 7: only 0 (None) and 1 (skip bb) are handled\n"
              "No device can take this job: the scheme refuses image block 0\n"},
    {.id = 173,
     .what = "a bad block under the data of a partition whose Length is its size",
     .settings = "QMP Partition 1 Start = 1\nQMP Partition 1 End = 15\nQMP Partition 1 Length = 16\n"
                 "QMP Partition 2 Start = 2040\nQMP Partition 2 End = 2047\nQMP Partition 2 Length = 8\n",
     .bad = {{1, {16}}},
     .image_blocks = 2048,
     .data = {{0, 16}},
     .failing = {1},
     .line = "not programmed in socket 1"},
    {.id = 284,
     .what = "a blank check before the program of an image that carries the boot signature",
     .settings = "",
     .bad = {},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {},
     .line = "",
     .blank_check = true,
     .bytes = {{kBlockBytes + 1, 0xED}, {kBlockBytes + 2, 0xAC}, {kBlockBytes + 3, 0xA1}}},
    {.id = 284,
     .what = "an image without the boot signature, refused before the erase",
     .settings = "",
     .bad = {},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {},
     .line = "",
     .blank_check = true,
     .refused = "Signature missing in image.",
     .named = "No device can take this job: the scheme refuses image block 1 page 0\n",
     .bytes = {{kBlockBytes + 1, 0x11}, {kBlockBytes + 2, 0x22}, {kBlockBytes + 3, 0x33}}},
    {.id = 304,
     .what = "bad blocks in the table partition, which holds no data",
     .settings = kTablePartitionWithoutData,
     .bad = {{1, {2041}}, {3, {2044}}},
     .image_blocks = 60,
     .data = {{0, 15}, {20, 29}},
     .failing = {},
     .line = ""},
    {.id = 318,
     .what = "bad blocks in the table partition, which holds no data",
     .settings = kTablePartitionWithoutData,
     .bad = {{1, {2041}}, {3, {2044}}},
     .image_blocks = 60,
     .data = {{0, 15}, {20, 29}},
     .failing = {},
     .line = ""},
    {.id = 313,
     .what = "exactly \"BB: max allowed\" bad blocks at the device's end, where the tables are read back",
     .settings = "BB: max allowed = 40\n",
     .bad = {{2, Run(2008, 2047)}},
     .image_blocks = 24,
     .data = {{0, 23}},
     .failing = {2},
     .line = "No room for the bad block table on Skt2: blocks 2008-2047, where it is read back, are all bad"},
    {.id = 313,
     .what = "one bad block fewer: the main table on block 2008, the lowest the read-back reads",
     .settings = "BB: max allowed = 40\n",
     .bad = {{2, Run(2009, 2047)}},
     .image_blocks = 24,
     .data = {{0, 23}},
     .failing = {},
     .line = ""},
    {.id = 356,
     .what = "both first blocks of partition 2 bad, where an image of 6 blocks puts no data: the partition "
             "still needs a good first block",
     .settings = "",
     .bad = {{4, {12, 13}}},
     .image_blocks = 6,
     .data = {{0, 5}},
     .failing = {4},
     .line = "Not\tenough good\tblocks in partition\t1 on DUT4, found bad blocks 12 \n"},
};

// A partition with more bad blocks than spare blocks (Size - Length) fails its socket at
// power-up with the scheme's own shortage line, whatever the image holds there: its Length is the
// good blocks the target needs in it (a file system formatted there at first boot among them).
// Socket 2 with five bad blocks from `first_bad` on, in a partition of ten blocks with a Length
// of 6 (four spare), blank in the image and with data in all of it; one scheme of each partition
// map.
#define SHORTAGE(n, more, first_bad, blank_blocks, full_blocks, line_text)                                          \
    {.id = n,                                                                                                          \
     .what = "a partition short of one good block, blank in the image",                                              \
     .settings = more,                                                                                                 \
     .bad = {{2, Run(first_bad, first_bad + 4)}},                                                                      \
     .image_blocks = blank_blocks,                                                                                     \
     .data = {},                                                                                                       \
     .failing = {2},                                                                                                   \
     .line = line_text},                                                                                               \
    {                                                                                                                  \
        .id = n, .what = "a partition short of one good block, with data in all of it", .settings = more,             \
        .bad = {{2, Run(first_bad, first_bad + 4)}}, .image_blocks = full_blocks, .data = {}, .failing = {2},        \
        .line = line_text                                                                                              \
    }

// The GMPF table schemes' record keeps only the table partition beside the first: the two
// partitions of the others, the table partition at the device's end.
constexpr const char* kGmpfTwo =
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 6\n"
    "QMP Partition 2 Start = 12\nQMP Partition 2 End = 21\nQMP Partition 2 Length = 6\n"
    "QMP Partition 3 Start = 2040\nQMP Partition 3 End = 2047\nQMP Partition 3 Length = 2\n";

// The record's image, cut to the blocks before the short partition, or whole. The i.MX layout's
// short partition is its third (blocks 16 to 39, Length 20); the MBBS partition 1 is skip-mapped
// once the in-place pairs end before it.
const WalkCase kShortageCases[] = {
    SHORTAGE(26, "", 12, 6, 24, "Not enough blocks in partition 1 on SKT 2 \n"),
    SHORTAGE(220, kGmpfTwo, 12, 6, 24, "Not enough blocks in partition 1 on DUT2 \n"),
    SHORTAGE(115, "", 12, 7, 24, "Not enough blocks in partition 1 on DUT2 \n"),
    SHORTAGE(66, "", 12, 6, 24, "Not enough blocks in partition 1 on DUT2 \n"),
    SHORTAGE(379, "", 12, 6, 24,
             "Partition 2: image block 17 has no good block up to its End 21 on DUT2 (5 bad, 4 spare) \n"),
    SHORTAGE(380, "", 12, 6, 24, "Partition 2: its first block 12 is bad on DUT2 \n"),
    SHORTAGE(382, "", 12, 6, 24, "Partition 2: its first block 12 is bad on DUT2 \n"),
    SHORTAGE(281, "", 16, 16, 40, "Not enough blocks in partition 2 on DUT2 \n"),
    SHORTAGE(243, "ALG_MBBS: BBS 1 partition = 0\n", 12, 6, 24, "Not enough blocks in partition 1 on SKT 2 \n"),
    SHORTAGE(272, "", 12, 6, 24, "Not enough blocks in partition 1 on DUT2 \n"),
    SHORTAGE(309, "", 12, 6, 24, "Not enough blocks in partition 1 on DUT2 \n"),
    SHORTAGE(356, "", 12, 6, 24, "Not\tenough good\tblocks in partition\t1 on DUT2, found bad blocks 12 \n"),
    SHORTAGE(117, "", 12, 6, 24, "Not enough blocks in partition 1 on SKT 2 \n"),
};
#undef SHORTAGE

class ProgramPhaseWalkJobs : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProgramPhaseWalkJobs, NothingFailsAfterTheErase)
{
    const WalkCase& c = GetParam();
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        const auto job = job_of(InputOf(c, verify), ImageOf(c));
        const nandjob::JobOutcome out = job->run();
        if (c.refused) {
            ASSERT_TRUE(out.error) << out.event_log;
            EXPECT_EQ(out.error->what.rfind("initialize", 0), 0u) << out.error->what;
            EXPECT_NE(out.error->what.find(c.refused), std::string::npos) << out.error->what;
            if (c.named) {
                EXPECT_NE(out.event_log.find(c.named), std::string::npos) << out.event_log;
            }
            EXPECT_TRUE(job->programmer().nand(0).programmed().empty());
            continue;
        }
        EXPECT_FALSE(out.error) << out.error->what << "\n" << out.event_log;
        for (const nandjob::FailureRecord& f : out.failures) {
            EXPECT_EQ(f.during, "power-up") << out.event_log;
        }
        for (int number = 1; number <= 4; ++number) {
            EXPECT_EQ(out.sockets[static_cast<std::size_t>(4 - number)].result,
                      c.failing.count(number) ? Result::Failed : Result::Passed)
                << "socket " << number << "\n" << out.event_log;
        }
        if (*c.line) {
            EXPECT_NE(out.event_log.find(c.line), std::string::npos) << out.event_log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPhaseWalkJobs, ::testing::ValuesIn(kCases));
INSTANTIATE_TEST_SUITE_P(PartitionShortage, ProgramPhaseWalkJobs, ::testing::ValuesIn(kShortageCases));

// Socket 2's table entry for its bad block 1013 lands on the table page's mark byte. While the
// data file's marks are not checked every socket takes the job; the next job on the devices it
// left reads that page as the table page it is, not as a mark, and keeps block 2047 for the
// table: no good block is lost to a re-programming, on the software model (without verify) or
// the state machine (with it).
TEST(ProgramPhaseWalk, TableEntryOnTheMarkKeepsTheTableBlockOnReprogramming)
{
    const std::string settings = std::string(kTableEntryOnMark) + "Check BB Marker In DataFile = 0\n";
    WalkCase c{.id = 117,
               .what = "table entry on the mark, marks not checked",
               .settings = settings.c_str(),
               .bad = {{2, {1013}}},
               .image_blocks = 600,
               .data = {{0, 5}, {590, 599}},
               .failing = {},
               .line = ""};
    constexpr u32 kPages = 64;
    const auto first = job_of(InputOf(c, false), ImageOf(c));
    const nandjob::JobOutcome one = first->run();
    ASSERT_FALSE(one.error) << one.error->what;
    for (const nandjob::SocketOutcome& s : one.sockets)
        ASSERT_EQ(s.result, Result::Passed) << one.event_log;
    // The entry's second byte is the first spare byte: 3 rows of 519 bytes, then entry 245.
    const auto& table = first->programmer().nand(2).programmed();
    ASSERT_TRUE(table.count(2047 * kPages + 1));
    EXPECT_EQ(table.at(2047 * kPages + 1).at(2048), 0x3F);

    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        WalkCase again = c;
        again.fpga = verify ? nandjob::FpgaModel::StateMachine : nandjob::FpgaModel::Software;
        const auto next = job_of(InputOf(again, verify), ImageOf(c));
        for (int s = 0; s < 4; ++s)
            for (const auto& [row, bytes] : first->programmer().nand(s).programmed())
                next->programmer().nand(s).load_page(row / kPages, row % kPages, bytes);
        const nandjob::JobOutcome two = next->run();
        ASSERT_FALSE(two.error) << two.error->what;
        for (const nandjob::SocketOutcome& s : two.sockets)
            EXPECT_EQ(s.result, Result::Passed) << two.event_log;
        const auto& pages = next->programmer().nand(2).programmed();
        EXPECT_FALSE(pages.count(2046 * kPages) || pages.count(2046 * kPages + 1))
            << "block 2046 took the table\n" << two.event_log;
    }
}

// Schemes that compose pages of their own from state they build as the program asks (tables,
// maps, sequence numbers): the walk asks for every page first, and the devices must not show it.
TEST(ProgramPhaseWalk, LeavesWhatTheProgramWritesAsItIs)
{
    for (u32 id : {76u, 117u, 172u, 173u, 381u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        const Record* record = record_of(id);
        ASSERT_NE(record, nullptr);
        nandjob::JobInput in = record_input(*record);
        in.operations = {Operation::Erase, Operation::Program, Operation::Verify};
        const std::vector<u8> image = image_of(*record, build_device());
        const auto walked = job_of(in, image);
        const nandjob::JobOutcome a = walked->run();
        std::unique_ptr<nandjob::Job> plain;
        nandjob::JobOutcome b;
        {
            testsupport::WithoutWalk off;
            plain = job_of(in, image);
            b = plain->run();
        }
        EXPECT_EQ(a.exit_status(), b.exit_status()) << a.event_log;
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(walked->programmer().nand(s).programmed() == plain->programmer().nand(s).programmed())
                << "socket index " << s;
        }
    }
}

} // namespace
} // namespace catalogue
