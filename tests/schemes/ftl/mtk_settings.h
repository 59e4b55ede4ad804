// Job settings and images of the MTK scheme tests.
#pragma once

#include <vector>

#include "platform/endian.h"
#include "sim/Settings.h"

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

// An image of `blocks` blocks of `block_bytes` with the placement values at the start of
// block `table`, little-endian.
inline std::vector<u8> image_with_placement(u32 blocks, u64 block_bytes, u32 table, const std::vector<u32>& values)
{
    std::vector<u8> image(static_cast<std::size_t>(blocks * block_bytes));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 13 + (i >> 9));
    for (std::size_t l = 0; l < values.size(); ++l)
        store_le32(&image[static_cast<std::size_t>(table * block_bytes + 4 * l)], values[l]);
    return image;
}

inline std::vector<u32> rising(u32 n, u32 from = 0)
{
    std::vector<u32> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = from + i;
    return v;
}

} // namespace mtktest
