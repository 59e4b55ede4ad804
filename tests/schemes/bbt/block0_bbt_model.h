// An independent model of the block-0 table pages of "Skip With Block0 BBT" for its tests: the
// parity from the BCH definition, each byte least significant bit first, and the raw table
// pages laid out byte by byte from an image page.
#pragma once

#include <algorithm>
#include <set>
#include <vector>

#include "platform/types.h"
#include "tests/schemes/bbt/bch8_parity.h"

namespace block0bbt {

// The 13 parity bytes of `bytes`, least significant bit first.
inline std::vector<u8> Parity(const std::vector<u8>& bytes) { return bbttest::Bch8Parity(bytes, true); }

// Raw table page `page` of a socket with bad blocks `bad` (count `count`) on a device of
// `blocks` blocks with `main`-byte main areas, laid over `image` (a whole image page).
inline std::vector<u8> TablePage(std::vector<u8> image, u32 page, const std::set<u32>& bad, u32 count, u32 blocks,
                                 u32 main)
{
    std::vector<u8> logical(main);
    for (u32 s = 0; s < main / 512; ++s)
        std::copy_n(image.begin() + 12 + 525 * s, 512, logical.begin() + 512 * s);
    // Logical byte 28 + b holds block b; bytes 24 .. 27 the count, little-endian.
    for (u32 i = 0; i < main; ++i) {
        const u64 at = u64{page} * main + i;
        if (at >= 24 && at < 28)
            logical[i] = static_cast<u8>(count >> (8 * (at - 24)));
        else if (at >= 28 && at < 28u + blocks)
            logical[i] = bad.count(static_cast<u32>(at - 28)) ? 0xA5 : 0xFF;
    }
    for (u32 s = 0; s < main / 512; ++s) {
        std::copy_n(logical.begin() + 512 * s, 512, image.begin() + 12 + 525 * s);
        const auto from = image.begin() + (s == 0 ? 0 : 12 + 525 * s);
        const std::vector<u8> covered(from, image.begin() + 524 + 525 * s);
        const std::vector<u8> p = Parity(covered);
        std::copy(p.begin(), p.end(), image.begin() + 524 + 525 * s);
    }
    return image;
}

} // namespace block0bbt
