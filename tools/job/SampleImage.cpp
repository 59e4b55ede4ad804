/*
 * Builds page contents from the block and page number alone, so a range generated on its own
 * matches the same blocks of a longer image.
 */
#include "tools/job/SampleImage.h"

#include "platform/endian.h"
#include "tools/job/JobInput.h"

namespace nandjob {

std::vector<u8> sample_image(const DeviceDefinition& device, u32 blocks)
{
    return sample_blocks(device, 0, blocks);
}

std::vector<u8> sample_blocks(const DeviceDefinition& device, u32 first, u32 count)
{
    const sim::NandGeometry g = device_geometry(device);
    const u32 main_bytes = g.main_bytes();
    const u32 page_bytes = g.page_bytes();
    std::vector<u8> image(static_cast<std::size_t>(count) * g.pages * page_bytes);
    u8* page = image.data();
    for (u32 b = first; b < first + count; ++b)
        for (u32 p = 0; p < g.pages; ++p, page += page_bytes) {
            store_be32(&page[0], b);
            store_be32(&page[4], p);
            // Starts past the two stored numbers and wraps at 256: in block 1, page 2, byte 8
            // holds 8 + 7 + 26 = 41.
            for (u32 i = 8; i < main_bytes; ++i)
                page[i] = static_cast<u8>(i + b * 7 + p * 13);
            page[main_bytes] = 0xFF;
            page[main_bytes + 1] = 0xFF;
            for (u32 i = 2; i < page_bytes - main_bytes; ++i)
                page[main_bytes + i] = static_cast<u8>(0xA0 ^ (i + b + p));
        }
    return image;
}

} // namespace nandjob
