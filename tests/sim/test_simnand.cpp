// The simulated NAND die on its own: command protocol, page store, faults and busy times.
#include <gtest/gtest.h>

#include <functional>

#include "sim/SimNand.h"

using sim::BitFlip;
using sim::Faults;
using sim::NandGeometry;
using sim::NandProtocolError;
using sim::NandTiming;
using sim::SimNand;

namespace {

// 4 blocks of 4 pages, 8 + 2 bytes per page, 2 column and 3 row cycles.
NandGeometry small(bool large_page = true, u8 width = 8)
{
    NandGeometry g;
    g.blocks = 4;
    g.pages = 4;
    g.main_words = 8;
    g.spare_words = 2;
    g.data_width = width;
    g.large_page = large_page;
    return g;
}

SimNand die(Faults f = {}, NandGeometry g = small()) { return SimNand(g, {0x01, 0xDA}, 0x40, NandTiming{}, std::move(f)); }

void row_address(SimNand& n, u32 row)
{
    n.address(static_cast<u8>(row));
    n.address(static_cast<u8>(row >> 8));
    n.address(static_cast<u8>(row >> 16));
}

void full_address(SimNand& n, u32 column, u32 row)
{
    n.address(static_cast<u8>(column));
    n.address(static_cast<u8>(column >> 8));
    row_address(n, row);
}

void program(SimNand& n, u32 row, const std::vector<u8>& data, u32 column = 0)
{
    n.command(0x80);
    full_address(n, column, row);
    for (u8 b : data)
        n.write(b);
    n.command(0x10);
}

void erase(SimNand& n, u32 row)
{
    n.command(0x60);
    row_address(n, row);
    n.command(0xD0);
}

std::vector<u16> read(SimNand& n, u32 column, u32 row, int count)
{
    n.command(0x00);
    full_address(n, column, row);
    n.command(0x30);
    std::vector<u16> out;
    for (int i = 0; i < count; ++i)
        out.push_back(n.read());
    return out;
}

u16 status(SimNand& n)
{
    n.command(0x70);
    return n.read();
}

} // namespace

TEST(SimNand, ProgramOnlyClearsBitsAndEraseRestoresTheWholeBlock)
{
    SimNand n = die();
    program(n, 5, {0xF0, 0x3C});     // block 1, page 1
    program(n, 5, {0x0F, 0xFF}, 0);  // a second program clears further bits only
    program(n, 6, {0x00}, 9);        // block 1, page 2, last spare byte
    EXPECT_EQ(status(n), 0xC0);

    std::vector<u8> expected(10, 0xFF);
    expected[0] = 0x00;
    expected[1] = 0x3C;
    EXPECT_EQ(n.page(1, 1), expected);
    EXPECT_EQ(n.page(1, 2)[9], 0x00);
    EXPECT_TRUE(n.erased(0, 1));
    EXPECT_EQ(n.programmed().size(), 2u);

    erase(n, 7); // any page of the block addresses the block
    EXPECT_TRUE(n.erased(1, 1));
    EXPECT_TRUE(n.erased(1, 2));
    EXPECT_EQ(n.usage().programs, 3u);
    EXPECT_EQ(n.usage().erases, 1u);
    EXPECT_EQ(n.usage().busy_ns, 3 * 300'000u + 2'500'000u);
}

// A second program that clears bits of a page holding data since its last erase is recorded;
// an all-0xFF program, the first program after an erase, and a program onto a page put in place
// from outside (a starting state or a factory mark) are not.
TEST(SimNand, RecordsPagesProgrammedTwiceWithoutAnErase)
{
    SimNand n = die();
    program(n, 5, std::vector<u8>(10, 0xFF)); // block 1, page 1: nothing cleared
    program(n, 5, {0xF0});                    // the first data
    program(n, 5, std::vector<u8>(10, 0xFF)); // clears nothing: no second program
    EXPECT_TRUE(n.double_programs().empty());
    program(n, 5, {0xFF, 0xFF, 0x00}, 0);     // the same page again, other bytes
    program(n, 6, {0x00}, 9);                 // page 2: its first
    program(n, 6, {0x00}, 9);                 // the same byte once more
    EXPECT_EQ(n.double_programs(), (std::vector<sim::PageAddress>{{1, 1}, {1, 2}}));

    erase(n, 4);
    program(n, 5, {0x0F}); // the first after the erase
    n.load_page(2, 1, std::vector<u8>(10, 0xFF));
    program(n, 9, {0x01}); // onto a page put in place erased
    n.mark_bad(3, {0});
    program(n, 12, std::vector<u8>(10, 0x00)); // a mark programmed onto a factory mark
    EXPECT_EQ(n.double_programs().size(), 2u);
    n.load_page(2, 0, {0x12});
    program(n, 8, {0x01}); // onto a page put in place with data: the device holds it already
    EXPECT_EQ(n.double_programs().back(), (sim::PageAddress{2, 0}));
}

TEST(SimNand, ReadsFromTheAddressedColumnAndResumesAfterStatus)
{
    SimNand n = die();
    n.load_page(2, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(read(n, 4, 11, 2), (std::vector<u16>{4, 5}));
    EXPECT_EQ(status(n), 0xC0);
    n.command(0x00); // back to data output where it left off
    EXPECT_EQ(n.read(), 6);
    n.command(0x00);
    n.command(0x30); // the latched address once more, from its column
    EXPECT_EQ(n.read(), 4);
    EXPECT_EQ(n.usage().page_reads, 2u);
    EXPECT_EQ(n.usage().busy_ns, 2 * 25'000u);
    EXPECT_EQ(read(n, 0, 0, 1), (std::vector<u16>{0xFF})); // never programmed
    EXPECT_EQ(read(n, 8, 11, 3), (std::vector<u16>{8, 9, 0xFF})); // past the page's end the bus floats
    EXPECT_EQ(n.usage().words_out, 2u + 1 + 1 + 1 + 2);
}

TEST(SimNand, SmallPageReadStartsAfterTheAddressAndSpareReadStartsInTheSpareArea)
{
    NandGeometry g = small(false);
    g.column_cycles = 1;
    g.row_cycles = 2;
    SimNand n = die({}, g);
    n.load_page(1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 0xA8, 0xA9});
    n.command(0x50);
    n.address(1);
    n.address(4);
    n.address(0);
    EXPECT_EQ(n.read(), 0xA9);
    n.command(0x00);
    n.address(2);
    n.address(4);
    n.address(0);
    EXPECT_EQ(n.read(), 2);
    EXPECT_THROW(die().command(0x50), NandProtocolError); // large-page dies do not know it
}

TEST(SimNand, SixteenBitDieKeepsWordsHighByteFirst)
{
    SimNand n = die({}, small(true, 16));
    n.command(0x80);
    full_address(n, 1, 0); // column in words
    n.write(0x1234);
    n.command(0x10);
    const std::vector<u8> p = n.page(0, 0);
    EXPECT_EQ(p[2], 0x12);
    EXPECT_EQ(p[3], 0x34);
    EXPECT_EQ(read(n, 1, 0, 1), (std::vector<u16>{0x1234}));
}

TEST(SimNand, FactoryBadBlockShowsZeroSpareInItsMarkPages)
{
    SimNand n = die();
    n.mark_bad(3, {0, 3});
    const std::vector<u8> mark = n.page(3, 0);
    EXPECT_EQ(std::vector<u8>(mark.begin(), mark.begin() + 8), std::vector<u8>(8, 0xFF));
    EXPECT_EQ(std::vector<u8>(mark.begin() + 8, mark.end()), std::vector<u8>(2, 0x00));
    EXPECT_EQ(n.page(3, 3), mark);
    EXPECT_TRUE(n.erased(3, 1));
}

TEST(SimNand, InjectedFaults)
{
    Faults f;
    f.program_fail = {{1, 2}, {2, sim::kAnyPage}};
    f.erase_fail = {3};
    f.read_flips = {BitFlip{0, 1, 3, 0x81}};
    SimNand n = die(f);

    program(n, 6, {0x00}); // block 1, page 2
    EXPECT_EQ(status(n), 0xC1);
    EXPECT_TRUE(n.erased(1, 2));
    program(n, 5, {0x00}); // block 1, page 1 is sound
    EXPECT_EQ(status(n), 0xC0);
    program(n, 11, {0x00}); // every page of block 2
    EXPECT_EQ(status(n), 0xC1);

    n.load_page(3, 0, {0x12});
    erase(n, 12);
    EXPECT_EQ(status(n), 0xC1);
    EXPECT_EQ(n.page(3, 0)[0], 0x12);

    EXPECT_EQ(read(n, 2, 1, 3), (std::vector<u16>{0xFF, 0x7E, 0xFF})); // the flip shows on every read
    EXPECT_EQ(read(n, 3, 1, 1), (std::vector<u16>{0x7E}));
    EXPECT_TRUE(n.erased(0, 1));

    Faults busy;
    busy.stuck_busy = true;
    SimNand stuck = die(busy);
    stuck.command(0xFF);
    EXPECT_EQ(status(stuck), 0x80);

    Faults wrong;
    wrong.id = std::vector<u16>{0x01, 0xD1};
    SimNand other = die(wrong);
    other.command(0x90);
    other.address(0x00);
    EXPECT_EQ(other.read(), 0x01);
    EXPECT_EQ(other.read(), 0xD1);
}

TEST(SimNand, CyclesThatMakeNoSenseAreProtocolErrors)
{
    const std::vector<std::pair<const char*, std::function<void(SimNand&)>>> cases = {
        {"address without a command", [](SimNand& n) { n.address(0); }},
        {"unknown command", [](SimNand& n) { n.command(0x85); }},
        {"data outside a program", [](SimNand& n) { n.write(0); }},
        {"data before the address is complete",
         [](SimNand& n) {
             n.command(0x80);
             n.address(0);
             n.write(0);
         }},
        {"read confirm after four cycles",
         [](SimNand& n) {
             n.command(0x00);
             for (int i = 0; i < 4; ++i)
                 n.address(0);
             n.command(0x30);
         }},
        {"erase confirm with a column",
         [](SimNand& n) {
             n.command(0x60);
             full_address(n, 0, 0);
             n.command(0xD0);
         }},
        {"row beyond the die", [](SimNand& n) { program(n, 16, {0}); }},
        {"data past the end of the page", [](SimNand& n) { program(n, 0, std::vector<u8>(11, 0)); }},
        {"address after the complete program address",
         [](SimNand& n) {
             n.command(0x80);
             full_address(n, 0, 0);
             n.address(0);
         }},
        {"program confirm without address", [](SimNand& n) {
             n.command(0x80);
             n.command(0x10);
         }},
    };
    for (const auto& [name, action] : cases) {
        SimNand n = die();
        EXPECT_THROW(action(n), NandProtocolError) << name;
    }
}

TEST(SimNand, TraceRecordsWhatTheDieSaw)
{
    SimNand n = die();
    n.set_trace(true);
    n.command(0x90);
    n.address(0x00);
    n.read();
    using C = sim::BusCycle;
    EXPECT_EQ(n.trace(), (std::vector<C>{{C::Command, 0x90}, {C::Address, 0x00}, {C::DataOut, 0x01}}));

    // Switched on and off in the middle of a page's data, tracing records the cycles in between,
    // and the data and the word counts are those of an untraced transfer.
    SimNand p = die();
    p.command(0x80);
    full_address(p, 0, 2);
    p.write(0x11);
    p.set_trace(true);
    p.write(0x22);
    p.set_trace(false);
    p.write(0x33);
    p.command(0x10);
    p.command(0x00);
    full_address(p, 1, 2);
    p.command(0x30);
    p.set_trace(true);
    EXPECT_EQ(p.read(), 0x22);
    p.set_trace(false);
    EXPECT_EQ(p.read(), 0x33);
    EXPECT_EQ(p.trace(), (std::vector<C>{{C::DataIn, 0x22}, {C::DataOut, 0x22}}));
    const std::vector<u8> page = p.page(0, 2);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 4), (std::vector<u8>{0x11, 0x22, 0x33, 0xFF}));
    EXPECT_EQ(p.usage().words_in, 3u);
    EXPECT_EQ(p.usage().words_out, 2u);
}
