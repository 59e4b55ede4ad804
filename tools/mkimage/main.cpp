// mkimage: writes an image of BLOCKS blocks for this build's device, for sample jobs: every page
// recognisable by its block and page number (tools/job/SampleImage.h).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/job/SampleImage.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkimage OUTPUT BLOCKS\n");
        return 2;
    }
    const DeviceDefinition device = build_device();
    char* end = nullptr;
    const unsigned long blocks = std::strtoul(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || blocks == 0 || blocks > device.alg->image_blocks) {
        std::fprintf(stderr, "mkimage: BLOCKS must be 1 to %u\n", device.alg->image_blocks);
        return 2;
    }
    const std::vector<u8> image = nandjob::sample_image(device, static_cast<u32>(blocks));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.flush();
    if (!out) {
        std::fprintf(stderr, "mkimage: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
