// Schemes 325 and 333's raw pages for their tests, worked out from the page format and the
// codes' definitions without the schemes' or the codecs' code: chunk 0 is the 10 metadata and
// 512 data bytes, every further chunk 512 bytes right after the parity before it.
//   325: BCH-8 (t = 8 over GF(2^13)), 13 parity bytes a chunk, nothing after the last.
//   333: BCH-16 (t = 16), 26 parity bytes a chunk, chunk 0 encoded behind six zero bytes, six
//        0x00 after the last parity.
#pragma once

#include <functional>

#include "tests/schemes/imx_boot/bch16_j5_model.h"

namespace imxmodel {

inline Page v3_bch8_page(Page p)
{
    const Page source = p;
    std::size_t at = 0;
    for (std::size_t k = 0; k < p.size() / 512; ++k) {
        const std::size_t len = k == 0 ? 522 : 512;
        const Page parity = bbttest::Bch8Parity(
            Page(source.begin() + static_cast<long>(at), source.begin() + static_cast<long>(at + len)), true);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<long>(at + len));
        at += len + 13;
    }
    return p;
}

inline Page v3_bch16_page(Page p) { return bch16_layout_page(std::move(p), 522, 0x00); }

// The DBBT page from the image's template: checksum field 0, version 00 00 00 01, the number
// of list pages; and the list page (all 0xFF for an empty list).
using Encode = std::function<Page(Page)>;

inline Page v3_dbbt_page(Page tmpl, u32 n, u32 main, const Encode& encode)
{
    put32(tmpl, 10, 0);
    const u8 version[] = {0, 0, 0, 1};
    std::copy(std::begin(version), std::end(version), tmpl.begin() + 18);
    put32(tmpl, 26, list_pages(n, main));
    return encode(tmpl);
}

inline Page v3_list_page(const std::vector<u32>& listed, std::size_t page_bytes, const Encode& encode)
{
    return listed.empty() ? Page(page_bytes, 0xFF) : encode(bch8_list_fields(listed, page_bytes, 10));
}

} // namespace imxmodel
