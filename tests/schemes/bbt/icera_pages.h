// Models of the ICERA header and bitmap pages for the tests, worked out field by field, with
// their codes from the codes' own models.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/endian.h"
#include "tests/ecc/icera_model.h"

namespace iceratest {

using Page = std::vector<u8>;

// The codes of 240 (BCH parity per chunk, the last chunk 520 bytes) or 152 (fragment codes over
// zeroed code bytes) written into a page in the target's view.
inline void Protect(Page& p, u32 main, bool bch)
{
    const u32 chunks = static_cast<u32>(p.size() / 528);
    for (u32 q = 0; q < chunks; ++q) {
        const u32 at = main + 16 * q + 8;
        if (bch) {
            const auto parity = iceramodel::RegisterParity(std::span<const u8>(&p[528 * q], q + 1 == chunks ? 520 : 528));
            std::copy(parity.begin(), parity.end(), p.begin() + at);
        } else {
            p[at] = p[at + 1] = 0;
            store_le16(&p[at], iceramodel::FragmentCode(std::span<const u8>(&p[528 * q], 528)));
        }
    }
}

// The header page of copy `copy` in the target's view: image bytes with the fields (240 also
// names the last block of copy 4), the checksum over bytes 4 .. 59 and the codes.
inline Page Header(Page image, u32 copy, u32 dev_blocks, const std::array<u32, 4>& firsts, u32 last, u32 main, bool bch)
{
    store_le32(&image[16], dev_blocks);
    image[20] = static_cast<u8>(copy);
    image[21] = image[22] = image[23] = 0;
    for (std::size_t c = 0; c < 4; ++c)
        store_le32(&image[24 + 4 * c], firsts[c]);
    if (bch)
        store_le32(&image[56], last);
    u32 sum = 0;
    for (std::size_t i = 4; i < 60; i += 4)
        sum += image[i] * 256u + image[i + 1] * 65536u + image[i + 2];
    store_le32(&image[0], ~(sum > 0xFFFF ? (sum & 0xFFFF) | (sum >> 16) : sum));
    Protect(image, main, bch);
    return image;
}

inline Page Bitmap(std::size_t bytes, u32 main, const std::vector<u32>& bad, bool bch)
{
    Page p(bytes, 0xFF);
    std::fill_n(p.begin(), main, u8{0});
    for (u32 b : bad)
        p[b / 8] = static_cast<u8>(p[b / 8] | 1u << (b % 8));
    Protect(p, main, bch);
    return p;
}

} // namespace iceratest
