// The table schemes re-programmed while the data file's marks are not checked, with the mark on
// bytes of their own pages: the table pages' signature (313 with "BB: mark position" 8, PRUV
// with 8), their BCH-18 parity (285 with 40, the VJ V2 tables and the frame's 319 and 335 with
// their own mark at 48), 323's markers over every block's page 0 (with 12), and 238's list
// page, zero but for its entries. The same job again passes, writes the same bytes and leaves
// no mark untold; a block marked after the first job stays bad and the table written again
// lists it; a mark byte set over the scheme's own page breaks its codes, and the page, the
// scheme's but for bits cleared at the mark, is a mark.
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
          {"a parity byte of the bitmap page set to 0x00", 1, 2047, 0, 48, 1, MarkVerdict::Bad}}},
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
         {}},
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
         {},
         false},
    };
    for (const Case& c : cases)
        RunCase(c);
}
