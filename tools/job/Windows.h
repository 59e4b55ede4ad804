// The image windows of a job: the host hands Program, Verify and Read a range of whole blocks
// at a time, in a buffer that holds exactly that part of the flat image address space (pages of
// main plus spare bytes, blocks of pages).
#pragma once

#include <span>
#include <vector>

#include "ImagePageInfo.h"

namespace nandjob {

struct Window {
    u32 first_block;
    u32 blocks;
    u32 page_bytes = 0; // nonzero: the window holds only the first page of its block
    bool operator==(const Window&) const = default;
};

// Blocks [0, total) in windows of `per_window` blocks (at least 1); the last may be shorter.
std::vector<Window> cut_windows(u32 total, u32 per_window);

// The windows of [0, total) as above, then windows over `past` (ascending blocks from `total`
// on): each from one of them over the following ones less than `per_window` blocks after it.
// The blocks between them ride along.
std::vector<Window> cut_windows(u32 total, std::span<const u32> past, u32 per_window);

// Windows over `blocks` (ascending) alone: each over a run of consecutive blocks, at most
// `per_window` of them; a block not in `blocks` is in no window.
std::vector<Window> cut_runs(std::span<const u32> blocks, u32 per_window);

// `windows` (in block order) with `block` in a window of its own that holds its first page of
// `page_bytes` bytes, in block order too: the host's window for the chip-ID block, whose pages a
// scheme builds from that one page. A block no window covers gets none.
std::vector<Window> with_page_window(const std::vector<Window>& windows, u32 block, u32 page_bytes);

// Whether window `w` takes `block` in.
inline bool covers(const Window& w, u32 block) { return block >= w.first_block && block - w.first_block < w.blocks; }

// Blocks that hold some of an image of `image_bytes`: the last may hold only its start.
u32 blocks_of_image(u64 image_bytes, u64 block_bytes);

// The window's part of the image address space, from `image`; bytes past the image's end are
// blank (0xFF), as the host leaves the address space that the image does not fill.
void fill_window(std::vector<u8>& buffer, const Window& w, u64 block_bytes, std::span<const u8> image);

// The record handed with the window; `stream` lets the FPGA's mass-storage engine stream the
// image itself.
ImagePageInfo window_info(const Window& w, std::vector<u8>& buffer, u64 block_bytes, bool stream);

} // namespace nandjob
