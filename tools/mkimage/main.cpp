// mkimage: writes an image for this build's device, for sample jobs and tests: BLOCKS blocks of
// pages of main plus spare bytes. Every page is recognisable: its main area starts with the
// block and page number (32-bit big-endian each) followed by a pattern of both; its spare area
// keeps the bad-block mark bytes 0 and 1 at 0xFF and carries a pattern after them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkimage OUTPUT BLOCKS\n");
        return 2;
    }
    const DeviceDefinition device = build_device();
    const u32 main_bytes = device.alg->main_size * device.parms->data_width / 8;
    const u32 spare_bytes = device.alg->spare_size * device.parms->data_width / 8;
    const u32 pages = device.alg->pages;
    char* end = nullptr;
    const unsigned long blocks = std::strtoul(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || blocks == 0 || blocks > device.alg->image_blocks) {
        std::fprintf(stderr, "mkimage: BLOCKS must be 1 to %u\n", device.alg->image_blocks);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::vector<u8> page(main_bytes + spare_bytes);
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < pages; ++p) {
            store_be32(&page[0], b);
            store_be32(&page[4], p);
            for (u32 i = 8; i < main_bytes; ++i)
                page[i] = static_cast<u8>(i + b * 7 + p * 13);
            page[main_bytes] = 0xFF;
            page[main_bytes + 1] = 0xFF;
            for (u32 i = 2; i < spare_bytes; ++i)
                page[main_bytes + i] = static_cast<u8>(0xA0 ^ (i + b + p));
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        }
    out.flush();
    if (!out) {
        std::fprintf(stderr, "mkimage: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
