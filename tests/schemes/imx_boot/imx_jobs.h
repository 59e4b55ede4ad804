// Whole jobs of the iMX DBBT schemes: a JobOf job (erase, program, verify) with the partitions
// and the BCH-4 DBBT pages' marker position in the image's first page.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "support/JobPages.h"
#include "tests/schemes/partition/slot_jobs.h"

namespace imxjobs {

// The marker position that 338, 346, 359 and 367 take from bytes 156/157 or 136/137 of the
// image's first page: 2018, where the BCH-4 layout puts it on page byte 2048.
inline constexpr u32 kMarker = 2018;

// Blocks first .. end - 1.
inline std::vector<u32> blocks(u32 first, u32 end)
{
    std::vector<u32> out;
    for (u32 b = first; b < end; ++b)
        out.push_back(b);
    return out;
}

// Scheme `id` with partitions `slots` (every slot's "QMP Partition N Attribute" 0), an image of
// `image_blocks` blocks with data in `data`, factory-bad blocks `bad`.
inline nandjob::JobInput layout_job(u32 id, const std::vector<slottest::Slot>& slots, u32 image_blocks,
                                    const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad)
{
    nandjob::JobInput in = testsupport::JobOf(id, image_blocks, data, bad);
    slottest::set_slots(in.settings, slots);
    slottest::set_attributes(in.settings, {}, 16);
    std::vector<u8>& image = *in.image;
    for (const std::size_t at : {136u, 156u}) {
        image[at] = static_cast<u8>(kMarker);
        image[at + 1] = static_cast<u8>(kMarker >> 8);
    }
    return in;
}

} // namespace imxjobs
