// A bit-serial model of the i.MX51 NFC BCH layout, written from its description: the data bytes
// in swapped pairs, most significant bit first, every bit inverted; the remainder by the code's
// narrow-sense generator, then zero bits, inverted and packed in the same pair and bit order. And
// the table page that an i.MX51 2K-page boot reads, built on it.
#pragma once

#include <algorithm>
#include <set>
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
    const bchref::Bits r = bchref::remainder(stream, bchref::generator(13, 0x201B, v.t));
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

// An i.MX51 table page of `page_bytes` bytes worked out from its description: the blocks two
// bits each (00 for the bad ones), the main ("Bbt0") or mirror ("1tbB") signature with 01 FF FF
// FF, the t = 4 code of bytes 0 .. 519, 0xFF to the end.
inline std::vector<u8> Imx51TablePage(const std::set<u32>& bad, bool main, std::size_t page_bytes)
{
    std::vector<u8> p(page_bytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] = static_cast<u8>(p[b / 4] & ~(3u << (2 * (b % 4))));
    const std::string_view sig = main ? "Bbt0" : "1tbB";
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    p[516] = 0x01;
    const auto code = NfcModel(patched_boot::kMx51Bch4, std::vector<u8>(p.begin(), p.begin() + 520));
    std::copy(code.begin(), code.end(), p.begin() + 520);
    return p;
}

} // namespace bchtest
