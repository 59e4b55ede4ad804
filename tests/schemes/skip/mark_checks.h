// A model of how the power-up scan judges bad-block marks, for the tests of schemes that name
// their own: a mark descriptor read against the spare areas of the four sockets, and the
// page-check comparison of a page's words with the expected words and masks a scheme names.
// Spare areas and pages are given as the device holds them, byte for byte; a 16-bit bus word
// is two bytes, the first one high. On the 8-bit bus a word is the byte itself (only the
// low-byte codes apply there).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/endian.h"
#include "platform/types.h"

namespace skiptest {

using Bytes = std::vector<u8>;
// One area (spare area or page) per socket index.
using SocketAreas = std::array<Bytes, 4>;

inline u16 BusWord(const Bytes& area, std::size_t k, unsigned word_bytes)
{
    return word_bytes == 2 ? load_be16(area.data() + 2 * k) : area[k];
}

// The sockets whose words differ from `value` outside the bits set in `mask`.
inline u16 Mismatch(const SocketAreas& areas, std::size_t k, unsigned word_bytes, u16 value, u16 mask)
{
    u16 sockets = 0;
    for (std::size_t s = 0; s < 4; ++s)
        if (((BusWord(areas[s], k, word_bytes) ^ value) & ~mask & 0xFFFF) != 0)
            sockets |= static_cast<u16>(1u << s);
    return sockets;
}

// The sockets whose spare area the descriptor shows as marked bad, the words compared with
// 0xFFFF: the first compare code sets the result, later ones AND (odd codes) or OR (even codes)
// their mismatches into it; the end code, or an odd entry leaving a result of 0, ends the walk.
inline u16 MarkedSockets(const u16* descriptor, const SocketAreas& spare, unsigned word_bytes)
{
    const std::size_t words = spare[0].size() / word_bytes;
    u16 result = 0;
    bool started = false;
    for (std::size_t k = 0;; ++k) {
        const u16 code = descriptor[k];
        if (code == 15)
            return result;
        if (k >= words) {
            ADD_FAILURE() << "the descriptor reads past the spare area at entry " << k;
            return result;
        }
        if (code >= 1 && code <= 6) {
            const u16 mask = code <= 2 ? 0x0000 : code <= 4 ? 0xFF00 : 0x00FF;
            const u16 mismatch = Mismatch(spare, k, word_bytes, 0xFFFF, mask);
            result = !started ? mismatch : (code % 2 ? result & mismatch : result | mismatch);
            started = true;
        }
        if (started && code % 2 == 1 && result == 0)
            return 0;
    }
}

// What the page-check scan hands a scheme for one page: per word, the sockets whose word
// differs from the expected word outside the bits set in its mask.
inline std::vector<u16> PageCheckResult(const SocketAreas& pages, const std::vector<u16>& expected,
                                        const std::vector<u16>& mask, unsigned word_bytes)
{
    std::vector<u16> result(expected.size());
    for (std::size_t w = 0; w < expected.size(); ++w)
        result[w] = Mismatch(pages, w, word_bytes, expected[w], mask[w]);
    return result;
}

// Four copies of an erased area of `bytes` bytes.
inline SocketAreas ErasedAreas(std::size_t bytes)
{
    SocketAreas areas;
    areas.fill(Bytes(bytes, 0xFF));
    return areas;
}

} // namespace skiptest
