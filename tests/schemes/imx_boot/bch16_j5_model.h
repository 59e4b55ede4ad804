// Scheme 374's DBBT pages for its tests, worked out from the page format and the code's
// definition without the scheme's or the codec's code: the t = 16 BCH code over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1), data least significant bit first, the remainder highest power
// first in the same bit order; chunk 0 is encoded behind six zero bytes.
#pragma once

#include "tests/ecc/bch_reference.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

namespace imxmodel {

inline Page bch16_parity(const Page& data)
{
    static const bchref::Bits g = bchref::generator(13, 0x201B, 16);
    const bchref::Bits r = bchref::remainder(bchref::stream_of(data, true), g);
    Page p(26, 0);
    for (unsigned s = 0; s < 208; ++s)
        if (r[207 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

// Parity after bytes 0 .. first - 1 (behind six zeros), after every further 512 bytes, six
// `tail` bytes after the last; the rest of the page as it was.
inline Page bch16_layout_page(Page p, std::size_t first, u8 tail)
{
    const Page source = p;
    std::size_t at = 0;
    for (std::size_t k = 0; k < p.size() / 512; ++k) {
        const std::size_t len = k == 0 ? first : 512;
        const std::size_t lead = k == 0 ? 6 : 0;
        Page data(lead + len, 0);
        for (std::size_t i = 0; i < len; ++i)
            data[lead + i] = source[at + i];
        const Page parity = bch16_parity(data);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<long>(at + len));
        at += len + 26;
    }
    std::fill_n(p.begin() + static_cast<long>(at), 6, tail);
    return p;
}

// Scheme 374's layout: 524 bytes in the first chunk, six 0xFF after the last parity.
inline Page bch16_j5_page(Page p) { return bch16_layout_page(std::move(p), 524, 0xFF); }

// Scheme 374's DBBT page and list page of a socket.
inline Page j5_bch16_dbbt_page(Page tmpl, u32 n, u32 main)
{
    put32(tmpl, 28, list_pages(n, main));
    return bch16_j5_page(tmpl);
}

inline Page j5_bch16_list_page(const std::vector<u32>& listed, std::size_t page_bytes)
{
    return listed.empty() ? Page(page_bytes, 0xFF) : bch16_j5_page(j5_list_fields(listed, page_bytes));
}

} // namespace imxmodel
