// Job settings, images and a small geometry of the MTK scheme tests.
#pragma once

#include <vector>

#include "platform/endian.h"
#include "sim/Settings.h"
#include "support/SchemeBench.h"

namespace mtktest {

struct Part {
    u32 start, size, code_flag, mark_flag, max_blocks = 0;
};
inline constexpr u32 kNotUsed = 0xFFFFFFFF;

// Partitions 1 .. 16 of the file transfer scheme (fdm false: four keys each) or of FDM 4.5
// (five keys, with "Version" and "Feature set"); those not given are unused file-system
// partitions.
inline void set_partitions(sim::Settings& s, const std::vector<Part>& parts, bool fdm, u32 version = 0,
                           u32 feature = 0)
{
    for (u32 i = 0; i < 16; ++i) {
        const Part p = i < parts.size() ? parts[i] : Part{kNotUsed, 0, 0, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
        s.set_number(n + "Start", p.start);
        s.set_number(n + "Size", p.size);
        s.set_number(n + "CodeFlag", p.code_flag);
        s.set_number(n + (fdm ? "MRFlag" : "MFlag"), p.mark_flag);
        if (fdm)
            s.set_number(n + "Max blocks", p.max_blocks);
    }
    if (fdm) {
        s.set_number("Version", version);
        s.set_number("Feature set", feature);
    }
}

// An image of `blocks` blocks of `pages` pages of main + spare bytes, with the placement values
// at the start of block `table`, little-endian. The first spare byte of every page, where a
// device keeps its bad-block mark, is 0xFF.
inline std::vector<u8> image_with_placement(u32 blocks, u32 table, const std::vector<u32>& values, u32 pages = 4,
                                            u32 main = 2048, u32 spare = 64)
{
    const u64 page_bytes = main + spare, block_bytes = pages * page_bytes;
    std::vector<u8> image(static_cast<std::size_t>(blocks * block_bytes));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 13 + (i >> 9));
    for (u64 page = 0; page < u64{blocks} * pages; ++page)
        image[static_cast<std::size_t>(page * page_bytes + main)] = 0xFF;
    for (std::size_t l = 0; l < values.size(); ++l)
        store_le32(&image[static_cast<std::size_t>(table * block_bytes + 4 * l)], values[l]);
    return image;
}

// The build's device with four pages a block, so that images stay small.
inline constexpr u32 kPage = 2048 + 64;
inline constexpr u64 kBlockBytes = 4 * kPage;
inline testsupport::Geometry small_blocks(u32 bad_max = 40)
{
    testsupport::Geometry g;
    g.pages_per_blk = 4;
    g.spare_words = 64;
    g.blk_bad_max = bad_max;
    return g;
}

// Each socket's device block of a logical block.
inline std::array<u32, 4> translate(BadBlockMgr& s, u32 logical)
{
    std::array<u32, 4> p{};
    s.BlockNumTranslate(logical, p.data());
    return p;
}

// The four pages PageDataGet hands out for a page of the whole image.
inline std::array<std::vector<u8>, 4> pages_of(BadBlockMgr& s, std::vector<u8>& image, u32 block, u32 page,
                                               BadBlockMgr::DATA_MODE_E& mode)
{
    ImagePageInfo info;
    info.beg_data_p = image.data();
    info.buf_last = image.data() + image.size() - 1;
    std::array<u8*, 4> data{};
    s.PageDataGet(block, page, mode, data.data(), info);
    std::array<std::vector<u8>, 4> pages;
    for (std::size_t k = 0; k < 4; ++k)
        pages[k].assign(data[k], data[k] + kPage);
    return pages;
}

inline std::vector<u32> rising(u32 n, u32 from = 0)
{
    std::vector<u32> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = from + i;
    return v;
}

} // namespace mtktest
