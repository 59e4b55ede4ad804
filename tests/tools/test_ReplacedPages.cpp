// The summary's lines about image data the layout leaves out or writes its own content over:
// blocks that share the pages, bytes, sockets and what the layout does share a line; sockets go
// by their host numbers; a part of a block whose pages hold no data there is not named.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tools/job/ReplacedPages.h"

using nandjob::ReplacedPages;
using How = ReplacedPages::How;

namespace {

constexpr u32 kPages = 64, kMain = 2048;

// Pages `pages` of `block` as `how` in `sockets` over `bytes`, holding data there or not.
void AddBlock(ReplacedPages& r, u32 block, How how, u8 sockets, std::vector<u32> pages,
              std::vector<bbm::PageBytes> bytes = {}, bool data = true)
{
    for (u32 p : pages)
        r.add(block, p, how, sockets, bytes, data);
}

std::vector<u32> Every()
{
    std::vector<u32> pages(kPages);
    std::iota(pages.begin(), pages.end(), 0u);
    return pages;
}

} // namespace

TEST(ReplacedPages, LinesNameBlocksPagesBytesAndSockets)
{
    ReplacedPages r(kPages, kMain);
    // A block left out in socket index 3 (host socket 1) alone, whole.
    AddBlock(r, 7, How::LeftOut, 0x08, Every());
    // Spare bytes 12-19 of page 0 in blocks 0-2 and 5, every socket; block 3 holds no data there.
    for (u32 b : {0u, 1u, 2u, 5u})
        AddBlock(r, b, How::Own, 0x0F, {0}, {{kMain + 12, kMain + 19}});
    AddBlock(r, 3, How::Own, 0x0F, {0}, {{kMain + 12, kMain + 19}}, false);
    // Main bytes 8-39 and the whole spare area (given in two touching ranges) of page 0.
    AddBlock(r, 9, How::Own, 0x03, {0}, {{kMain, kMain + 63}, {8, 39}, {kMain + 64, kMain + 127}});
    // Whole pages 0 and 1 of block 12, not told whether left out or written over.
    AddBlock(r, 12, How::Either, 0x0F, {0, 1});
    // One byte of page 5 of block 20.
    AddBlock(r, 20, How::Own, 0x04, {5}, {{100, 100}});

    EXPECT_EQ(r.lines(),
              (std::vector<std::string>{
                  "image blocks 0-2, 5 hold data in spare bytes 12-19 of page 0 that the layout writes bytes of its "
                  "own over in sockets 4, 3, 2, 1: those bytes are not programmed there, the rest of the block is",
                  "image block 7 holds data that the layout leaves out in socket 1: not programmed there",
                  "image block 9 holds data in bytes 8-39 and spare bytes 0-127 of page 0 that the layout writes "
                  "bytes of its own over in sockets 4, 3: those bytes are not programmed there, the rest of the block "
                  "is",
                  "image block 12 holds data in pages 0-1 that the layout writes pages of its own over, or leaves "
                  "out, in sockets 4, 3, 2, 1: those pages are not programmed there, pages 2-63 are",
                  "image block 20 holds data in byte 100 of page 5 that the layout writes bytes of its own over in "
                  "socket 2: those bytes are not programmed there, the rest of the block is",
              }));
}

// The pages named are those that hold data; the pages said to be programmed are those that no
// part of the block touches in those sockets.
TEST(ReplacedPages, PagesWrittenOverLeaveTheOthersProgrammed)
{
    ReplacedPages r(kPages, kMain);
    AddBlock(r, 486, How::Own, 0x0F, {0});
    AddBlock(r, 487, How::Own, 0x0F, {0});
    AddBlock(r, 2046, How::Own, 0x0F, {0}, {}, false);
    AddBlock(r, 2046, How::Own, 0x0F, {63});
    std::vector<u32> but_page_5 = Every();
    but_page_5.erase(but_page_5.begin() + 5);
    AddBlock(r, 2047, How::LeftOut, 0x01, {5}, {}, false);
    AddBlock(r, 2047, How::LeftOut, 0x01, but_page_5);
    // Two parts of one block: neither says the other's pages are programmed.
    std::vector<u32> but_page_0 = Every();
    but_page_0.erase(but_page_0.begin());
    AddBlock(r, 100, How::Own, 0x0F, {0});
    AddBlock(r, 100, How::LeftOut, 0x0F, but_page_0);
    AddBlock(r, 101, How::Own, 0x0F, {0}, {{0, 2047}});
    AddBlock(r, 101, How::Own, 0x0F, {1, 2});
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "image block 100 holds data in pages 1-63 that the layout leaves out in sockets 4, 3, 2, "
                             "1: those pages are not programmed there",
                             "image block 100 holds data in page 0 that the layout writes pages of its own over in "
                             "sockets 4, 3, 2, 1: that page is not programmed there",
                             "image block 101 holds data in pages 1-2 that the layout writes pages of its own over in "
                             "sockets 4, 3, 2, 1: those pages are not programmed there, pages 3-63 are",
                             "image block 101 holds data in bytes 0-2047 of page 0 that the layout writes bytes of its "
                             "own over in sockets 4, 3, 2, 1: those bytes are not programmed there, pages 3-63 are",
                             "image blocks 486-487 hold data in page 0 that the layout writes pages of its own over in "
                             "sockets 4, 3, 2, 1: that page is not programmed there, pages 1-63 are",
                             "image block 2046 holds data in page 63 that the layout writes pages of its own over in "
                             "sockets 4, 3, 2, 1: that page is not programmed there, pages 1-62 are",
                             "image block 2047 holds data in pages 0-4, 6-63 that the layout leaves out in socket 4: "
                             "those pages are not programmed there",
                         }));
}
