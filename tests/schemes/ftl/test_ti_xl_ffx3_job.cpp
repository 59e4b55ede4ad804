// A whole job of TI X-Loader and FlashFX 3.0 (id 141) through the job runner on four simulated
// devices of this build's geometry: data in the first blocks of both boot images, of the FlashFX
// area and of the paddings; erase, program and verify. Every programmed page of every device is
// compared with a model worked out here.
#include <gtest/gtest.h>

#include "schemes/ftl/flashfx3_job.h"

using namespace flashfxtest;

namespace {
constexpr u32 kMapLogical = 2048 - 40; // the device's 40 reserve blocks
constexpr u32 kBad = 0x7FFFFFFE, kMap = 0x7FFFFFFF;

const std::vector<u32> kData = {0, 1, 2, 3, 4, 5, 6, 7, 53, 54, 55, 56, 165, 166, 170, 200};
// Image blocks in the paddings: out of the program list, never written.
const std::vector<u32> kPadding = {52, 110, 164};

const std::array<JobSocket, 4> kSockets = {{
    // Image 1 skips block 5; the top block is bad, so the map blocks are 2045 and 2046.
    {{5, 2047}, {{5, 6}, {6, 7}, {7, 8}}, 2045, {kBad, kMap, kMap}},
    // 170 - 165 = 5 has two 1-bits: bit 31 set; replaced by the block below the map blocks.
    {{60, 170}, {{170, 2045}}, 2046, {kMap, kMap, 0x80000005}},
    {{}, {}, 2046, {kMap, kMap}},
    // Boot-image bad blocks are skipped within the images and get no entry; 2046 bad with 2047
    // good passes both; 200 - 165 = 35 has three 1-bits.
    {{1, 54, 200, 2046},
     {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {54, 55}, {55, 56}, {56, 57}, {200, 2043}},
     2044,
     {kBad, kBad, kMap, kMap, 0x00000023}},
}};

// The header: A = 1839 with bit 31, B = 0 stored 0x8000, C = 44; no code in the spare area.
const JobMapPages kMaps{{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x2F, 0x07, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00,
                         0x2F, 0x07, 0x00, 0x80, 0x00, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x2C, 0x00, 0x2C, 0x00, 0xFF, 0xFF}};
} // namespace

TEST(TiXlFfx3Job, BootImagesAndFlashfxArea)
{
    std::vector<u32> data = kData;
    data.insert(data.end(), kPadding.begin(), kPadding.end());
    RunAndCompare(141, kMapLogical + 2, data, kData, kSockets, kMaps);
}
