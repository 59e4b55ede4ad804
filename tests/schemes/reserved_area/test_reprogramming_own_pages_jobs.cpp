// The reserved-area schemes re-programmed while the data file's marks are not checked, with
// their table pages' bytes at the mark: RBAYKT14 (277) fills block 0 with its table page and
// blank table pages in Reed-Solomon chunks whose data bytes lie, zero, on the mark; Jorvane
// (222) starts page 0's sector code with a fixed 0x00 at the mark, its CRC byte behind it; the BCM reserve (193) with
// "BB: mark position" 9 has its table pages' codes there. The same job again passes, writes the
// same bytes and leaves no mark untold. A mark whose value is the scheme's fixed byte cannot be
// told from it; one that breaks a code is a mark; a table block marked bad stays bad. Where the
// settings move the mark off spare byte 0, a mark there, or at the settings' place, over an image
// byte beside the scheme's own is a mark (Jorvane's block 0, the ZoFFS map pages of 214).
#include <gtest/gtest.h>

#include "support/OwnPageJobs.h"

using namespace testsupport;

namespace {
// The job again on the first job's devices with 0x00 at the maker's spare byte 0 of one page
// (where the settings read the mark elsewhere): the block is taken as bad at that byte, listed,
// or its socket fails at power-up where the layout cannot go without it.
void ExpectMakersMarkKept(const nandjob::JobInput& input, const Devices& first, int socket, u32 block, u32 page,
                          bool socket_fails)
{
    SCOPED_TRACE("0x00 at spare byte 0 of block " + std::to_string(block) + " page " + std::to_string(page));
    nandjob::JobOutcome out;
    RunJob(input, 0, &first, out, [&](int s, sim::SimNand& nand) {
        if (s != socket)
            return;
        JobPage bytes = nand.page(block, page);
        EXPECT_NE(bytes[kJobMain], 0x00);
        bytes[kJobMain] = 0x00;
        nand.load_page(block, page, bytes);
    });
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_NE(out.event_log.find("Block " + std::to_string(block) + " on Skt" + std::to_string(4 - socket) +
                                 " is marked bad at spare byte 0"),
              std::string::npos)
        << out.event_log;
    const nandjob::SocketOutcome& o = out.sockets[static_cast<std::size_t>(socket)];
    if (socket_fails) {
        EXPECT_EQ(o.result, nandjob::SocketOutcome::Result::Failed) << out.event_log;
        ASSERT_TRUE(o.first_failure.has_value());
        EXPECT_EQ(o.first_failure->during, "power-up");
    } else {
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_TRUE(Listed(out, socket, block)) << out.event_log;
    }
}
} // namespace

TEST(ReserveReprogrammingOwnPagesJobs, Ykt14TableChunksInBlock0)
{
    nandjob::JobInput input = ImageJob(277, 16, true);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 1});
    ExpectMarkVerdict(input, first, {"block 0's mark byte set to its own 0x00", 0, 0, 1, 0, 0, MarkVerdict::Data});
    // With the mark on the parity of the last chunk, a mark byte breaks it; block 0 keeps the
    // table whether or not it is bad, and a bad block 0 fails the socket.
    input.settings.set_number("BB: mark position", 56);
    const Devices parity = FirstJob(input);
    ExpectSameJobAgain(input, parity, {0});
    ExpectMarkVerdict(input, parity,
                      {"a parity byte of block 0's blank table page set to 0x00", 1, 0, 1, 56, 0, MarkVerdict::Bad,
                       false, true});
}

TEST(ReserveReprogrammingOwnPagesJobs, JorvaneHeaderPageCodeInBlock0)
{
    nandjob::JobInput input = ImageJob(222, 16, true);
    for (std::size_t at = 63 * kJobPage + 1024; at < 63 * kJobPage + 1536; ++at)
        (*input.image)[at] = 0xFF; // where page 63 takes the table entries
    input.settings.set_number("Jor: Manufactory ID", 0x12C);
    input.settings.set_number("Jor: Device ID", 0xDA);
    input.settings.set_number("Jor: Number of Reserved blocks", 40);
    input.settings.set_number("BB: max allowed", 40);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {1, 0});
    ExpectMarkVerdict(input, first, {"page 0's mark byte set to its own 0x00", 0, 0, 0, 0, 1, MarkVerdict::Data});
    // With the mark on the code's CRC byte, a mark byte breaks the code: the page is the scheme's
    // but for bits cleared at the mark, a mark, and a bad block 0 fails the socket.
    input.settings.set_number("BB: mark position", 1);
    const Devices crc = FirstJob(input);
    ExpectSameJobAgain(input, crc, {1});
    ExpectMarkVerdict(input, crc, {"page 0's CRC byte set to 0x00", 1, 0, 0, 1, 1, MarkVerdict::Bad, false, true});
    // With the mark past the code, page 0's byte there is the image's, as is the table page's
    // spare byte 0: the same job again takes them as laid, and 0x00 over either is a mark.
    input.settings.set_number("BB: mark position", 16);
    (*input.image)[kJobMain + 16] = 0x3C;
    const Devices moved = FirstJob(input);
    ExpectSameJobAgain(input, moved, {0});
    ExpectMarkVerdict(input, moved,
                      {"page 0's image byte at the mark set to 0x00", 1, 0, 0, 16, 0, MarkVerdict::Bad, false, true});
    ExpectMakersMarkKept(input, moved, 2, 0, 63, true);
}

TEST(ReserveReprogrammingOwnPagesJobs, BcmTablePageCodes)
{
    nandjob::JobInput input = ImageJob(193, 16, true);
    input.settings.set_number("BB: mark position", 9);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 1});
    const MarkCase marks[] = {
        {"the first table block marked bad", 0, 1952, kWholeSpare, 9, 0, MarkVerdict::Bad},
        {"a code byte of the first table page set to 0x00", 1, 1952, 0, 9, 0, MarkVerdict::Bad},
    };
    for (const MarkCase& m : marks)
        ExpectMarkVerdict(input, first, m);
}

// USTRANI's map page with its code at spare bytes 6 to 8, ZQV's table pages with their codes
// from spare byte 8 on. A map block marked bad fails its socket.
TEST(ReserveReprogrammingOwnPagesJobs, MapAndTablePageCodes)
{
    nandjob::JobInput ustrani = ImageJob(218, 16, true);
    ustrani.settings.set_number("BB: mark position", 6);
    const Devices first = FirstJob(ustrani);
    ExpectSameJobAgain(ustrani, first, {0, 1});
    ExpectMarkVerdict(ustrani, first,
                      {"a code byte of the map page set to 0x00", 1, 2046, 0, 6, 0, MarkVerdict::Bad, false, true});

    nandjob::JobInput zqv = ImageJob(148, 16, true);
    zqv.settings.set_number("Bad Block Table Size", 40);
    zqv.settings.set_number("Bit Mask Table Size", 256);
    zqv.settings.set_number("BB: mark position", 8);
    ExpectSameJobAgain(zqv, FirstJob(zqv), {0, 1});
}

// ZoFFS (214) with the mark at spare byte 1: the map pages of the reserve's two lowest blocks
// (2042 and 2043 with "BB: max allowed" 4) carry nothing in their spare areas, and a mark at
// either place over one of them is a mark; the map moves up past the bad block.
TEST(ReserveReprogrammingOwnPagesJobs, ZoffsMapPagesUnderAMovedMark)
{
    nandjob::JobInput input = ImageJob(214, 16, true);
    for (u32 b : {10u, 11u}) // the logical map blocks, blank in the data file
        std::fill_n(input.image->begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * kJobPages * kJobPage),
                    std::size_t{kJobPages} * kJobPage, u8{0xFF});
    input.settings.set_number("BB: max allowed", 4);
    input.settings.set_number("BB: mark position", 1);
    const Devices first = FirstJob(input);
    ExpectMarkVerdict(input, first, {"map page 0 of block 2043 marked at spare byte 1", 3, 2043, 0, 1, 0, MarkVerdict::Bad});
    ExpectMakersMarkKept(input, first, 1, 2042, 0, false);
}
