// The sockets file: statements per socket number, and the messages of lines that do not parse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/job/InputError.h"
#include "tools/job/JobInput.h"
#include "tools/job/SocketsFile.h"

using nandjob::InputError;
using nandjob::parse_sockets;

namespace {

// This build's device: 2048 blocks of 64 pages of 2048 + 128 bytes.
sim::NandGeometry device() { return nandjob::device_geometry(build_device()); }

// Parses the text against this build's geometry, so the limits in the tests are 2048 blocks, 64
// pages and 2176 bytes a page. The name sockets.txt only labels the text: it is the prefix of the
// expected messages. The directory is what a content file's name is joined to, and the default
// gives ./missing.bin.
nandjob::SocketSpecs parse(const std::string& text, const std::string& dir = ".")
{
    return parse_sockets(text, "sockets.txt", dir, device());
}

} // namespace

TEST(SocketsFile, StatementsDescribeTheSocketsByHostNumber)
{
    const auto s = parse("# the sample\n"
                         "socket 4 bad 5 17\n"
                         "socket 4 bad 0x7FF\n"
                         "\n"
                         "socket 3 absent\n"
                         "socket 2 fault program-fail block=10 page=3\n"
                         "socket 2 fault program-fail block=11\n"
                         "socket 2 fault erase-fail block=7\n"
                         "socket 1 fault wrong-id 0x01 0xDC\n"
                         "socket 1 fault bit-flip block=1 page=63 byte=2175 mask=0x81\n"
                         "socket 1 fault stuck-busy\n");
    // Socket number N is socket index 4 - N.
    EXPECT_TRUE(s[0].populated);
    // Statements for one socket add up in the order given: 5 and 17 from the first line, then
    // 0x7FF = 2047, the last block of the device.
    EXPECT_EQ(s[0].bad_blocks, (std::vector<u32>{5, 17, 2047}));
    EXPECT_FALSE(s[1].populated);
    // An assertion rather than an expectation, because the next lines index both elements and a
    // shorter list would be read past its end.
    ASSERT_EQ(s[2].faults.program_fail.size(), 2u);
    EXPECT_EQ(s[2].faults.program_fail[0], (sim::PageAddress{10, 3}));
    // A program fault given without page= is stored with kAnyPage in place of a page number.
    EXPECT_EQ(s[2].faults.program_fail[1], (sim::PageAddress{11, sim::kAnyPage}));
    EXPECT_EQ(s[2].faults.erase_fail, (std::vector<u32>{7}));
    EXPECT_EQ(s[3].faults.id, (std::vector<u16>{0x01, 0xDC}));
    ASSERT_EQ(s[3].faults.read_flips.size(), 1u);
    // Byte 2175 is the last of a 2048 + 128 byte page, counted from 0; byte 2176 is refused in the
    // table of bad lines below.
    EXPECT_EQ(s[3].faults.read_flips[0].byte, 2175u);
    EXPECT_EQ(s[3].faults.read_flips[0].mask, 0x81);
    EXPECT_TRUE(s[3].faults.stuck_busy);
    EXPECT_FALSE(s[3].faults.absent);
    // Bit i stands for socket index i: 0xD is binary 1101, with bit 1 clear for the absent socket
    // 3.
    EXPECT_EQ(nandjob::populated_mask(s), 0xDu);
}

TEST(SocketsFile, AnEmptyFileLeavesFourBlankDevices)
{
    const auto s = parse("");
    for (const auto& socket : s) {
        EXPECT_TRUE(socket.populated);
        EXPECT_TRUE(socket.bad_blocks.empty());
        EXPECT_TRUE(socket.content_path.empty());
    }
    EXPECT_EQ(nandjob::populated_mask(s), 0xFu);
    // A device that does not answer is still a populated socket for the host.
    EXPECT_EQ(nandjob::populated_mask(parse("socket 2 fault no-device\n")), 0xFu);
}

TEST(SocketsFile, LinesThatDoNotParseNameFileLineAndProblem)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"sockt 1\n", "sockets.txt:1: expected 'socket N ...', found 'sockt'"},
        {"\nsocket 5 bad 1\n", "sockets.txt:2: socket number 5 is not 1 to 4"},
        {"socket x\n", "sockets.txt:1: socket number 'x' is not a decimal or 0x-hexadecimal number"},
        {"socket 1 bda 3\n", "sockets.txt:1: unknown word 'bda'"},
        {"socket 1 bad\n", "sockets.txt:1: 'bad' needs at least one block number"},
        {"socket 1 bad 2048\n", "sockets.txt:1: block 2048 is beyond the device (it has 2048)"},
        {"socket 1 absent\nsocket 1 bad 3\n", "sockets.txt:2: socket 1 was declared absent above"},
        {"socket 1 bad 3\nsocket 1 absent\n", "sockets.txt:2: socket 1 is described above and cannot be absent"},
        {"socket 2 fault\n", "sockets.txt:1: 'fault' needs a kind"},
        {"socket 2 fault melt\n", "sockets.txt:1: unknown fault 'melt'"},
        {"socket 2 fault program-fail page=3\n", "sockets.txt:1: fault program-fail needs block="},
        {"socket 2 fault program-fail block=1 page=64\n", "sockets.txt:1: page 64 is beyond the device (it has 64)"},
        {"socket 2 fault erase-fail block=1 page=2\n", "sockets.txt:1: fault erase-fail takes no 'page'"},
        {"socket 2 fault erase-fail block=1 block=2\n", "sockets.txt:1: 'block' given twice"},
        {"socket 2 fault stuck-busy now\n", "sockets.txt:1: expected key=value, found 'now'"},
        {"socket 2 fault wrong-id 0x1FF\n", "sockets.txt:1: ID byte 0x1FF is more than a byte"},
        {"socket 2 fault bit-flip block=1 page=0 byte=2176 mask=1\n", "byte 2176 is beyond the device (it has 2176)"},
        {"socket 2 fault bit-flip block=1 page=0 byte=0 mask=0\n", "mask 0 is not a nonzero byte"},
        {"socket 2 content missing.bin\n", "sockets.txt:1: content file ./missing.bin does not exist or is not a file"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            // Does not end the test, so the remaining rows are still tried after a line is wrongly
            // accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SocketsFile, ContentFilesAreFoundBesideTheSocketsFileAndMustHoldWholePages)
{
    // The process number keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("sockets_content_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, std::size_t bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file has its full
        // size before the parser looks at it.
        std::ofstream(dir / name, std::ios::binary) << std::string(bytes, '\xFF');
    };
    write("two_pages.bin", 2 * 2176);
    // One byte more than a page: 2177 leaves a remainder of 1 when divided by 2176.
    write("odd.bin", 2176 + 1);

    const auto s = parse("socket 3 content two_pages.bin\n", dir.string());
    EXPECT_EQ(s[1].content_path, (dir / "two_pages.bin").string());
    try {
        parse("socket 3 content odd.bin\n", dir.string());
        ADD_FAILURE();
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("holds 2177 bytes, not a whole number of 2176-byte pages"),
                  std::string::npos)
            << e.what();
    }
    // The checks above do not return on failure, so the directory is removed even when one of them
    // fails.
    std::filesystem::remove_all(dir);
}
