// The i.MX NFC table schemes re-programmed while the data file's marks are not checked, with a
// mark made over one of their table pages since the first job: 0x00 at spare byte 0, where the
// table page holds 0xFF. The page is the scheme's own but for bits cleared at the mark, so the
// block is bad whatever the table read back says, and the table written again lists it: 270's
// i.MX Hamming-coded main and mirror pages in the device's last two blocks; 252's mirror page
// moved down below the last four blocks by the socket's bad blocks 2045 to 2047 (its main page
// on block 2044); 173's table page, laid over the image's page 0 of its last block, moved down
// to block 2046 by the socket's bad block 2047. A mark of several bytes, 0x00 at spare byte 0
// and at others the page's codes or fixed bytes may fall on, is kept the same way: over 270's
// main table page, 351's chunked table page (whose last chunk's parity lies in the spare area)
// and 160's table page in chunk 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OwnPageJobs.h"
#include "tests/schemes/partition/slot_jobs.h"

using namespace testsupport;

namespace {

struct Case {
    u32 id;
    std::vector<slottest::Slot> slots;
    std::set<u32> bad; // socket index 0's factory bad blocks
    std::vector<MarkCase> marks;
    bool image_table = false; // the image brings the table page in page 0 of its block 2047
    std::vector<std::pair<std::string, u32>> numbers = {};
};

} // namespace

TEST(GmpfReprogrammingOwnPagesJobs, MarkOverTheTablePagesKept)
{
    const Case cases[] = {
        {270,
         {{0, 15, 12}, {2000, 2043, 4}},
         {},
         {{"main table page marked", 0, 2047, 0, 0, 1, MarkVerdict::Bad, true},
          {"mirror table page marked", 0, 2046, 0, 0, 1, MarkVerdict::Bad},
          {"main table page marked at spare bytes 0, 48 and 53", 1, 2047, 0, 0, 1, MarkVerdict::Bad, false, false,
           {48, 53}}}},
        {351,
         {{0, 15, 12}, {2040, 2047, 2}},
         {},
         {{"table page marked at spare bytes 0, 48 and 53", 2, 2047, 0, 0, 1, MarkVerdict::Bad, false, false, {48, 53}}},
         false,
         {{"BBT Enabled", 0}}},
        {160,
         {{0, 15, 12}, {2040, 2047, 2}},
         {},
         {{"table page marked at spare bytes 0 and 61", 3, 2040, 0, 0, 1, MarkVerdict::Bad, false, false, {61}, true}}},
        {252,
         {{0, 15, 12}, {2040, 2047, 4}},
         {2045, 2046, 2047},
         {{"mirror table page below the last four blocks marked", 0, 2043, 0, 0, 1, MarkVerdict::Bad, true}}},
        {173,
         {{0, 15, 12}, {2040, 2047, 4}},
         {2047},
         {{"table page laid over the image's marked", 0, 2046, 0, 0, 1, MarkVerdict::Bad, true}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        std::vector<u32> data(16);
        for (u32 b = 0; b < 16; ++b)
            data[b] = b;
        nandjob::JobInput input = JobOf(c.id, c.image_table ? 2048 : 16, data, {c.bad, {}, {}, {}});
        if (c.image_table) {
            const std::vector<u8> head = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF}; // "Bbt0", version 1
            std::copy(head.begin(), head.end(), input.image->begin() + std::ptrdiff_t{2047} * kJobPages * kJobPage);
        }
        slottest::set_slots(input.settings, c.slots);
        for (const auto& [key, value] : c.numbers)
            input.settings.set_number(key, value);
        const Devices first = FirstJob(input);
        for (const MarkCase& m : c.marks)
            ExpectMarkVerdict(input, first, m);
    }
}
