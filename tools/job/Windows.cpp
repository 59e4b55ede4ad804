/*
 * Divides a job's blocks into windows and prepares the buffer and the page info for each. The
 * cutting functions only work out block ranges. For a window in use, fill_window sizes and fills
 * the buffer first, and window_info then describes that buffer, so the order matters.
 */
#include "tools/job/Windows.h"

#include <algorithm>
#include <cstring>

namespace nandjob {

// The last window takes the remainder: 10 blocks by 4 give 0-3, 4-7 and 8-9. Stepping by the same
// minimum ends exactly at total, so `first` cannot wrap.
std::vector<Window> cut_windows(u32 total, u32 per_window)
{
    per_window = std::max<u32>(per_window, 1);
    std::vector<Window> windows;
    for (u32 first = 0; first < total; first += std::min(per_window, total - first))
        windows.push_back(Window{first, std::min(per_window, total - first)});
    return windows;
}

// `past` must be ascending. A window runs from its first to its last listed block, including
// unlisted ones between: by 4, blocks 100, 102 and 105 give 100-102 and 105.
std::vector<Window> cut_windows(u32 total, std::span<const u32> past, u32 per_window)
{
    std::vector<Window> windows = cut_windows(total, per_window);
    // The call above raised only its own copy. With 0 here the inner loop would never advance and
    // the outer one would not end.
    per_window = std::max<u32>(per_window, 1);
    for (std::size_t i = 0; i < past.size();) {
        const u32 first = past[i];
        u32 last = first;
        for (; i < past.size() && past[i] - first < per_window; ++i)
            last = past[i];
        windows.push_back(Window{first, last - first + 1});
    }
    return windows;
}

// Joins only direct neighbours, so no unlisted block is covered: 3, 4, 5 and 9 by 2 give 3-4, 5
// and 9.
std::vector<Window> cut_runs(std::span<const u32> blocks, u32 per_window)
{
    per_window = std::max<u32>(per_window, 1);
    std::vector<Window> windows;
    for (const u32 b : blocks) {
        Window* last = windows.empty() ? nullptr : &windows.back();
        if (last && b == last->first_block + last->blocks && last->blocks < per_window)
            ++last->blocks;
        else
            windows.push_back(Window{b, 1});
    }
    return windows;
}

// Gives `block` a window of its own that is one page long and keeps the rest of its window around
// it: 4-7 with block 5 becomes 4, the page of 5, and 6-7.
std::vector<Window> with_page_window(const std::vector<Window>& windows, u32 block, u32 page_bytes)
{
    std::vector<Window> out;
    for (const Window& w : windows) {
        if (!covers(w, block)) {
            out.push_back(w);
            continue;
        }
        const u64 end = u64{w.first_block} + w.blocks;
        if (block > w.first_block)
            out.push_back(Window{w.first_block, block - w.first_block});
        out.push_back(Window{block, 1, page_bytes});
        if (u64{block} + 1 < end)
            out.push_back(Window{block + 1, static_cast<u32>(end - block - 1)});
    }
    return out;
}

// Rounds up, so a partly filled last block counts: 2001 bytes in blocks of 1000 need 3.
// block_bytes must not be 0.
u32 blocks_of_image(u64 image_bytes, u64 block_bytes) { return static_cast<u32>((image_bytes + block_bytes - 1) / block_bytes); }

void fill_window(std::vector<u8>& buffer, const Window& w, u64 block_bytes, std::span<const u8> image)
{
    const u64 offset = u64{w.first_block} * block_bytes;
    const u64 bytes = w.page_bytes != 0 ? w.page_bytes : u64{w.blocks} * block_bytes;
    // Whatever the image does not reach stays 0xFF, the erased state of NAND. This also overwrites
    // what the previous window left in the buffer.
    buffer.assign(static_cast<std::size_t>(bytes), u8{0xFF});
    if (offset < image.size()) {
        const u64 n = std::min<u64>(buffer.size(), image.size() - offset);
        std::memcpy(buffer.data(), image.data() + offset, static_cast<std::size_t>(n));
    }
}

// The result points into `buffer`, which must not be empty, as buf_last is its last byte, and must
// not be resized while the info is in use. The sector fields carry block numbers here.
ImagePageInfo window_info(const Window& w, std::vector<u8>& buffer, u64 block_bytes, bool stream)
{
    ImagePageInfo info;
    info.beg_data_p = buffer.data();
    info.buf_last = buffer.data() + buffer.size() - 1;
    info.set_img_offset(u64{w.first_block} * block_bytes);
    info.start_sector = w.first_block;
    info.num_sectors = w.blocks;
    info.img_source = stream ? ImagePageInfo::IMG_SOURCE_STRATOFLUX : 0;
    return info;
}

} // namespace nandjob
