// Helpers of the fixed-layout table schemes' tests: the 1024-block geometries, a one-block
// image window at any block, and the table pages modelled byte by byte.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "ecc/Bch16Table.h"
#include "schemes/reserved_area/reserve_bench.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"

namespace fixedtest {

using reservetest::Page;
using testsupport::BadBlocks;
using testsupport::Geometry;

// 1024 blocks of `pages` pages of 2048 main and `spare` spare bytes on an 8-bit bus.
inline Geometry Fixed(u32 spare, u32 pages = 4, u32 max_bad = 20)
{
    Geometry g;
    g.dev_blocks = 1024;
    g.img_blocks = 1024;
    g.pages_per_blk = pages;
    g.blk_bad_max = max_bad;
    g.page_size = 2048;
    g.spare_words = spare;
    return g;
}

using testsupport::Hex;

// The parity of 1024 bytes of 0x00 .. (a record of an empty socket) and of 1024 bytes of 0xFF.
inline const std::vector<u8> kEmptyParity =
    Hex("ef 0a da df 86 e8 5f 82 ca b2 da ff 9c 79 11 8a b0 b1 70 68 2f cb 26 ae 32 20 b7 31");
inline const std::vector<u8> kFFParity =
    Hex("fb f8 5f eb 91 84 eb 5b 43 0c 3d 11 ac 95 86 80 36 84 95 c7 bf 1b 42 9a 57 61 c2 7e");

using testsupport::BlockWindow;

inline reservetest::Handed PageAt(BadBlockMgr& s, const Geometry& g, u32 block, u32 page)
{
    BlockWindow w(g, block);
    reservetest::Handed h{BadBlockMgr::DATA_MODE_GANG, {}};
    s.PageDataGet(block, page, h.mode, h.data.data(), w.info());
    return h;
}

// Socket index `socket`'s device block for a logical block.
inline u32 Translate(BadBlockMgr& s, u32 logical, int socket)
{
    std::array<u32, 4> p{};
    s.BlockNumTranslate(logical, p.data());
    return p[static_cast<std::size_t>(socket)];
}

inline void PutLe32(Page& p, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}

// The record of a table page: magic, reserved words, count, relocation pairs and boot marks,
// written out here word by word; bytes 316 .. page end 0xFF; the parity of bytes 0 .. 1023 at
// 1024 and of 1052 .. 2075 at 2084.
inline Page TablePageModel(u32 page_bytes, const std::vector<std::pair<u32, u32>>& pairs,
                           const std::vector<u32>& bad_boot)
{
    Page p(page_bytes, 0xFF);
    PutLe32(p, 0, 0x9696);
    PutLe32(p, 16, static_cast<u32>(pairs.size()));
    std::fill(p.begin() + 20, p.begin() + 316, u8{0});
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        PutLe32(p, 28 + 8 * k, 0xA4000000u + 0x20000u * pairs[k].first);
        PutLe32(p, 32 + 8 * k, 0xA4000000u + 0x20000u * pairs[k].second);
    }
    for (u32 b : bad_boot)
        PutLe32(p, 188 + 4 * b, 0x00BADBAD);
    std::fill(p.begin() + 1024, p.begin() + 1052, u8{0});
    std::fill(p.begin() + 2084, p.begin() + 2112, u8{0});
    ecc::Bch16TableParityOr(p.data(), p.data() + 1024);
    ecc::Bch16TableParityOr(p.data() + 1052, p.data() + 2084);
    return p;
}

} // namespace fixedtest
