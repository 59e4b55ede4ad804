// Layouts of the flash-translation-layer schemes that one socket's bad blocks make impossible:
// each fails that socket alone at power-up, before anything is erased, with a line naming the
// partition or image and the block, while the other sockets program as they would without the
// bad blocks; with and without verify. PocketMory partitions whose image blocks would stay on a
// bad block or share a device block, an MTK JNV partition that runs past its Max span into the
// next one, MTK JNV code whose last block reaches the first FS region's pattern block, a V310
// boot image whose bad blocks push it past its region, and a FlashFX Pro 3.0 reserve area with
// more bad user blocks than it can replace.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/jnv_settings.h"
#include "schemes/ftl/mtk_v310_image.h"
#include "schemes/ftl/pocketmory_settings.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {

const std::vector<std::vector<nandjob::Operation>> kRuns = {
    {nandjob::Operation::Erase, nandjob::Operation::Program},
    {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify}};

// Socket index `s` holds `bad`; the others none.
std::array<std::set<u32>, 4> BadIn(int s, std::set<u32> bad)
{
    std::array<std::set<u32>, 4> sockets{};
    sockets[static_cast<std::size_t>(s)] = std::move(bad);
    return sockets;
}

} // namespace

// The example layout: partition 1 on blocks 1-3, the TOC on 4 (of 4-7), partition 3 on pairs
// from 10 (4 blocks of 10-19), partition 4 from 20. Socket index 3 is the host's socket 1.
TEST(FtlPowerUpFailures, PocketMoryPartitionBlockOnABadOrSharedBlock)
{
    struct Case {
        const char* what;
        std::set<u32> bad;
        u32 toc_length;
        const char* line;
    };
    const Case cases[] = {
        {"partition 1's block on a bad block", {2}, 1, "Not enough blocks in partition 1 on DUT1 \n"},
        // The TOC's first block moves to the next good block, where its second block stays.
        {"the TOC's two blocks on one", {4}, 2, "Not enough blocks in partition 2 on DUT1 \n"},
        // Pairs (10, 11) and (14, 15) bad: 10 and 11 go to 12 and 13, where 12 and 13 stay.
        {"partition 3's blocks on the blocks of its own moved ones", {11, 15}, 1,
         "Not enough blocks in partition 3 on DUT1 \n"},
    };
    for (const Case& c : cases)
        for (const auto& ops : kRuns) {
            SCOPED_TRACE(std::string(c.what) + (ops.size() == 3 ? ", with verify" : ""));
            nandjob::JobInput input =
                JobOf(111, 24, {1, 2, 3, 4, 5, 10, 11, 12, 13, 20, 21}, BadIn(3, c.bad));
            pocketmorytest::Parts parts = pocketmorytest::OneBank();
            parts[1].length = c.toc_length;
            pocketmorytest::SetParts(input.settings, parts);
            input.operations = ops;
            ExpectSocketFailedAlone(input, 3, c.line);
        }
}

// FMD 4.x, format 2: partitions 0-2 skipped from the first good block, partition 3 behind
// partition 2 and partition 4 Max[3] = 8 blocks after partition 3's first block. Socket index
// 2 with blocks 10-13 bad: partition 3 takes 9, 14, 15, 16 and 17, where partition 4 starts.
TEST(FtlPowerUpFailures, MtkJnvPartitionPastItsMaxSpan)
{
    for (const auto& ops : kRuns) {
        SCOPED_TRACE(ops.size());
        nandjob::JobInput input = JobOf(178, 27, {}, BadIn(2, {10, 11, 12, 13}));
        input.image = jnvtest::patterned_image(27);
        sim::Settings& s = input.settings;
        s.set_number("FMD Version", 0x400);
        s.set_number("ECC Version", 1);
        s.set_number("Feature set", 2);
        s.set_number("Map Table Offset", 0);
        s.set_number("FielSystem Start Block", 0xFFFFFFFF);
        jnvtest::set_jnv_partitions(s, {{2, 3, 0}, {5, 2, 0}, {7, 4, 0}, {11, 5, 1, 8}, {16, 6, 9}, {24, 3, 0x12}});
        input.operations = ops;
        ExpectSocketFailedAlone(input, 2, "Partition 3 needs block 17, past its 8 Max Blks, on DUT2 \n");
    }
}

// FMD 4.x, format 3: the code blocks 0-9 from block 0 on, the FS area from image block 10 and
// from "FielSystem Start Physical Block" 10, its one FS block placed by the table in image block
// 12. Socket index 1 with block 4 bad: image block 9 goes to block 10, where the first FS
// region's pattern block goes; one block further on socket index 2, with blocks 4 and 7 bad.
TEST(FtlPowerUpFailures, MtkJnvLastCodeBlockOnTheFirstPatternBlock)
{
    struct Case {
        u32 id;
        int socket;
        std::set<u32> bad;
        std::string line;
    };
    const Case cases[] = {
        {178, 1, {4},
         "Image block 9, the last code block, goes to block 10 on DUT3: the first FS region's pattern block "
         "(\"FielSystem Start Physical Block\" 10), which the code must end below.\nFS Image start after 10, on DUT3, "
         "currently 10 \n"},
        {185, 1, {4},
         "Image block 9, the last code block, goes to block 10 on DUT3: the first FS region's pattern block "
         "(\"FielSystem Start Physical Block\" 10), which the code must end below.\nFS Image start after 10, on DUT3, "
         "currently 10 \n"},
        {178, 2, {4, 7},
         "Image block 9, the last code block, goes to block 11 on DUT2, past block 10 where the first FS region "
         "starts with its pattern block (\"FielSystem Start Physical Block\"): the code must end below it.\nFS Image "
         "start after 10, on DUT2, currently 11 \n"},
    };
    constexpr u32 kTableBlock = 12;
    for (const Case& c : cases)
        for (const auto& ops : kRuns) {
            SCOPED_TRACE(testing::Message() << c.id << " socket index " << c.socket << (ops.size() == 3 ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(c.id, 13, {}, BadIn(c.socket, c.bad));
            // The table: one FS block, placed at position 0.
            std::vector<u8> image = jnvtest::patterned_image(13);
            const std::size_t table = kTableBlock * mtkjob::kBlock;
            store_le32(&image[table], 1);
            store_le32(&image[table + 4], 0);
            input.image = std::move(image);
            sim::Settings& s = input.settings;
            s.set_number("FMD Version", 0x400);
            s.set_number("ECC Version", 1);
            s.set_number("Feature set", 3);
            s.set_number("Map Table Offset", static_cast<u32>(table));
            s.set_number("FielSystem Start Block", 10);
            s.set_number("FielSystem Start Physical Block", 10);
            s.set_number("FileSystem Physical number of Blocks", 256);
            jnvtest::set_jnv_partitions(s, {{0, 10, 0}});
            input.operations = ops;
            ExpectSocketFailedAlone(input, c.socket, c.line);
        }
}

// Boot image 0 on image blocks 1-3 with a region of 4 blocks: on socket index 0, with blocks 1-3
// bad, its blocks go to 0, 4 and 5, and 5 is where the control block region starts.
TEST(FtlPowerUpFailures, MtkV310BootImagePastItsRegion)
{
    v310test::Geo g;
    g.blocks = 24;
    g.pages = kJobPages;
    v310test::ImSpec spec = v310test::StandardSpec();
    spec.boot = {{1, 3, 0, 4}};
    spec.regions[0].second.data_bytes = kJobMain * kJobPages + 100;
    for (const auto& ops : kRuns) {
        SCOPED_TRACE(ops.size());
        nandjob::JobInput input = JobOf(232, 1, {}, BadIn(0, {1, 2, 3}));
        input.image = v310test::BuildIm(g, spec);
        input.operations = ops;
        ExpectSocketFailedAlone(input, 0, "Boot image 0 needs block 5, past its region, on SKT 4 \n");
    }
}

// FlashFX Pro 3.0 (76, and 210 and 212 on its class): the reserve area is the top 48 blocks, two of
// them the map blocks. Socket index 2 with 47 bad user blocks, one more than the reserve can
// replace, fails alone at power-up; the job goes on for the others.
TEST(FtlPowerUpFailures, FlashfxReserveAreaTooSmall)
{
    std::set<u32> bad;
    for (u32 b = 100; b <= 146; ++b)
        bad.insert(b);
    std::vector<u32> data;
    for (u32 b = 0; b < 16; ++b)
        data.push_back(b);
    for (const u32 id : {76u, 210u, 212u})
        for (const auto& ops : kRuns) {
            SCOPED_TRACE("id " + std::to_string(id) + (ops.size() == 3 ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(id, 16, data, BadIn(2, bad));
            input.operations = ops;
            ExpectSocketFailedAlone(input, 2, "Reserved block array too small, need:47 blocks on DUT2 \n");
        }
}
