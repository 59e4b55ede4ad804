// The host calls the reserved-area schemes share: failing a socket after the bad-block
// evaluation, taking a range of blocks out of the program list, looking at the image's pages,
// and where the job reads the device's bad-block marks.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace reserved_area {

// Posts `line` to the event log, then fails socket index s (operation 6, mask 1 << s, address
// 0, `data`). True when the host answered 0: the evaluation must stop the power-up.
bool FailSocket(FlashProgAPI& host, int s, const char* line, u32 data = 1);

// Deselects blocks [first, first + count) in the program list, then commits once (also when
// the range is empty). The erase list is not touched.
void DeselectProgramRange(FlashProgAPI& host, u32 first, u32 count);

// Page `page` of image block `block` (`page_bytes` bytes a page, `pages` a block), 0xFF past
// the image's end as the host hands it.
std::vector<u8> ImagePage(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes);

// Whether image block `block` holds data: a byte other than 0xFF in any of its pages.
bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes);

// Socket s's layout gives the program list's `blocks` no device block (their place lies past
// the device's end, or on a block that cannot take them). The first that holds image data
// fails the socket with the line `line(block)`; blank blocks leave the program list, as there
// is nothing to write and nowhere to write it. True when the host answered the failure with
// stop.
bool SettleUnplacedBlocks(FlashProgAPI& host, int s, std::span<const u32> blocks, u32 pages, u32 page_bytes,
                          const std::function<std::string(u32 block)>& line);

// Where the job reads a device's bad-block mark: the bus word of the spare area that "BB: mark
// position" names (when within the spare area's `spare_words`), else `scheme_offset`, on the
// pages the device keeps its marks on, the first two and the last of a block.
struct MarkPlace {
    u32 word;       // spare-area bus word
    u32 word_bytes; // bytes per bus word
    u32 pages;      // pages per block
    bool OnMarkPage(u32 page) const { return page <= 1 || page + 1 == pages; }
    // Whether a page (main area of `main_bytes`, then the spare area) carries a byte other than
    // 0xFF in the mark's bus word.
    bool Carries(std::span<const u8> page_bytes, u32 main_bytes) const;
    // Whether the mark's bus word shares a byte with spare bytes [first, first + count).
    bool Within(u32 first, u32 count) const
    {
        const u64 at = u64{word} * word_bytes;
        return at < u64{first} + count && first < at + word_bytes;
    }
};
MarkPlace MarkPlaceOf(FlashProgAPI& host, u32 scheme_offset, u32 spare_words, u32 word_bytes, u32 pages);

} // namespace reserved_area
