// Whole jobs of the partitioned skip frame's table schemes at their layout's edges: 323, whose
// rule keeps blocks N - 3 and N - 4 in place over the image blocks a bad block pushes there,
// fails that socket at power-up; 335, whose last block is bad, re-programs from the table it put
// below; the schemes' own table pages on the device's mark byte, refused at Initialize; and the
// image data the tables and markers take the place of, named in the summary.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/frame_bench.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(u32 id, const std::vector<slottest::Slot>& slots, u32 image_blocks,
                        const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, image_blocks, data, bad);
    frametest::set_partitions(input.settings, slots, frametest::slots_of(id));
    input.settings.set_number("Spare area size in data file", 12);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}
} // namespace

// Partition 2 from 1990 to the end with 56 image blocks: bad blocks 2000 and 2001 in socket 4
// (index 0) push logical 2042 and 2043 onto 2044 and 2045, which logical 2044 and 2045 keep
// below the tables. Every block this scheme maps is written (its marker page at least), so a
// short image meets it as well.
TEST(PartitionedLayoutJob, HccBlocksBelowTheTablesTakenTwiceFailTheSocket)
{
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input(323, {{0, 9, 6}, {1990, 2047, 56}}, 12, {0, 3}, {{{2000, 2001}, {}, {}, {}}},
                                      verify),
                                0, "Image block 2044 lands on block 2044, which image block 2042 takes, on SKT 4 \n");
}

// The first job puts socket 1's main table on block 2046 below its bad last block; the next
// finds it there and places everything as the first did.
TEST(PartitionedLayoutJob, V3TableBelowABadLastBlockIsReadBack)
{
    ChainedJobs chain;
    chain.input = Input(335, {{0, 19, 10}, {20, 39, 10}}, 30, {0, 4, 22}, {{{7}, {}, {2047, 2046}, {2047}}}, true);
    // The tables' parity lies on the scheme's mark byte.
    chain.input.settings.set_number("Check BB Marker In DataFile", 0);
    RunChained(chain);
}

TEST(PartitionedLayoutJob, OwnTablePagesOnTheMarkByteRefused)
{
    struct Case {
        u32 id;
        u32 mark_position; // 0: the scheme's own mark offset
        const char* message;
    };
    const Case cases[] = {
        {335, 0, "blk=2047, page=0"}, // the second BCH-18 parity run holds spare byte 48
        {319, 40, "blk=2047, page=0"},
        {323, 16, "blk=0, page=0"}, // the marker words of every block's page 0
    };
    for (const Case& c : cases) {
        nandjob::JobInput input = Input(c.id, {{0, 19, 10}}, 10, {0}, {}, false);
        if (c.mark_position)
            input.settings.set_number("BB: mark position", c.mark_position);
        ExpectRefusedUntouched(std::move(input),
                               std::string("Bad block scheme's own page has a bad block mark: ") + c.message +
                                   "; \"Check BB Marker In DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
    }
}

// An image reaching the device's end with data in blocks 2046 and 2047, where the tables go, and
// in block 12, between the partitions: the summary names what is not written. 319 and 335 leave
// block 12 out of the program; 323 writes its marker page there.
TEST(PartitionedLayoutJob, ImageDataUnderTheTablesIsNamed)
{
    const std::string every = " in sockets 4, 3, 2, 1: not programmed there";
    const std::string left_out = "image block 12 holds data that the layout leaves out of the program list: not programmed";
    struct Case {
        u32 id;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {319, {left_out, "image blocks 2046-2047 hold data that the layout writes pages of its own over, or leaves out," +
                             every}},
        // Page 0 and the header page 63 of each table block.
        {335, {left_out, "image blocks 2046-2047 hold data in pages 0, 63 that the layout writes pages of its own over, "
                         "or leaves out, in sockets 4, 3, 2, 1: those pages are not programmed there, pages 1-62 are"}},
        // Block 12 is programmed for its marker page alone.
        {323, {"image block 12 holds data that the layout leaves out" + every,
               "image blocks 2046-2047 hold data that the layout writes pages of its own over" + every}},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(c.id);
            nandjob::JobInput input = Input(c.id, {{0, 9, 6}, {20, 2047, 30}}, 2048, {0, 12, 2046, 2047}, {}, verify);
            input.settings.set_number("Check BB Marker In DataFile", 0);
            // Page 0's spare bytes 12 to 19, where 323 writes its markers, blank.
            for (const u32 l : {0u, 12u, 2046u, 2047u}) {
                const std::size_t at = std::size_t{l} * kJobPages * kJobPage + kJobMain + 12;
                std::fill_n(input.image->begin() + static_cast<long>(at), 8, u8{0xFF});
            }
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, c.warnings);
        }
}

// 335 writes page 63 of a table block from the image where the image's page begins with the
// copy's signature: only block 2046, whose page 63 does not, is named.
TEST(PartitionedLayoutJob, V3HeaderPageTheImageBringsIsNotNamed)
{
    nandjob::JobInput input = Input(335, {{0, 9, 6}}, 2048, {}, {}, true);
    input.settings.set_number("Check BB Marker In DataFile", 0);
    const auto page63 = [&](u32 block) {
        return input.image->begin() + static_cast<long>((std::size_t{block} * kJobPages + 63) * kJobPage);
    };
    for (const u32 block : {2046u, 2047u}) {
        const JobPage data = ImagePage(block, 63);
        std::copy(data.begin(), data.end(), page63(block));
    }
    const u8 signature[4] = {0x42, 0x62, 0x74, 0x30}; // "Bbt0"
    std::copy(signature, signature + 4, page63(2047));
    const JobPage brought(page63(2047), page63(2047) + kJobPage);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(out.warnings, std::vector<std::string>{"image block 2046 holds data in page 63 that the layout writes "
                                                     "pages of its own over, or leaves out, in sockets 4, 3, 2, 1: that "
                                                     "page is not programmed there, pages 1-62 are"});
    for (int s = 0; s < 4; ++s) {
        const JobPage held = job.programmer().nand(s).page(2047, 63);
        EXPECT_EQ(held, brought) << "socket index " << s;
    }
}

// A bad block where the image leaves a partition empty fails no socket: 309 and 319 with their
// top partition blank (the image ends at block 16), socket 1's last block and socket 3's block
// 2040 bad, where the partition's blank blocks and the table blocks meet. Every socket holds the
// image's blocks as a socket without bad blocks does.
TEST(PartitionedLayoutJob, BadBlocksUnderBlankBlocksFailNoSocket)
{
    for (const u32 id : {309u, 319u})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(id);
            nandjob::JobInput input =
                Input(id, {{0, 15, 8}, {2032, 2047, 15}}, 16, {0, 3, 7}, {{{}, {2040}, {}, {2047}}}, verify);
            input.settings.set_number("Check BB Marker In DataFile", 0);
            nandjob::Job job(std::move(input));
            ExpectPassed(job.run());
            const auto image_rows = [&](int s) {
                std::map<u32, std::vector<u8>> rows;
                for (const auto& [row, bytes] : job.programmer().nand(s).programmed())
                    if (row < 2032 * kJobPages)
                        rows.emplace(row, bytes);
                return rows;
            };
            for (const int s : {1, 3})
                EXPECT_TRUE(image_rows(s) == image_rows(0)) << "socket index " << s;
        }
}

// A used partition whose End names no device block is refused before any device is touched.
TEST(PartitionedLayoutJob, EndPastTheDeviceRefused)
{
    for (const u32 id : {309u, 314u, 319u, 323u, 335u})
        for (const u32 end : {2048u, 0xFFFFFFFFu})
            for (const bool verify : {false, true}) {
                nandjob::JobInput input = Input(id, {{0, 9, 6}, {10, end, 6}}, 16, {0, 10}, {}, verify);
                const std::string file = std::string("..\\") +
                                         (id == 309   ? "BBMgr_Skip_VJ_BBT_MPF_BCH4"
                                          : id == 314 ? "BBMgr_Skip_VJ_BBT_MPF_BCH8"
                                          : id == 319 ? "BBMgr_Skip_BBT_MPF_BCH18_STM"
                                          : id == 323 ? "BBMgr_Skip_BBT_MPF_QJ38ECC_HCC"
                                                      : "BBMgr_Skip_VJ_BBT_MPF_V3");
                ExpectRefusedUntouched(std::move(input),
                                       "Partition 2 End " + std::to_string(end) + " lies past the device.", file);
            }
}
