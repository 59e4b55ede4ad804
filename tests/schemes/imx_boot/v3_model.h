// Schemes 325 and 333's raw pages for their tests, worked out from the page format and the
// codes' definitions without the schemes' or the codecs' code: chunk 0 is the 10 metadata and
// 512 data bytes, every further chunk 512 bytes right after the parity before it.
//   325: BCH-8 (t = 8 over GF(2^13)), 13 parity bytes a chunk, nothing after the last
//        (meta10_page, dbbt_model.h).
//   333: BCH-16 (t = 16), 26 parity bytes a chunk, chunk 0 encoded behind six zero bytes, six
//        0x00 after the last parity.
#pragma once

#include "tests/schemes/imx_boot/bch16_j5_model.h"

namespace imxmodel {

inline Page v3_bch16_page(Page p) { return bch16_layout_page(std::move(p), 522, 0x00); }

// The version-3 list page behind 10 metadata bytes, encoded by `encode`.
inline Page v3_list_page(const std::vector<u32>& listed, std::size_t page_bytes, const Encode& encode)
{
    return bch8_list_page(listed, page_bytes, 10, encode);
}

} // namespace imxmodel
