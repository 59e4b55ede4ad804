// Images for sample jobs and benchmarks: blocks of pages of main plus spare bytes in which
// every page is recognisable. A page's main area starts with its block and page number (32-bit
// big-endian each) followed by a pattern of both; its spare area keeps the bad-block mark bytes
// 0 and 1 at 0xFF and carries a pattern after them.
#pragma once

#include <vector>

#include "core/DeviceDefinition.h"

namespace nandjob {

std::vector<u8> sample_image(const DeviceDefinition& device, u32 blocks);

// Blocks first .. first + count - 1 of such an image, as sample_image writes them.
std::vector<u8> sample_blocks(const DeviceDefinition& device, u32 first, u32 count);

} // namespace nandjob
