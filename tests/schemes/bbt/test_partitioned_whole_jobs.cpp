// Whole jobs of ids 335 and 323 through the job runner on four simulated devices of this build
// with factory bad blocks: erase, program and verify, every programmed page checked against a
// model worked out here from the image, the partitions, the bad blocks and the table layouts. A
// second job on the devices the first one left, their factory marks taken away, powers up with
// "bad block detection" 2: each socket's bad blocks come from its table.
#include <gtest/gtest.h>

#include <cstring>

#include "support/HexBytes.h"
#include "support/TableJobs.h"
#include "tests/schemes/bbt/frame_bench.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace testsupport;
using frametest::Page;

namespace {
constexpr u32 N = 2048;
const std::vector<slottest::Slot> kSlots = {{0, 19, 10}, {20, 2039, 30}};
const std::vector<u32> kData = {0, 1, 5, 9, 15, 20, 30, 49, 60, 2046, 2047};

bool is_data(u32 l)
{
    return std::find(kData.begin(), kData.end(), l) != kData.end();
}

Page bitmap_page(const std::set<u32>& bad, u32 bytes = kJobPage)
{
    Page p(bytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    return p;
}

// The image blocks of the two partitions and where each socket's map lays them.
template <class Put>
void for_image_blocks(const std::set<u32>& bad, Put&& put)
{
    for (u32 l = 0; l < 10; ++l)
        put(l, NthGood(0, l, bad));
    for (u32 l = 20; l < 50; ++l)
        put(l, NthGood(20, l - 20, bad));
}

nandjob::JobInput job_of(u32 id, const BadSets& bad)
{
    nandjob::JobInput input = JobOf(id, N, kData, bad);
    frametest::set_partitions(input.settings, kSlots, frametest::slots_of(id));
    input.settings.set_number("Spare area size in data file", 12);
    // The scheme's mark byte (spare byte 48) of the table pages lies in their parity.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    return input;
}

// A header page of 335 before its parity.
Page v3_header(bool main)
{
    Page p(kJobPage, 0xFF);
    const Page head = Hex(main ? "42 62 74 30 01 00 00 00" : "31 74 62 42 01 00 00 00");
    std::copy(head.begin(), head.end(), p.begin());
    std::fill_n(p.begin() + 8, 8, u8{0x10});
    std::memcpy(p.data() + 16, "    STM NAND Tools (0.6.2)", 26);
    std::fill_n(p.begin() + 42, 42, u8{0x00});
    return p;
}
} // namespace

// Id 335: the image's blocks on each socket's good blocks, bitmap and header pages of the table
// in pages 0 and 63 of the two highest good blocks, the image's pages of logical blocks 2047 and
// 2046 in between.
TEST(PartitionedWholeJobs, V3TablesWrittenAndReadBack)
{
    const BadSets bad = {{{}, {3, 25}, {2046}, {2, 2044, 2045}}};
    const auto model = [](std::size_t, const std::set<u32>& b) {
        JobPages pages;
        for_image_blocks(b, [&](u32 l, u32 device) {
            if (is_data(l))
                for (u32 p = 0; p < kJobPages; ++p)
                    pages[{device, p}] = ImagePage(l, p);
        });
        const auto top = TopTwoGood(b, N);
        const Page bitmap = vjtest::v2_layout(bitmap_page(b));
        for (u32 copy = 0; copy < 2; ++copy) {
            for (u32 p = 1; p < kJobPages - 1; ++p)
                pages[{top[copy], p}] = ImagePage(N - 1 - copy, p);
            pages[{top[copy], 0}] = bitmap;
            pages[{top[copy], kJobPages - 1}] = vjtest::v2_layout(v3_header(copy == 0));
        }
        return pages;
    };
    RunTwice(job_of(335, bad), bad, model, [](const std::set<u32>& b) { return b; });
}

// Id 323: every block whose map names a device block gets page 0 with the marker words (an
// image block over its own bytes), the tables in page 0 of the two highest good blocks. A block
// outside the partitions' image blocks gets the marker page alone, whether its image holds data
// (15, 60) or not.
TEST(PartitionedWholeJobs, HccTablesAndMarkersWrittenAndReadBack)
{
    const BadSets bad = {{{}, {3, 25}, {2047}, {2, 2045, 2046}}};
    const Page markers = Hex("85 19 03 20 08 00 00 00");
    const auto with_markers = [&](Page p) {
        std::copy(markers.begin(), markers.end(), p.begin() + kJobMain + 12);
        return p;
    };
    const auto model = [&](std::size_t, const std::set<u32>& b) {
        JobPages pages;
        std::vector<u32> map(N, 0xFFFFFFFF);
        for_image_blocks(b, [&](u32 l, u32 device) {
            map[l] = device;
            for (u32 p = 0; p < kJobPages; ++p)
                if (is_data(l) || p == 0)
                    pages[{device, p}] = p == 0 ? with_markers(is_data(l) ? ImagePage(l, 0) : Page(kJobPage, 0xFF))
                                                : ImagePage(l, p);
        });
        // The reserves follow each partition's last image block up to its End, bad blocks
        // passed by.
        for (const auto& [start, end, length] : kSlots)
            for (u32 l = start + length; l <= end; ++l) {
                const u32 v = map[start + length - 1] + (l - (start + length) + 1);
                map[l] = v <= end && !b.count(v) ? v : 0;
            }
        for (u32 l = 2040; l + 5 <= N; ++l)
            map[l] = b.count(l) ? 0 : l;
        const auto top = TopTwoGood(b, N);
        for (u32 x : {N - 3, N - 4})
            map[x] = (b.count(x) || x == top[0] || x == top[1]) ? 0 : x;
        for (u32 l = 0; l < N - 2; ++l) {
            const bool image = l < 10 || (l >= 20 && l < 50);
            if (!image && map[l] != 0xFFFFFFFF && map[l] != 0)
                pages[{map[l], 0}] = with_markers(Page(kJobPage, 0xFF));
        }
        Page table = bitmap_page(b, kJobPage);
        std::fill(table.begin() + N / 4, table.end(), u8{0xFF});
        for (u32 copy = 0; copy < 2; ++copy) {
            Page page0 = table;
            const Page sig = Hex(copy == 0 ? "42 62 74 30 01" : "31 74 62 42 01");
            std::copy(sig.begin(), sig.end(), page0.begin() + kJobMain + 12);
            pages[{top[copy], 0}] = page0; // pages 1 and up stay erased
        }
        return pages;
    };
    RunTwice(job_of(323, bad), bad, model, [](const std::set<u32>& b) { return b; });
}

// Id 323 on devices with ordinary factory bad blocks inside the partitions' spans (the sockets 1
// to 4 hold bad blocks {2, 9}, {14}, none, none): a reserve block that follows the last image
// block onto a listed bad block gets no device block, so no marker page goes onto a bad block,
// and every socket programs and verifies. A block outside the partitions' image blocks gets the
// marker page alone, and the summary names the data it holds; so it does for block 3, whose
// spare bytes 12 to 19 of page 0 hold zeros under the markers (the other blocks' are blank). The
// image covers 64 blocks; the pages of device blocks below 64 are checked (the table blocks and
// the device's tail lie above).
TEST(PartitionedWholeJobs, HccFactoryBadBlocksInsidePartitions)
{
    constexpr u32 kBlocks = 64;
    const BadSets bad = {{{}, {}, {14}, {2, 9}}};
    const std::vector<u32> data = {0, 1, 3, 4, 10, 12, 20, 21, 30};
    const Page markers = Hex("85 19 03 20 08 00 00 00");
    const auto with_markers = [&](Page p) {
        std::copy(markers.begin(), markers.end(), p.begin() + kJobMain + 12);
        return p;
    };
    const auto holds = [&](u32 l) { return std::find(data.begin(), data.end(), l) != data.end(); };
    struct Layout {
        std::vector<slottest::Slot> slots;
        const char* left_out; // the image blocks with data outside the partitions' image blocks
    };
    const Layout layouts[] = {{{{0, 9, 5}, {10, 29, 10}}, "image blocks 20-21, 30 hold"},
                              {{{0, 19, 12}, {20, 59, 30}}, "image block 12 holds"}};
    for (const auto& [slots, left_out] : layouts) {
        SCOPED_TRACE(slots[0].length);
        nandjob::JobInput input = JobOf(323, kBlocks, data, bad);
        for (const u32 l : data) {
            const std::size_t at = std::size_t{l} * kJobPages * kJobPage + kJobMain + 12;
            std::fill_n(input.image->begin() + static_cast<long>(at), 8, static_cast<u8>(l == 3 ? 0x00 : 0xFF));
        }
        frametest::set_partitions(input.settings, slots, frametest::slots_of(323));
        input.settings.set_number("Spare area size in data file", 12);
        nandjob::Job job(input);
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        // Block 3's markers take the place of its data there; the blocks outside the partitions
        // are programmed for their marker page alone.
        EXPECT_EQ(out.warnings,
                  (std::vector<std::string>{"image block 3 holds data in spare bytes 12-19 of page 0 that the layout "
                                            "writes bytes of its own over in sockets 4, 3, 2, 1: those bytes are not "
                                            "programmed there, the rest of the block is",
                                            std::string(left_out) + " data that the layout leaves out in sockets 4, 3, 2, "
                                                                    "1: not programmed there"}));
        for (std::size_t s = 0; s < 4; ++s) {
            const std::set<u32>& b = bad[s];
            JobPages want = MarkedPages(b);
            for (const auto& [start, end, length] : slots) {
                // The image blocks on the partition's good blocks, page 0 with the markers.
                u32 last = 0;
                for (u32 l = start; l < start + length; ++l) {
                    last = NthGood(start, l - start, b);
                    const bool image = holds(l);
                    for (u32 p = 0; p < kJobPages; ++p)
                        if (image || p == 0)
                            want[{last, p}] = p == 0 ? with_markers(image ? ImagePage(l, 0) : Page(kJobPage, 0xFF))
                                                     : ImagePage(l, p);
                }
                // The reserve's blocks follow the last image block up to End, bad ones passed by:
                // page 0 with the markers alone.
                for (u32 l = start + length, v = last + 1; l <= end && v <= end; ++l, ++v)
                    if (!b.count(v))
                        want[{v, 0}] = with_markers(Page(kJobPage, 0xFF));
            }
            // Above the last partition each good block takes the markers alone.
            for (u32 l = slots.back().end + 1; l < kBlocks; ++l)
                if (!b.count(l))
                    want[{l, 0}] = with_markers(Page(kJobPage, 0xFF));
            std::set<std::pair<u32, u32>> differ;
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            for (const auto& [row, bytes] : nand.programmed()) {
                const std::pair<u32, u32> at{row / kJobPages, row % kJobPages};
                const auto it = want.find(at);
                if (at.first < kBlocks && (it == want.end() || it->second != bytes))
                    differ.insert(at);
            }
            for (const auto& [at, bytes] : want)
                if (!nand.programmed().count(at.first * kJobPages + at.second))
                    differ.insert(at);
            EXPECT_TRUE(differ.empty()) << "socket index " << s << ": block " << differ.begin()->first << " page "
                                        << differ.begin()->second;
        }
    }
}
