// An independent model of the MBBS table page for tests: the flash table's two bits per block,
// the magic and version, the BCH-4 parity from the bit-serial reference, and the device's
// interleaved layout.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/ecc/bch_reference.h"

namespace mbbsmodel {

inline constexpr std::size_t kPage = 2048 + 128;

// The 8 parity bytes of a 512-byte sector: 52 remainder bits most significant first, zeros.
inline std::vector<u8> sector_parity(const u8* sector)
{
    return bchref::msb_first_parity({sector, 512}, 13, 0x2E91, 4, 8);
}

// A logical table page: 0xFF with the two bits of each bad block cleared, the version.
inline std::vector<u8> logical(const std::set<u32>& bad, u8 version)
{
    std::vector<u8> page(kPage, 0xFF);
    for (u32 b : bad)
        page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
    page[2108] = version;
    return page;
}

// The page as the device holds it: magic ("Bbt0" main, "1tbB" mirror) and parity added to the
// logical page, the sectors interleaved with their parity.
inline std::vector<u8> physical(std::vector<u8> page, bool main)
{
    const std::string magic = main ? "Bbt0" : "1tbB";
    std::copy(magic.begin(), magic.end(), page.begin() + 2104);
    std::vector<u8> out = page;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::vector<u8> p = sector_parity(page.data() + 512 * k);
        std::copy(page.begin() + 512 * k, page.begin() + 512 * (k + 1), out.begin() + 520 * k);
        std::copy(p.begin(), p.end(), out.begin() + 520 * k + 512);
    }
    return out;
}

} // namespace mbbsmodel
