// A bit-serial model of the i.MX51 NFC BCH layout, written from its description: the data bytes
// in swapped pairs, most significant bit first, every bit inverted; the remainder by the
// documented generator, then zero bits, inverted and packed in the same pair and bit order.
#pragma once

#include <string_view>
#include <vector>

#include "schemes/patched_boot/patched_bch.h"
#include "tests/ecc/bch_reference.h"

namespace bchtest {

// A generator text: character k the coefficient of x^k.
inline bchref::Bits FromText(std::string_view text)
{
    bchref::Bits g;
    for (char c : text)
        g.push_back(static_cast<u8>(c - '0'));
    return g;
}

// The code of data by variant v.
inline std::vector<u8> NfcModel(const patched_boot::NfcBchVariant& v, const std::vector<u8>& data)
{
    bchref::Bits stream;
    for (std::size_t i = 0; i < data.size(); ++i)
        for (int b = 7; b >= 0; --b)
            stream.push_back(static_cast<u8>(((data[i ^ 1] >> b) & 1) ^ 1));
    const bchref::Bits r = bchref::remainder(stream, FromText(v.generator));
    bchref::Bits out(8 * v.code_bytes, 0);
    for (std::size_t i = 0; i < r.size(); ++i)
        out[r.size() - 1 - i] = r[i];
    std::vector<u8> code(v.code_bytes, 0);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const std::size_t byte = (n / 8) ^ 1;
        code[byte] = static_cast<u8>(code[byte] | (out[n] ^ 1) << (7 - n % 8));
    }
    return code;
}

} // namespace bchtest
