// Device dumps: main then spare bytes page by page, as `nanddump --oob` lays them out, and the
// same layout read back as a device's starting content.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/Programmer.h"
#include "sim/TestDevice.h"
#include "tools/job/DeviceDump.h"

namespace {

// A 16-block device with this build's pages: 64 pages of 2048 main and 128 spare bytes; the
// factory marks sit in the spare areas of pages 0, 1 and 63.
constexpr std::size_t kMain = 2048, kSpare = 128, kPage = kMain + kSpare, kPages = 64;

std::size_t page_offset(u32 block, u32 page) { return (block * kPages + page) * kPage; }

class DeviceDump : public ::testing::Test {
protected:
    DeviceDump()
    {
        setup.sockets[1].factory_bad_blocks = {3};
        prog = std::make_unique<sim::Programmer>(sim::Settings{}, device.definition(), setup);
    }
    std::string dump(int socket, u32 blocks)
    {
        std::ostringstream out;
        nandjob::write_dump(*prog, socket, blocks, out);
        return out.str();
    }

    sim::TestDevice device;
    sim::HardwareSetup setup;
    std::unique_ptr<sim::Programmer> prog;
};

} // namespace

TEST_F(DeviceDump, PagesFollowEachOtherWithTheirMainThenSpareBytes)
{
    std::vector<u8> page(kPage, 0xFF);
    page[0] = 0x11;
    page[kMain - 1] = 0x22;
    page[kMain] = 0x33; // first spare byte
    page[kPage - 1] = 0x44;
    prog->nand(1).load_page(5, 7, page);

    const std::string d = dump(1, 16);
    ASSERT_EQ(d.size(), 16 * kPages * kPage);
    const std::size_t at = page_offset(5, 7);
    EXPECT_EQ(static_cast<u8>(d[at]), 0x11);
    EXPECT_EQ(static_cast<u8>(d[at + kMain - 1]), 0x22);
    EXPECT_EQ(static_cast<u8>(d[at + kMain]), 0x33);
    EXPECT_EQ(static_cast<u8>(d[at + kPage - 1]), 0x44);

    // The factory-bad block 3 reads 0x00 in the spare areas of its mark pages, 0xFF elsewhere.
    for (u32 p : {0u, 1u, 63u}) {
        EXPECT_EQ(d.substr(page_offset(3, p), kMain), std::string(kMain, '\xFF'));
        EXPECT_EQ(d.substr(page_offset(3, p) + kMain, kSpare), std::string(kSpare, '\0')) << "page " << p;
    }
    EXPECT_EQ(d.substr(page_offset(3, 2), kPage), std::string(kPage, '\xFF'));
    // A socket without bad blocks or content is blank throughout.
    EXPECT_EQ(dump(0, 16), std::string(16 * kPages * kPage, '\xFF'));
}

TEST_F(DeviceDump, ADumpCanStopAfterItsFirstBlocks)
{
    EXPECT_EQ(dump(1, 4).size(), 4 * kPages * kPage);
    EXPECT_EQ(dump(1, 0).size(), 0u);
    EXPECT_EQ(dump(1, 100).size(), 16 * kPages * kPage); // no more than the device has
}

// A stop asked before each block ends the dump at a block boundary: the blocks before it are
// whole, nothing of the next one is written.
TEST_F(DeviceDump, AStopEndsTheDumpBeforeTheNextBlock)
{
    for (const int blocks_before_stop : {0, 1, 5}) {
        SCOPED_TRACE(blocks_before_stop);
        int asked = 0;
        std::ostringstream out;
        nandjob::write_dump(*prog, 1, 16, out, [&] { return asked++ == blocks_before_stop; });
        EXPECT_EQ(out.str().size(), static_cast<std::size_t>(blocks_before_stop) * kPages * kPage);
        EXPECT_EQ(asked, blocks_before_stop + 1);
    }
}

TEST_F(DeviceDump, ADumpLoadsBackAsContentAndBlankPagesStayErased)
{
    std::vector<u8> content(2 * kPages * kPage, 0xFF); // the first two blocks
    for (std::size_t i = 0; i < kPage; ++i)
        content[page_offset(1, 9) + i] = static_cast<u8>(i * 7);
    content[page_offset(0, 0) + kMain] = 0x5A;

    nandjob::load_dump(*prog, 0, content);
    EXPECT_EQ(prog->nand(0).programmed().size(), 2u);
    EXPECT_TRUE(prog->nand(0).erased(1, 8));
    EXPECT_EQ(dump(0, 2), std::string(content.begin(), content.end()));

    EXPECT_THROW(nandjob::load_dump(*prog, 0, std::vector<u8>(kPage + 1, 0)), std::invalid_argument);
    EXPECT_THROW(nandjob::load_dump(*prog, 0, std::vector<u8>(17 * kPages * kPage, 0)), std::invalid_argument);
}
