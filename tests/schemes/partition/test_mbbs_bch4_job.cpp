// Whole jobs of id 249 through the job runner on four simulated devices: erase, program and
// verify with factory bad blocks, every page of every device against a model worked out here
// (group 1 in place, group 2 on its good blocks, fresh main table and mirror on the reserve's
// first two good blocks); then a second job on what the first left, the marks gone, which reads
// the tables back, takes its bad blocks from them and writes them with the version raised.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/RefusalJobs.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"
#include "tests/schemes/partition/layout_jobs.h"
#include "tests/schemes/partition/mbbs_settings.h"
#include "tests/schemes/partition/mbbs_table_model.h"

namespace {
const std::vector<mbbstest::MbbsSlot> kSlots = {{0, 0, 6, 9}, {1, 20, 30, 40}};
const std::array<std::set<u32>, 4> kBad = {{{}, {4, 25}, {30, 2047}, {7, 2045, 2046}}};
// Group 1's data block on socket index 1's bad block 4 is blank in the image: it may stay
// unwritten there (one that holds data fails the socket).
constexpr u32 kBlankInPlace = 4;

std::vector<u32> data_blocks()
{
    std::vector<u32> blocks;
    for (const mbbstest::MbbsSlot& s : kSlots)
        for (u32 j = 0; j < s.length; ++j)
            if (s.start + j != kBlankInPlace)
                blocks.push_back(s.start + j);
    return blocks;
}

nandjob::JobInput input(bool factory_bad)
{
    std::array<std::set<u32>, 4> bad = kBad;
    if (!factory_bad)
        bad = {};
    nandjob::JobInput in = testsupport::JobOf(249, 2048, data_blocks(), bad);
    in.settings.set_number("bad block detection", 2);
    mbbstest::set_mbbs_slots(in.settings, kSlots);
    return in;
}

// A socket's device with `bad` blocks listed, of which `marked` carry their marks, and the
// tables with `version`.
testsupport::JobPages model(const std::set<u32>& bad, u8 version, const std::set<u32>& marked)
{
    testsupport::JobPages pages = testsupport::MarkedPages(marked);
    const auto put = [&pages](u32 device, u32 image) {
        for (u32 p = 0; p < testsupport::kJobPages; ++p)
            pages[{device, p}] = testsupport::ImagePage(image, p);
    };
    for (u32 b = 0; b < kSlots[0].length; ++b)
        if (!bad.count(b) && b != kBlankInPlace)
            put(b, b);
    for (u32 j = 0; j < kSlots[1].length; ++j)
        put(gmpftest::nth_good(kSlots[1].start, j, bad), kSlots[1].start + j);
    std::vector<u32> reserve;
    for (u32 b = 2047; b >= 2044; --b)
        if (!bad.count(b))
            reserve.push_back(b);
    const std::vector<u8> table = mbbsmodel::logical(bad, version);
    pages[{reserve[0], 0}] = mbbsmodel::physical(table, true);
    pages[{reserve[1], 0}] = mbbsmodel::physical(table, false);
    return pages;
}
} // namespace

TEST(MbbsBch4WholeJob, FreshTablesThenReadBack)
{
    std::array<gmpftest::Rows, 4> left;
    {
        nandjob::Job job(input(true));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(testsupport::Differences(nand, model(kBad[s], 0xFF, kBad[s])), "") << "socket index " << s;
            left[s] = gmpftest::left_on(nand, kBad[s]);
        }
    }
    nandjob::Job again(input(false));
    for (std::size_t s = 0; s < 4; ++s)
        gmpftest::load(again.programmer().nand(static_cast<int>(s)), left[s]);
    const nandjob::JobOutcome out = again.run();
    testsupport::ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(testsupport::Differences(again.programmer().nand(static_cast<int>(s)), model(kBad[s], 0x00, {})), "")
            << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(kBad[s].begin(), kBad[s].end()));
    }
}

// A block marked bad since the first job (block 1000, outside every partition, in socket index
// 0; the data file's marks not checked): the second job reads the tables back, lists the block,
// leaves it as marked and adds it to the tables it writes again; the other sockets' tables are
// those read back with the version raised.
TEST(MbbsBch4WholeJob, ABlockMarkedSinceIsAddedToTheTablesReadBack)
{
    constexpr u32 kMarked = 1000;
    std::array<gmpftest::Rows, 4> left;
    {
        nandjob::Job job(input(true));
        testsupport::ExpectPassed(job.run());
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = gmpftest::left_on(job.programmer().nand(static_cast<int>(s)), kBad[s]);
    }
    nandjob::JobInput second = input(false);
    second.settings.set_number("Check BB Marker In DataFile", 0);
    nandjob::Job again(second);
    for (std::size_t s = 0; s < 4; ++s)
        gmpftest::load(again.programmer().nand(static_cast<int>(s)), left[s]);
    again.programmer().nand(0).mark_bad(kMarked, sim::bad_block_mark_pages(build_device()));
    const nandjob::JobOutcome out = again.run();
    testsupport::ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        std::set<u32> bad = kBad[s], marked;
        if (s == 0) {
            bad.insert(kMarked);
            marked.insert(kMarked);
        }
        EXPECT_EQ(testsupport::Differences(again.programmer().nand(static_cast<int>(s)), model(bad, 0x00, marked)), "")
            << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(bad.begin(), bad.end()));
    }
}

// Devices re-programmed with a changed image while the data file's marks are not checked, the
// mark at spare byte 3, where every data page of both images holds a byte (0xA5): socket index 2
// holds a fresh device, without a table. The sockets that read their tables back take their bad
// blocks from them, on either FPGA model: the earlier image's pages that read bad by their mark
// are data the tables call good, and those sockets pass with their own bad blocks alone. The
// fresh device has its marks read and passes with none; with "bad block detection" 1, which takes
// the bad blocks from the tables alone, it fails by itself at power-up.
TEST(MbbsBch4WholeJob, ASocketWithoutATableLeavesTheOthersTheirTables)
{
    constexpr u32 kMarkByte = 3;
    constexpr std::size_t kFresh = 2;
    // The data pages of an image (ImagePage's pattern, blank elsewhere), by their offsets.
    const auto data_pages = [](const std::vector<u8>& image) {
        std::vector<std::size_t> pages;
        for (std::size_t at = 0; at < image.size(); at += testsupport::kJobPage)
            if (image[at] != 0xFF || image[at + 1] != 0xFF)
                pages.push_back(at);
        return pages;
    };
    const auto byte_at_mark = [&data_pages](nandjob::JobInput& in) {
        in.settings.set_number("Check BB Marker In DataFile", 0);
        in.settings.set_number("BB: mark position", kMarkByte);
        for (const std::size_t at : data_pages(*in.image))
            (*in.image)[at + testsupport::kJobMain + kMarkByte] = 0xA5;
    };
    for (const nandjob::FpgaModel model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine})
        for (const u32 detection : {2u, 1u}) {
            SCOPED_TRACE(testing::Message() << "detection " << detection << ", " << nandjob::fpga_model_name(model));
            std::array<gmpftest::Rows, 4> left;
            {
                nandjob::JobInput first = input(true);
                byte_at_mark(first);
                nandjob::select_fpga(first.settings, model);
                nandjob::Job job(std::move(first));
                testsupport::ExpectPassed(job.run());
                for (std::size_t s = 0; s < 4; ++s)
                    if (s != kFresh)
                        left[s] = gmpftest::left_on(job.programmer().nand(static_cast<int>(s)), kBad[s]);
            }
            nandjob::JobInput second = input(false);
            byte_at_mark(second);
            nandjob::select_fpga(second.settings, model);
            second.settings.set_number("bad block detection", detection);
            for (const std::size_t at : data_pages(*second.image))
                for (std::size_t i = 8; i < testsupport::kJobMain; ++i)
                    (*second.image)[at + i] ^= 0x5A;
            nandjob::Job again(std::move(second));
            for (std::size_t s = 0; s < 4; ++s)
                gmpftest::load(again.programmer().nand(static_cast<int>(s)), left[s]);
            const nandjob::JobOutcome out = again.run();
            ASSERT_FALSE(out.error) << out.error->what;
            for (std::size_t s = 0; s < 4; ++s) {
                SCOPED_TRACE(testing::Message() << "socket index " << s);
                if (s == kFresh && detection == 1) {
                    EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << out.event_log;
                    EXPECT_NE(out.event_log.find("No bad block table was read back on Skt2\n"), std::string::npos)
                        << out.event_log;
                    EXPECT_TRUE(again.programmer().nand(static_cast<int>(s)).programmed().empty());
                    continue;
                }
                EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << out.event_log;
                ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
                const std::set<u32> bad = s == kFresh ? std::set<u32>{} : kBad[s];
                EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(bad.begin(), bad.end()));
            }
        }
}

// A partition that reaches into the table reserve ("BB-Table location" 10, four blocks): in a
// socket without bad blocks there, its image block 9 lands on the mirror table's block 9, and the
// socket fails at power-up with its line; sockets whose bad blocks 9 and 10 move the tables to 8
// and 7 and the image block to 11 go on and are programmed as the layout says. Socket 4 holds no
// device: nothing is said of it.
TEST(MbbsBch4WholeJob, ImageBlockOnATableBlockFailsItsSocketOnly)
{
    const std::vector<mbbstest::MbbsSlot> slots = {{0, 0, 3, 3}, {1, 9, 1, 3}};
    const std::array<std::set<u32>, 4> bad = {{{}, {}, {9, 10}, {9, 10, 30}}};
    nandjob::JobInput in = testsupport::JobOf(249, 2048, {0, 1, 2, 9}, bad);
    mbbstest::set_mbbs_slots(in.settings, slots);
    in.settings.set_number("BB-Table location", 10);
    in.settings.set_number("BB-Table reserved block number", 4);
    in.sockets[0].populated = false;
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_NE(out.event_log.find("Image block 9 lands on block 9, which holds the bad block table, on SKT 3 \n"), std::string::npos)
        << out.event_log;
    EXPECT_EQ(out.event_log.find("on SKT 4"), std::string::npos) << out.event_log;
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].report.mask, 0x02);
    EXPECT_EQ(out.failures[0].during, "power-up");
    EXPECT_EQ(out.sockets[0].result, nandjob::SocketOutcome::Result::NotPopulated);
    EXPECT_EQ(out.sockets[1].result, nandjob::SocketOutcome::Result::Failed);
    EXPECT_TRUE(job.programmer().nand(1).programmed().empty());
    for (std::size_t s : {2u, 3u}) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << s;
        testsupport::JobPages want = testsupport::MarkedPages(bad[s]);
        for (u32 l : {0u, 1u, 2u})
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                want[{l, p}] = testsupport::ImagePage(l, p);
        for (u32 p = 0; p < testsupport::kJobPages; ++p)
            want[{11, p}] = testsupport::ImagePage(9, p);
        const std::vector<u8> table = mbbsmodel::logical(bad[s], 0xFF);
        want[{8, 0}] = mbbsmodel::physical(table, true);
        want[{7, 0}] = mbbsmodel::physical(table, false);
        EXPECT_EQ(testsupport::Differences(job.programmer().nand(static_cast<int>(s)), want), "")
            << "socket index " << s;
    }
}

namespace {
nandjob::JobInput slots_job(const std::vector<mbbstest::MbbsSlot>& slots, u32 image_blocks,
                            const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput in = testsupport::JobOf(249, image_blocks, data, bad);
    in.settings.set_number("bad block detection", 2);
    mbbstest::set_mbbs_slots(in.settings, slots);
    layoutjobs::SetVerify(in, verify);
    return in;
}
} // namespace

// Slot 0 unused and slot 1 from block 12: the blocks below 12 stay in the program list, but no
// slot gives them a device block. The image's data there is written nowhere, and the summary
// names it.
TEST(MbbsBch4WholeJob, DataBelowAFirstSlotBehindAnUnusedSlotIsNamed)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(slots_job({{1, 12, 6, 10}}, 24, layoutjobs::AllBlocks(18), {}, verify));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        EXPECT_NE(std::find(out.warnings.begin(), out.warnings.end(),
                            "image blocks 0-11 hold data that the layout writes pages of its own over, or leaves out, "
                            "in sockets 4, 3, 2, 1: not programmed there"),
                  out.warnings.end())
            << testing::PrintToString(out.warnings);
        EXPECT_TRUE(job.programmer().nand(0).programmed().empty() ||
                    job.programmer().nand(0).programmed().begin()->first >= 12 * testsupport::kJobPages);
        EXPECT_EQ(job.programmer().nand(0).page(12, 0), testsupport::ImagePage(12, 0));
    }
}

// Slot 1 reaching the device's last block (no data in it) and a socket whose reserve's top three
// blocks are bad: its main table goes on block 2044, and the mirror, without a good block, is
// written nowhere (not on the block the slot's walk would give that logical block, past the
// device). Every socket passes.
TEST(MbbsBch4WholeJob, SlotOverTheReserveLeavesTheTableBlocksToTheTables)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {}, {2045, 2046, 2047}, {}}};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(slots_job({{0, 0, 3, 9}, {1, 12, 0, 2036}}, 23, layoutjobs::AllBlocks(23), bad, verify));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        EXPECT_TRUE(job.programmer().nand(2).programmed().count(2044 * testsupport::kJobPages));
    }
}

// A slot of the skip group that ends behind the device is refused before anything is erased,
// as one of the in-place group is.
TEST(MbbsBch4WholeJob, SkipSlotPastTheDeviceRefusedAtInitialize)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        testsupport::ExpectRefusedUntouched(
            slots_job({{0, 0, 3, 9}, {1, 2047, 6, 10}}, 24, layoutjobs::AllBlocks(24), {}, verify),
            "Partition End Address exceeds device size.", "..\\BBMgr_MBBS_MPF_BCH4");
    }
}
