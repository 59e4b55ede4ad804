// Job settings and images of the whole-job tests of the JNV schemes (178, 185) on the build's
// geometry: the partition keys, counted from 0, and a patterned image.
#pragma once

#include <string>
#include <vector>

#include "schemes/ftl/mtk_job.h"
#include "sim/Settings.h"

namespace jnvtest {

struct JnvPart {
    u32 start, size, attr, max = 0;
};

// "Max Partitions" and the four keys of each partition.
inline void set_jnv_partitions(sim::Settings& s, const std::vector<JnvPart>& parts)
{
    s.set_number("Max Partitions", static_cast<u32>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i) + " ";
        s.set_number(n + "Start", parts[i].start);
        s.set_number(n + "Size", parts[i].size);
        s.set_number(n + "Attribute", parts[i].attr);
        s.set_number(n + "Max Blks", parts[i].max);
    }
}

// A patterned image of `blocks` blocks of the build's pages, the first spare byte of each
// page 0xFF (where a device keeps its bad-block mark).
inline std::vector<u8> patterned_image(u32 blocks)
{
    using mtkjob::kBlock, mtkjob::kPages, mtkjob::kPageBytes, mtkjob::kMain;
    std::vector<u8> image(static_cast<std::size_t>(blocks * kBlock));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 7 + (i >> 11));
    for (u64 page = 0; page < u64{blocks} * kPages; ++page)
        image[static_cast<std::size_t>(page * kPageBytes + kMain)] = 0xFF;
    return image;
}

} // namespace jnvtest
