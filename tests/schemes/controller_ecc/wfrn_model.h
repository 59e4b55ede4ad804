// The WFRN scheme's list and status pages worked out from their layout, without the scheme's
// code: the CRC-16 by bit-serial division with its parameters (generator 0x8005, preset 0x4F4E,
// most significant bit first), the sector parity by the BCH model.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/schemes/bbt/bch8_parity.h"

namespace wfrntest {

using Page = std::vector<u8>;

inline u16 model_crc(const u8* bytes, std::size_t n)
{
    u32 r = 0x4F4E;
    for (std::size_t i = 0; i < n; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const u32 in = (bytes[i] >> bit) & 1u;
            const u32 top = (r >> 15) & 1u;
            r = (r << 1) & 0xFFFF;
            if (top ^ in)
                r ^= 0x8005;
        }
    return static_cast<u16>(r);
}

// The CRC of bytes 0 .. at - 1 at `at`, low byte first, and the parity of the four sectors at
// spare bytes 4, 18, 32 and 46.
inline Page sealed(Page p, std::size_t at)
{
    const u16 crc = model_crc(p.data(), at);
    p[at] = static_cast<u8>(crc & 0xFF);
    p[at + 1] = static_cast<u8>(crc >> 8);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::vector<u8> parity =
            bbttest::Bch8Parity(std::vector<u8>(p.begin() + 512 * k, p.begin() + 512 * (k + 1)), false);
        std::copy(parity.begin(), parity.end(), p.begin() + 2048 + 4 + 14 * k);
    }
    return p;
}

inline Page list_page(const std::vector<u32>& bad, std::size_t page_bytes = 2176)
{
    Page p(page_bytes, 0xFF);
    const Page head{0xBA, 0xDD, 0xB1, 0x0C, static_cast<u8>(bad.size() >> 8), static_cast<u8>(bad.size())};
    std::copy(head.begin(), head.end(), p.begin());
    for (std::size_t j = 0; j < bad.size(); ++j) {
        p[6 + 2 * j] = static_cast<u8>(bad[j] >> 8);
        p[7 + 2 * j] = static_cast<u8>(bad[j]);
    }
    return sealed(p, 6 + 2 * bad.size());
}

inline Page status_page(std::size_t n, std::size_t page_bytes = 2176)
{
    Page p(page_bytes, 0xFF);
    const Page head{'S', 'T', 'A', 'T', static_cast<u8>(n >> 8), static_cast<u8>(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::copy(head.begin(), head.end(), p.begin());
    std::fill_n(p.begin() + 1266, 4, u8{0});
    return sealed(p, 2020);
}

} // namespace wfrntest
