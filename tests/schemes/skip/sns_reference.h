// For the tests of the SNS skip scheme: its partition settings, and its page layout computed
// with the independent BCH model of the codec tests (the parity of a unit, and the page the
// scheme should hand for a page whose spare chunks it recomputes).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ecc/bch_reference.h"
#include "platform/types.h"
#include "sim/Settings.h"

namespace snsref {

using Parts = std::vector<std::pair<u32, u32>>;

// Start and Size of the eight partitions; those not given are unused.
inline sim::Settings Partitions(const Parts& parts)
{
    sim::Settings s;
    for (std::size_t n = 0; n < 8; ++n) {
        const bool given = n < parts.size();
        s.set_number("SNS Partition " + std::to_string(n + 1) + " Start", given ? parts[n].first : 0xFFFFFFFFu);
        s.set_number("SNS Partition " + std::to_string(n + 1) + " Size", given ? parts[n].second : 0);
    }
    return s;
}

// Check values of the layout: the parity bytes P[0] to P[20] (hex, P[0] first) of a unit of
// 1024 bytes 0x00 and of a unit of 1024 bytes 0xFF.
inline constexpr const char* kParityOf00 = "149e3e5c774e20950bfcd42162d5c631a222d1f458";
inline constexpr const char* kParityOfFF = "e570d061ce398e4f90f2651c9278b142b3549cb34b";

inline std::vector<u8> FromHex(const std::string& hex)
{
    std::vector<u8> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The parity of a unit's 1024 data bytes and 9 chunk bytes of 0xFF by the independent model:
// message bytes least significant bit first, the remainder's x^167 in bit 0 of the first byte.
inline std::vector<u8> ReferenceParity(const u8* data)
{
    static const bchref::Bits g = bchref::generator(14, 0x4443, 12);
    std::vector<u8> message(data, data + 1024);
    message.resize(1033, 0xFF);
    const bchref::Bits r = bchref::remainder(bchref::stream_of(message, true), g);
    std::vector<u8> parity(21, 0);
    for (std::size_t i = 0; i < 168; ++i)
        if (r[167 - i])
            parity[i / 8] |= static_cast<u8>(1u << (i % 8));
    return parity;
}

// The page the scheme should hand for a recomputed page: the image page with each unit's
// spare chunk 0xFF and its parity in chunk bytes 9 to 29.
inline std::vector<u8> ExpectedPage(const u8* image_page, std::size_t page_bytes, std::size_t units)
{
    std::vector<u8> page(image_page, image_page + page_bytes);
    for (std::size_t u = 0; u < units; ++u) {
        u8* chunk = page.data() + 1056 * u + 1024;
        std::fill_n(chunk, 32, u8{0xFF});
        const std::vector<u8> parity = ReferenceParity(page.data() + 1056 * u);
        std::copy(parity.begin(), parity.end(), chunk + 9);
    }
    return page;
}

} // namespace snsref
