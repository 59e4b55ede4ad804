// Whole jobs of id 156 through the job runner on four simulated devices with factory bad blocks:
// a skip partition, an in-place partition and a map partition that skips down from its end.
// Every programmed page is checked against a model worked out here from the image, the layout
// and the bad blocks. A second job on the devices the first one left, their factory marks
// taken away, takes each socket's bad blocks from its map pages instead of a scan (the mark
// scan would find none).
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/ReedSolomonECC.h"
#include "support/JobPages.h"
#include "support/ReadAloneJobs.h"
#include "support/OwnPageJobs.h"
#include "tests/ecc/rs_reference.h"

using namespace testsupport;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u32 kImageBlocks = 120;
constexpr const char* kFallBack = "Use BBMARK_DEFAULT BB mark style As error met";
const std::vector<u32> kData = {0, 1, 5, 39, 50, 55, 108, 109};

struct Partition {
    u32 start, end, length, attribute;
};

// Partitions 1, 2, ... of the job's settings.
void SetPartitions(nandjob::JobInput& input, std::initializer_list<Partition> parts)
{
    u32 n = 0;
    for (const Partition& p : parts) {
        const std::string k = "QMP Partition " + std::to_string(++n);
        input.settings.set_number(k + " Start", p.start);
        input.settings.set_number(k + " End", p.end);
        input.settings.set_number(k + " Length", p.length);
        input.settings.set_number(k + " Attribute", p.attribute);
    }
}

nandjob::JobInput MixedJob(const BadSets& bad)
{
    nandjob::JobInput input = JobOf(156, kImageBlocks, kData, bad);
    SetPartitions(input, {
                             {0, 49, 40, 0xFFFF0001},   // skip up from block 0
                             {50, 59, 10, 0xFFFF0000},  // in place
                             {100, 109, 2, 0xFFFF0002}, // map partition: data in 108 and 109, skip down from 109
                         });
    return input;
}

u32 nth_good_up(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

u32 nth_good_down(u32 last, u32 k, const std::set<u32>& bad)
{
    for (u32 b = last;; --b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// Page 0 of a map block: the image page with four sectors of the socket's map, each with its
// parity, the signature in sector 0 and 0x01 at byte 512 of sector 1.
JobPage MapPage(u32 logical, const std::set<u32>& bad)
{
    static const ReedSolomonECC rs(520, 512, 4, BinaryGaloisField(10));
    JobPage page = ImagePage(logical, 0);
    for (u32 s = 0; s < 4; ++s) {
        u8* sector = page.data() + s * 528;
        std::fill(sector, sector + 512, u8{0xFF});
        for (u32 b : bad)
            if (b >= s * 2048 && b < (s + 1) * 2048)
                sector[(b % 2048) / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        if (s == 1)
            sector[512] = 0x01;
        EXPECT_TRUE(rs.Encode(std::span<const u8>(sector, 512), std::span<u8>(sector + 518, 10)));
    }
    std::memcpy(page.data() + 514, "1tbB", 4);
    return page;
}

JobPages Model(const std::set<u32>& bad)
{
    JobPages pages;
    const auto put = [&pages](u32 device, u32 logical) {
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{device, p}] = ImagePage(logical, p);
    };
    for (u32 l : {0u, 1u, 5u, 39u})
        put(nth_good_up(0, l, bad), l);
    for (u32 l : {50u, 55u})
        if (!bad.count(l))
            put(l, l);
    for (u32 l : {109u, 108u}) {
        const u32 d = nth_good_down(109, 109 - l, bad);
        put(d, l);
        pages[{d, 0}] = MapPage(l, bad);
    }
    return pages;
}
} // namespace

TEST(MixedStyleWholeJob, MapsWrittenAndTakenByTheNextJob)
{
    const BadSets bad = {{{3}, {52, 109}, {45, 100}, {2, 108, 2047}}};
    const auto model = [](std::size_t, const std::set<u32>& b) { return Model(b); };
    const auto same = [](const std::set<u32>& b) { return b; };
    RunTwice(MixedJob(bad), bad, model, same, [](nandjob::Job& job, const nandjob::JobOutcome& out) {
        // Fresh devices hold no map: the power-up falls back to the mark scan.
        EXPECT_NE(out.event_log.find(kFallBack), std::string::npos) << out.event_log;
        // Each written map sector is an RS(520, 512) code word, checked without the codec.
        const JobPage map = job.programmer().nand(3).page(107, 0);
        for (u32 s = 0; s < 4; ++s) {
            rsref::Symbols word(map.begin() + s * 528, map.begin() + s * 528 + 512);
            const rsref::Symbols p =
                rsref::symbols_of(std::span<const u8>(map.data() + s * 528 + 518, 10), 80, 0, 10, 8);
            word.insert(word.end(), p.rbegin(), p.rend());
            EXPECT_TRUE(rsref::has_roots(word, 8, 10, 0x409)) << "sector " << s;
        }
    });
}

// A map partition of one spare block (21) below its data (22 and 23): block 22, bad in socket
// index 1, goes down to block 21 there. A map page the job wrote on block 21, below the map
// partition's data, is the scheme's: the same job again passes and names no mark. A mark set
// over it since (0x00 at spare byte 0, a map byte of its last sector) is a mark: the block is
// listed bad.
TEST(MixedStyleWholeJob, MapPageBelowItsPartitionMarkedSince)
{
    nandjob::JobInput input = ImageJob(156, 24, false);
    input.sockets[1].bad_blocks = {22};
    SetPartitions(input, {{0, 9, 6, 0xFFFF0001}, {12, 20, 6, 0xFFFF0001}, {21, 23, 2, 0xFFFF0002}});
    const Devices first = FirstJob(input);
    ASSERT_TRUE(first[1].count(21 * kJobPages));
    EXPECT_TRUE(first[1].at(21 * kJobPages) == MapPage(22, {22}));
    ExpectSameJobAgain(input, first, {2});

    nandjob::JobOutcome out;
    RunJob(input, 2, &first, out, [](int s, sim::SimNand& nand) {
        if (s != 1)
            return;
        JobPage page = nand.page(21, 0);
        page[kJobMain] = 0x00;
        nand.load_page(21, 0, page);
    });
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
    const auto& listed = out.sockets[1].bad_blocks;
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(std::set<u32>(listed->listed.begin(), listed->listed.end()), (std::set<u32>{21, 22})) << out.event_log;
}

// A Length past the partition's size (11 data blocks in blocks 12-21) leaves the partition no
// spare block: a bad block in it fails the socket at power-up, where the limit End - Start -
// Length + 1 would wrap to no limit and push the partition's last data block past its End, onto
// the map partition's block 22.
TEST(MixedStyleWholeJob, LengthPastThePartitionsSizeAllowsNoBadBlock)
{
    nandjob::JobInput input = ImageJob(156, 24, false);
    input.sockets[3].bad_blocks = {20, 21};
    SetPartitions(input, {{0, 9, 6, 0xFFFF0001}, {12, 21, 11, 0xFFFF0001}, {22, 23, 0, 0xFFFF0002}});
    nandjob::JobOutcome out;
    RunJob(input, 0, nullptr, out);
    ASSERT_FALSE(out.error) << out.error->what;
    for (std::size_t s = 0; s < 4; ++s) {
        const nandjob::SocketOutcome& o = out.sockets[s];
        if (s != 3) {
            EXPECT_EQ(o.result, nandjob::SocketOutcome::Result::Passed) << "socket index " << s << out.event_log;
            continue;
        }
        EXPECT_EQ(o.result, nandjob::SocketOutcome::Result::Failed) << out.event_log;
        ASSERT_TRUE(o.first_failure.has_value());
        EXPECT_EQ(o.first_failure->during, "power-up");
    }
    EXPECT_NE(out.event_log.find("There are too many bad blocks(2) in partition#1 on DUT1, only #0 BB allowed"),
              std::string::npos)
        << out.event_log;
}

// A job that reads alone on the devices the job left: the partitions' blocks come back through
// the layout (the skip partition past its bad blocks, the in-place one as it lies), and the gaps
// between the partitions, which no partition translates, are not read: blank.
TEST(MixedStyleWholeJob, ReadAloneReadsThePartitionsAndLeavesTheGapsBlank)
{
    const BadSets bad = {{{3}, {52}, {45, 100}, {2, 2047}}};
    nandjob::Job job(MixedJob(bad));
    ExpectPassed(job.run());
    const ReadAloneOutcome read = ReadAlone(MixedJob(bad), job);
    ExpectPassed(read.out);
    for (std::size_t s = 0; s < 4; ++s) {
        ASSERT_EQ(read.read_back[s].size(), std::size_t{kImageBlocks} * kJobPages * kJobPage) << "socket index " << s;
        for (u32 l : {0u, 1u, 5u, 39u, 50u, 55u})
            for (u32 p : {0u, 63u})
                EXPECT_TRUE(read.Page(s, l, p) == ImagePage(l, p)) << "socket index " << s << " block " << l;
        for (u32 l : {60u, 99u, 110u})
            EXPECT_TRUE(read.Page(s, l, 0) == JobPage(kJobPage, 0xFF)) << "socket index " << s << " block " << l;
    }
}
