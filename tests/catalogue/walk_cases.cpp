// The program phase walked at power-up: layouts in which a socket used to fail only at program
// time, after every device was erased, or a good socket failed for a block no data needs. Each
// runs as a whole job on the catalogue record's settings with the case's changes, with and
// without verify: a socket that cannot take the program fails at power-up with the program's
// line, a job that no device can take is refused before anything is erased (one whose verify
// cannot serve its settings, when it verifies; where the case says, a job that verifies alone
// on the mass-storage engine too), and nothing fails after the erase. The walk changes nothing
// the program writes: a job's devices are the same with and without it.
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
    bool refused_when_verifying = false;    // the refusal holds for the job that verifies alone
    std::vector<Blocks> blank = {};                     // blocks of the record's image made blank first
    bool verify_alone = false;              // a job that verifies alone is refused alike
};

// The job the case runs: erase and program, with verify, or verify alone.
enum class Ops { Program, ProgramVerify, VerifyAlone };

void PrintTo(const WalkCase& c, std::ostream* os) { *os << "id " << c.id << ": " << c.what; }

nandjob::JobInput InputOf(const WalkCase& c, Ops ops)
{
    const bool verify = ops != Ops::Program;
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
    if (ops == Ops::VerifyAlone)
        in.operations = {Operation::Verify};
    return in;
}

// The record's image (its form included), cut or extended blank to the case's blocks, with the
// case's data blocks over it.
std::vector<u8> ImageOf(const WalkCase& c)
{
    std::vector<u8> image = image_of(*record_of(c.id), build_device());
    image.resize(c.image_blocks * kBlockBytes, 0xFF);
    for (const Blocks& b : c.blank)
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(b.first * kBlockBytes),
                  image.begin() + static_cast<std::ptrdiff_t>((b.last + 1) * kBlockBytes), u8{0xFF});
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
    // What the chosen FPGA model cannot serve: a page the mass-storage engine cannot take from its
    // stream, a bit-error budget the software verify cannot count.
    {.id = 84,
     .what = "QNR header data in the header blocks (4 to 7 under \"BB: max allowed\" 2040) on the mass-storage "
             "engine, which cannot take the pages the scheme patches for each socket",
     .settings = "BB: max allowed = 2040\n",
     .bad = {},
     .image_blocks = 8,
     .data = {{0, 7}},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::MassStorage,
     .refused = "SX not compatible with this BBM",
     .named = "No device can take this job on the mass-storage engine (SX): the scheme composes image block 4 page "
              "0 for each socket from bytes of the host's window, which the engine's stream does not fill\n"},
    {.id = 84,
     .what = "the same job with the engine switched off by \"Disable Stratoflux\"",
     .settings = "BB: max allowed = 2040\nDisable Stratoflux = 1\n",
     .bad = {{3, {2046}}},
     .image_blocks = 8,
     .data = {{0, 7}},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::MassStorage},
    {.id = 310,
     .what = "an image of block 0 alone (no block expects on-chip ECC, so the engine runs): the scheme builds "
             "block 0's pages in a buffer of its own",
     .settings = "",
     .bad = {},
     .image_blocks = 1,
     .data = {{0, 0}},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::MassStorage,
     .refused = "buf_p != data_pp[0]",
     .named = "No device can take this job on the mass-storage engine (SX): the scheme hands image block 0 page 0 "
              "out from a buffer of its own, and the engine takes every socket's page from the image stream\n",
     .verify_alone = true},
    {.id = 26,
     .what = "\"Error bits allowed per chip\" on the software verify",
     .settings = "Error bits allowed per chip = 10\n",
     .bad = {},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::Software,
     .refused = "Error bits allowed per chip not supported on QMI",
     .named = "\"Error bits allowed per chip\" = 10 needs the FPGA's verify: the software verify (no FPGA state "
              "machine) counts no bit errors per chip\n",
     .refused_when_verifying = true},
    {.id = 210,
     .what = "\"Error bits allowed per chip\" on the software verify",
     .settings = "Error bits allowed per chip = 1\n",
     .bad = {},
     .image_blocks = 16,
     .data = {},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::Software,
     .refused = "Error bits allowed per chip not supported on QMI",
     .named = "\"Error bits allowed per chip\" = 1 needs the FPGA's verify",
     .refused_when_verifying = true},
    {.id = 222,
     .what = "\"Max Error Bits Per Block\" on the software verify",
     .settings = "Max Error Bits Per Block = 5\n",
     .bad = {},
     .image_blocks = 16,
     .data = {},
     .failing = {},
     .line = "",
     .fpga = nandjob::FpgaModel::Software,
     .refused = "TotallyErrorBitsAllowedInBlock not supported on QMI",
     .named = "\"Max Error Bits Per Block\" = 5 gives block 0 a budget of 5 bit errors, which needs the FPGA's verify: "
              "the software verify (no FPGA state machine) counts no bit errors per block\n",
     .refused_when_verifying = true},
    {.id = 222,
     .what = "\"Max Error Bits Per Block\" on the FPGA's verify",
     .settings = "Max Error Bits Per Block = 5\n",
     .bad = {{1, {7}}},
     .image_blocks = 16,
     .data = {},
     .failing = {},
     .line = ""},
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

// Verdicts of layouts, settings and images that no device can serve, or that a socket can serve
// where its scheme's own rule failed it: refused at Initialize naming the setting or image
// block, or decided at power-up as the layout's definition decides them.
// Table partition 2040 .. 2047 with four data blocks, its last block bad: the tables go to
// 2046 and 2045, where image block 2045 is blank.
constexpr const char* kTablePartitionOfFour =
    "BBT Enabled = 0\n"
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 19\nQMP Partition 1 Length = 16\n"
    "QMP Partition 2 Start = 20\nQMP Partition 2 End = 39\nQMP Partition 2 Length = 10\n"
    "QMP Partition 3 Start = 2040\nQMP Partition 3 End = 2047\nQMP Partition 3 Length = 4\n";
// 249's U-Boot group area over slot 0 (blocks 0 .. 8, groups of three), all of it data.
constexpr const char* kUbootArea = "ALG_MBBS: Partition 0 Length = 9\n";
// Page 0 byte 0 of blocks 3, 4 and 5 set: three copies of one block, or block 4 another.
constexpr std::size_t kGroup2 = 3 * kBlockBytes;
constexpr const char* kKuvLimit = "\"# of Allowable Bad Blocks in Boot Area\" = 5\n";

WalkCase TableOnBlankBlock(u32 id)
{
    return {.id = id,
            .what = "the mirror table moved onto the table partition's blank image block 2045",
            .settings = kTablePartitionOfFour,
            .bad = {{4, {5, 21, 39, 41, 2047}}},
            .image_blocks = 60,
            .data = {{0, 15}, {20, 29}},
            .failing = {},
            .line = ""};
}

const WalkCase kVerdictCases[] = {
    TableOnBlankBlock(304),
    TableOnBlankBlock(318),
    {.id = 307,
     .what = "\"BB: max allowed\" 2 and image data in blocks that land past the device on every device",
     .settings = "BB: max allowed = 2\n",
     .bad = {},
     .image_blocks = 2046,
     .data = {{0, 15}, {2040, 2045}},
     .failing = {},
     .line = "",
     .refused = "Image block 2044 holds data, but it lands on block 2048, past the device, on every device: image "
                "blocks from 1 on go to device blocks from 5 on, and \"BB: max allowed\" = 2 has the program reach "
                "image block 2045"},
    {.id = 148,
     .what = "the table's 20 entries for 20 bad user blocks, a bad top block besides; 21 bad user blocks",
     .settings = "",
     .bad = {{2, [] {
                  std::vector<u32> v = Run(30, 49);
                  v.push_back(2047);
                  return v;
              }()},
             {3, Run(30, 50)}},
     .image_blocks = 60,
     .data = {{0, 59}},
     .failing = {3},
     .line = "Too many bad blocks for the bad block table on Skt3: 21 below the reserve (block 2006), and \"Bad "
             "Block Table Size\" = 40 holds 20"},
    {.id = 148,
     .what = "40 bad blocks, 20 of them in the reserve",
     .settings = "",
     .bad = {{1, [] {
                  std::vector<u32> v = Run(10, 29);
                  for (u32 b : Run(2010, 2029))
                      v.push_back(b);
                  return v;
              }()}},
     .image_blocks = 60,
     .data = {{0, 59}},
     .failing = {},
     .line = ""},
    {.id = 249,
     .what = "bad blocks under copies in the U-Boot group area",
     .settings = kUbootArea,
     .bad = {{2, {4}}, {3, {3, 5}}},
     .image_blocks = 24,
     .data = {},
     .failing = {},
     .line = "Image block 4 of partition 0 is a copy left out on SKT 2, where its block is bad: the copies left are "
             "in blocks 3, 5 \n",
     .bytes = {{kGroup2, 0x00}, {kGroup2 + kBlockBytes, 0x00}, {kGroup2 + 2 * kBlockBytes, 0x00}},
     .blank = {{3, 5}}},
    {.id = 249,
     .what = "a bad block in the U-Boot group area under data no other block of its group holds",
     .settings = kUbootArea,
     .bad = {{2, {4}}, {3, {3, 5}}},
     .image_blocks = 24,
     .data = {},
     .failing = {2, 3},
     .line = "Image block 3 of partition 0 holds data, and bad block 3 leaves it no device block on SKT 3 \n",
     .bytes = {{kGroup2, 0x00}, {kGroup2 + kBlockBytes, 0x01}, {kGroup2 + 2 * kBlockBytes, 0x00}},
     .blank = {{3, 5}}},
    {.id = 197,
     .what = "\"SMP Partition Number\" 0 in a job that programs",
     .settings = "SMP Partition Number = 0\n",
     .bad = {},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {},
     .line = "",
     .refused = "\"SMP Partition Number\" is 0: the job has no partition to lay the image in."},
    {.id = 214,
     .what = "image data in the map block 2007 of an image as long as the program count",
     .settings = "Fill00 to Initial BB = 1\n",
     .bad = {},
     .image_blocks = 2008,
     .data = {{0, 15}, {2007, 2007}},
     .failing = {},
     .line = "",
     .refused = "Image block 2007 holds data, but it is one of the 'BBM map blocks' (#2007, #2006), which carry the "
                "map: the data file must be empty there"},
    {.id = 141,
     .what = "a bad block below image 1, within image 1's padding: the blocks before image 1 have none",
     .settings = "TI Parition: 1st Image Start Block = 5\nTI Partition: 1st Image Code Size (blocks) = 40\n",
     .bad = {{3, {2}}},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {3},
     .line = "Bad block 2 lies below image 1 on DUT3: the 5 blocks before image 1 (\"TI Parition: 1st Image Start "
             "Block\" = 5) have no padding, and skipping it puts the last of them on image 1's first block \n"},
    {.id = 141,
     .what = "image 1's code size running into image 2",
     .settings = "TI Partition: 1st Image Code Size (blocks) = 54\n",
     .bad = {},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {},
     .line = "",
     .refused = "Image 1 followed by 2 then File System",
     .named = "\"TI Partition: 1st Image Code Size (blocks)\" = 54: image 1, from block 0, runs into image 2 at block "
              "53 (\"TI Partition: 2nd Image Start Block\"), which leaves room for 53 blocks.\n"},
    {.id = 169,
     .what = "a limit of 5 bad blocks in the boot area, given with its key in quotes",
     .settings = kKuvLimit,
     .bad = {{3, Run(10, 15)}, {2, Run(10, 14)}},
     .image_blocks = 16,
     .data = {{0, 15}},
     .failing = {3},
     .line = "Too many bad blocks in Boot Storage Area of SKT3 (6 bad blks)"},
};

class ProgramPhaseWalkJobs : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProgramPhaseWalkJobs, NothingFailsAfterTheErase)
{
    const WalkCase& c = GetParam();
    std::vector<Ops> runs = {Ops::Program, Ops::ProgramVerify};
    if (c.verify_alone)
        runs.push_back(Ops::VerifyAlone);
    for (const Ops ops : runs) {
        const bool verify = ops != Ops::Program;
        SCOPED_TRACE(ops == Ops::VerifyAlone ? "verify alone" : verify ? "with verify" : "without verify");
        const auto job = job_of(InputOf(c, ops), ImageOf(c));
        const nandjob::JobOutcome out = job->run();
        if (c.refused && (verify || !c.refused_when_verifying)) {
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
INSTANTIATE_TEST_SUITE_P(Verdicts, ProgramPhaseWalkJobs, ::testing::ValuesIn(kVerdictCases));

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
    const auto first = job_of(InputOf(c, Ops::Program), ImageOf(c));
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
        const auto next = job_of(InputOf(again, verify ? Ops::ProgramVerify : Ops::Program), ImageOf(c));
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
