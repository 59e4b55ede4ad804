// The table schemes re-programmed while the data file's marks are not checked, with the mark on
// bytes of their own pages: the table pages' signature (313 with "BB: mark position" 8, PRUV
// with 8), their BCH-18 parity (285 with 40, the VJ V2 tables and the frame's 319 and 335 with
// their own mark at 48), 323's markers over every block's page 0 (with 12), and 238's list
// page, zero but for its entries. The same job again passes, writes the same bytes and leaves
// no mark untold; a block marked after the first job stays bad and the table written again
// lists it; a mark byte set over the scheme's own page breaks its codes, and the page, the
// scheme's but for bits cleared at the mark, is a mark. A job with another image on the devices
// finds the same own pages: 307's table page over the image's page 0 of block 0, told by its
// entries, count and parity; under 323's markers the earlier image's bytes cannot be told from a
// mark, and its table read back decides.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"
#include "tests/schemes/bbt/qavel_model.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;

namespace {

using Settings = std::function<void(sim::Settings&)>;

// Two partitions of six image blocks, 0 to 9 and 12 to 21, attributes 0, in 16 slots (the
// frame's and VJ's) or 256 (335's).
void TwoPartitions(sim::Settings& s, u32 slots = 16)
{
    slottest::set_slots(s, {{0, 9, 6}, {12, 21, 6}}, slots);
    slottest::set_attributes(s, std::vector<u32>(slots, 0), slots);
}

struct Case {
    u32 id;
    const char* what;
    u32 blocks;
    bool blank_spare;
    Settings settings;
    std::vector<MarkCase> marks;
    bool reads_table_back = true; // the same job again with detection 1 as well as 0
};

void RunCase(const Case& c)
{
    SCOPED_TRACE("id " + std::to_string(c.id) + ": " + c.what);
    nandjob::JobInput input = ImageJob(c.id, c.blocks, c.blank_spare);
    c.settings(input.settings);
    const Devices first = FirstJob(input);
    if (c.reads_table_back)
        ExpectSameJobAgain(input, first, {1, 0});
    else
        ExpectSameJobAgain(input, first, {0});
    for (const MarkCase& m : c.marks)
        ExpectMarkVerdict(input, first, m);
}

// The job of `input` again on `first`'s devices, page 0 of block 2047 (a table block's first
// page) zeroed since in socket index 1.
nandjob::JobOutcome AgainWithTablePageZeroed(const nandjob::JobInput& input, const Devices& first)
{
    const auto zero = [](int s, sim::SimNand& nand) {
        if (s == 1)
            nand.load_page(2047, 0, JobPage(kJobPage, 0x00));
    };
    nandjob::JobOutcome out;
    RunJob(input, 1, &first, out, zero);
    return out;
}

} // namespace

TEST(BbtReprogrammingOwnPagesJobs, TablePagesWithSignatureAndCodesOnTheMark)
{
    const Case cases[] = {
        {313, "table page's signature at the mark", 24, true,
         [](sim::Settings& s) {
             slottest::set_slots(s, {{0, 9, 6}, {12, 2047, 6}});
             slottest::set_attributes(s, {0xFFFFFFFF, 0}, 16);
             s.set_number("Version Number", 0x107);
             s.set_number("BB: mark position", 8);
         },
         {{"the table block marked bad", 0, 2047, kWholeSpare, 8, 1, MarkVerdict::Bad, true},
          {"the signature's first byte set to 0x00", 1, 2047, 0, 8, 1, MarkVerdict::Bad},
          {"the signature's first byte set to 0x00", 1, 2047, 0, 8, 0, MarkVerdict::Bad}}},
        {75, "PRUV table page's signature at the mark", 24, true,
         [](sim::Settings& s) {
             s.set_number("PRUV: SwVersion", 7);
             s.set_number("PRUV: TotalBlocks", 3);
             slottest::set_slots(s, {{0, 7, 6}, {8, 15, 6}, {16, 23, 6}});
             s.set_number("BB: mark position", 8);
         },
         {{"the mirror table block marked bad", 2, 2046, kWholeSpare, 8, 1, MarkVerdict::Bad, true},
          {"the signature's first byte set to 0x00", 3, 2046, 0, 8, 1, MarkVerdict::Bad}}},
        {285, "ST table parity and signature page at the mark", 16, false,
         [](sim::Settings& s) { s.set_number("BB: mark position", 40); },
         {{"the table block marked bad", 0, 2047, kWholeSpare, 40, 1, MarkVerdict::Bad, true},
          {"a parity byte of the table page set to 0x00", 1, 2047, 0, 40, 1, MarkVerdict::Bad},
          {"a byte of the signature page set to 0x00", 2, 2046, 63, 40, 0, MarkVerdict::Bad}}},
        {272, "VJ V2 table pages' BCH-18 parity at the mark", 24, true, [](sim::Settings& s) { TwoPartitions(s); },
         {{"the table block marked bad", 0, 2047, kWholeSpare, 48, 1, MarkVerdict::Bad, true},
          {"a parity byte of the bitmap page set to 0x00", 1, 2046, 1, 48, 1, MarkVerdict::Bad}}},
    };
    for (const Case& c : cases)
        RunCase(c);
}

TEST(BbtReprogrammingOwnPagesJobs, PartitionedFrameTablesAndMarkers)
{
    const Case cases[] = {
        {319, "STM bitmap and header pages' BCH-18 parity at the mark", 24, true,
         [](sim::Settings& s) {
             TwoPartitions(s);
             s.set_number("BB: mark position", 40);
         },
         {{"the table block marked bad", 0, 2047, kWholeSpare, 40, 1, MarkVerdict::Bad, true},
          {"a parity byte of the header page set to 0x00", 1, 2046, 63, 40, 1, MarkVerdict::Bad}}},
        {335, "V3 bitmap and header pages' BCH-18 parity at the mark", 24, true,
         [](sim::Settings& s) { TwoPartitions(s, 256); },
         {{"the table block marked bad", 0, 2047, kWholeSpare, 48, 1, MarkVerdict::Bad, true},
          {"a parity byte of the bitmap page set to 0x00", 1, 2047, 0, 48, 1, MarkVerdict::Bad},
          {"spare bytes 0, 48 and 53 of the mirror's bitmap page set to 0x00", 2, 2046, 0, 48, 1, MarkVerdict::Bad,
           true, false, {0, 53}}}},
        // The markers stand on page 0 of every block; its other pages carry only the image's
        // bytes, 0xFF at the mark in this image, so a mark there is a mark.
        {323, "markers and table signature at the mark", 24, true,
         [](sim::Settings& s) {
             TwoPartitions(s);
             s.set_number("Spare area size in data file", 12);
             s.set_number("BB: mark position", 12);
         },
         {{"an image block marked bad", 0, 3, kWholeSpare, 12, 1, MarkVerdict::Bad, true},
          {"the mark byte of the image's page 1 set to 0x00", 1, 3, 1, 12, 1, MarkVerdict::Bad, true},
          {"the first marker byte set to 0x00", 2, 3, 0, 12, 1, MarkVerdict::Bad},
          {"the table's signature set to 0x00", 3, 2047, 0, 12, 0, MarkVerdict::Bad}}},
    };
    for (const Case& c : cases)
        RunCase(c);
}

// The block-0 and header-block pages of the other table schemes, with the mark on their codes,
// markers or fields: ICERA's header and bitmap pages, Qavel's header page, ZUR's table page,
// the EFFS page's check value, the chunks of MP BBT's replacement table.
TEST(BbtReprogrammingOwnPagesJobs, HeaderAndListPagesWithCodesOnTheMark)
{
    const Case cases[] = {
        {152, "header and bitmap pages' codes at the mark", 16, false,
         [](sim::Settings& s) { s.set_number("BB: mark position", 8); },
         {{"a code byte of a header page set to 0x00", 1, 1, 0, 8, 1, MarkVerdict::Bad, false, true}}},
        {267, "header page's markers at the mark", 16, false,
         [](sim::Settings& s) {
             qaveltest::AddNinePartitions(s);
             s.set_number("BB: mark position", 1);
         },
         {}},
        {300, "table page's fields at the mark", 16, false,
         [](sim::Settings& s) {
             zurtest::SetPartitions(s, zurtest::Layout());
             s.set_number("BB: mark position", 12);
         },
         {{"the maker's spare byte 0 of a table page set to 0x00", 1, 21, 0, 0, 0, MarkVerdict::Bad},
          {"the data length and the maker's byte of a table page set to 0x00", 2, 22, 0, 12, 0, MarkVerdict::Bad,
           false, false, {0, 13}}}},
        {166, "EFFS page's check value at the mark", 16, false,
         [](sim::Settings& s) { s.set_number("BB: mark position", 4); }, {}},
        // The re-mark block's list page is zero wherever it holds no entry, its spare area
        // included, as a mark made there reads; the re-mark block marked bad since fails its
        // socket, whose re-mark block it is.
        {238, "re-mark block's list page, zero, on the mark", 16, false, [](sim::Settings&) {},
         {{"the re-mark block marked bad", 1, 2047, kWholeSpare, 0, 0, MarkVerdict::Bad, false, true}},
         false},
        // Its page check takes a 0x00 at main byte 512 of pages 0 and 1 for a mark, which this
        // image holds there in block 0: detection 0 only.
        {302, "replacement table chunks at the mark", 16, false,
         [](sim::Settings& s) {
             mpbbttest::SetPartitions(s);
             s.set_number("BB: mark position", 84);
         },
         {{"parity bytes of the table page set to 0x00", 1, 1, 0, 84, 0, MarkVerdict::Bad, false, true, {85, 86}}},
         false},
    };
    for (const Case& c : cases)
        RunCase(c);
}

// 307's table, one byte per device block from main byte 28 of block 0's page 0 on, lies in
// sectors under BCH parity over the image's page; socket index 0's bad block 1969 puts its entry,
// 0xA5, on spare byte 0, the device's mark. A job with another image takes the page for the
// table it is and passes; a mark set over the entry since is a mark, and block 0 bad fails the
// socket.
TEST(BbtReprogrammingOwnPagesJobs, Block0TableEntryOnTheMarkUnderAnotherImage)
{
    nandjob::JobInput input = ImageJob(307, 24, false);
    input.sockets[0].bad_blocks = {6, 1969};
    const Devices first = FirstJob(OnModel(input, nandjob::FpgaModel::Software));
    ASSERT_EQ(first[0].at(0)[kJobMain], 0xA5);
    nandjob::JobOutcome out;
    RunJob(OtherImage(input), 0, &first, out);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
    EXPECT_FALSE(Listed(out, 0, 0)) << out.event_log;
    ExpectMarkVerdict(input, first, {"the entry on the mark set to 0x00", 0, 0, 0, 0, 0, MarkVerdict::Bad, false, true});
}

// 323 with the mark on its first marker byte (spare byte 12): the first job's image carries
// spare data, so its blocks hold image bytes at the mark; then another image, whose spare areas
// are 0xFF. Page 0 of each block holds the earlier image under the markers and pages 1 and 63 the
// earlier image's bytes, which no job of this image writes and which cannot be told from a mark:
// the table read back calls the blocks good, the event log names each of them, and every socket
// passes.
TEST(BbtReprogrammingOwnPagesJobs, PartitionedFrameMarkersUnderAnImageWithoutSpareData)
{
    nandjob::JobInput input = ImageJob(323, 24, false);
    TwoPartitions(input.settings);
    input.settings.set_number("Spare area size in data file", 12);
    input.settings.set_number("BB: mark position", 12);
    const Devices first = FirstJob(input);
    nandjob::JobInput blank = OtherImage(input);
    for (std::size_t at = 0; at < blank.image->size(); at += kJobPage)
        std::fill_n(blank.image->begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0xFF});
    nandjob::JobOutcome out;
    RunJob(blank, 1, &first, out);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    for (int s = 0; s < 4; ++s)
        for (const u32 block : {0u, 5u, 12u, 17u}) {
            const std::string line = UntoldLine(block, s, 1) + ": the bad block table read back calls it good";
            EXPECT_NE(out.event_log.find(line), std::string::npos) << line << "\n" << out.event_log;
        }
}

// 335 reads its table from the top down: the main copy on the highest good block, or, where its
// bitmap page is not whole, the mirror on the next good block down. Socket index 2's block 2047 is
// factory-bad, so its main copy lies on block 2046; socket index 1's main bitmap page is zeroed
// since, which would read as a table of every block bad. Both sockets take their tables where
// they lie, the event log naming that block, and pass; socket index 1 takes block 2047 as bad.
TEST(BbtReprogrammingOwnPagesJobs, V3TableReadFromTheBlockItLiesIn)
{
    nandjob::JobInput input = OnModel(ImageJob(335, 24, true), nandjob::FpgaModel::StateMachine);
    TwoPartitions(input.settings, 256);
    input.sockets[2].bad_blocks = {2047};
    const Devices first = FirstJob(input);
    const nandjob::JobOutcome out = AgainWithTablePageZeroed(input, first);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    for (const auto& [socket, block] : {std::pair{4, 2047}, std::pair{3, 2046}, std::pair{2, 2046}, std::pair{1, 2047}}) {
        const std::string line = "BB-Header & Signature was found in device: " + std::to_string(socket) +
                                 "  block: " + std::to_string(block) + "  index: ";
        EXPECT_NE(out.event_log.find(line), std::string::npos) << line << "\n" << out.event_log;
    }
    EXPECT_TRUE(Listed(out, 1, 2047)) << out.event_log;
    EXPECT_TRUE(Listed(out, 2, 2047)) << out.event_log;
    for (const int s : {0, 1, 3})
        EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].bad_blocks->listed, s == 1 ? std::vector<u32>{2047}
                                                                                      : std::vector<u32>{})
            << "socket index " << s;
}

// 117's table block carries the signature page (page 0) and the socket's table page (page 1),
// both under BCH parity, at the device's mark pages. A mark set since on either page's mark byte
// is a mark, told without doubt: the block is listed and keeps its mark, and the table moves down.
TEST(BbtReprogrammingOwnPagesJobs, Y3800SignatureAndTablePagesMarkedSince)
{
    nandjob::JobInput input = OnModel(ImageJob(117, 24, false), nandjob::FpgaModel::Software);
    slottest::set_slots(input.settings, {{0, 9, 6}, {12, 21, 6}}, 16, "SMP");
    const Devices first = FirstJob(input);
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    const MarkCase marks[] = {
        {"the signature page's mark byte set to 0x00", 1, 2047, 0, 0, 0, MarkVerdict::Bad},
        {"the table page's mark byte set to 0x00", 2, 2047, 1, 0, 0, MarkVerdict::Bad},
    };
    for (const MarkCase& m : marks)
        ExpectMarkVerdict(input, first, m);
}

// 319's bitmap page (page 0 of its table block) zeroed since in socket index 1: zeros would read
// as a table of every block bad, and its BCH-18 parity does not hold over them, so it is no table.
// The read-back goes on to the mirror: the socket passes and lists only the zeroed block.
TEST(BbtReprogrammingOwnPagesJobs, StmZeroedBitmapPageReadsTheMirror)
{
    nandjob::JobInput input = OnModel(ImageJob(319, 24, true), nandjob::FpgaModel::StateMachine);
    TwoPartitions(input.settings);
    const Devices first = FirstJob(input);
    const nandjob::JobOutcome out = AgainWithTablePageZeroed(input, first);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    for (std::size_t s = 0; s < 4; ++s) {
        ASSERT_TRUE(out.sockets[s].bad_blocks) << "socket index " << s;
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, s == 1 ? std::vector<u32>{2047} : std::vector<u32>{})
            << "socket index " << s << "\n" << out.event_log;
    }
}
