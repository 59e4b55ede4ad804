// What the FlashFX scheme tests share: a power-up as the algorithm runs it, the map pages as a
// scheme hands them out, and their entries read back.
#pragma once

#include <array>
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/flashfx_bmp.h"
#include "support/SchemeBench.h"

namespace flashfxtest {

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

// Numeric job settings by key.
using NumberSettings = std::map<std::string, u32>;

inline sim::Settings With(const NumberSettings& values)
{
    sim::Settings s;
    for (const auto& [key, value] : values)
        s.set_number(key, value);
    return s;
}

// Reports the scan's bad blocks to an initialized scheme and answers its BadBlocksReadNotify.
inline bool PowerUp(BadBlockMgr& scheme, const BadBlocks& bad)
{
    SchemeBench::report(scheme, bad);
    return scheme.BadBlocksReadNotify();
}

// Page `page` of logical block `block` as the scheme hands it to socket index s.
inline std::vector<u8> PageOf(BadBlockMgr& scheme, u32 block, u32 page, int s, std::size_t bytes)
{
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    ImagePageInfo info;
    scheme.PageDataGet(block, page, mode, data, info);
    const u8* p = data[mode == BadBlockMgr::DATA_MODE_PER_SOCKET ? s : 0];
    return p ? std::vector<u8>(p, p + bytes) : std::vector<u8>{};
}

// The first `count` entries of an 8-bit map page.
inline std::vector<u32> Entries(const std::vector<u8>& page, std::size_t count)
{
    std::vector<u32> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(load_le32(page.data() + 32 + 4 * i));
    return out;
}

inline std::array<u32, 4> Translate(BadBlockMgr& scheme, u32 logical)
{
    std::array<u32, 4> phys{};
    scheme.BlockNumTranslate(logical, phys.data());
    return phys;
}

// Whether the event log holds `text` as one of its posts.
inline bool Posted(SchemeBench& bench, const std::string& text)
{
    for (const std::string& e : bench.host().events())
        if (e == text)
            return true;
    return false;
}

// The FlashFX Pro 4.1 header code of a 512-byte sector, worked out bit by bit, every parity
// inverted: LP15 .. LP8, LP7 .. LP0, CP5 .. CP0 1 1, where LP(2k + 1) covers the bytes whose
// index has bit k set and LP(2k) those with it clear.
inline std::array<u8, 3> SectorCode(const u8* sector)
{
    unsigned lp[16] = {}, cp[6] = {};
    const unsigned column_bits[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned ones = static_cast<unsigned>(std::popcount(sector[i])) & 1;
        for (unsigned k = 0; k < 8; ++k)
            lp[2 * k + ((i >> k) & 1)] ^= ones;
        for (unsigned c = 0; c < 6; ++c)
            cp[c] ^= static_cast<unsigned>(std::popcount(static_cast<unsigned>(sector[i] & column_bits[c]))) & 1;
    }
    std::array<u8, 3> code{0, 0, 0x03};
    for (unsigned b = 0; b < 8; ++b) {
        code[0] = static_cast<u8>(code[0] | (!lp[8 + b] << b));
        code[1] = static_cast<u8>(code[1] | (!lp[b] << b));
    }
    for (unsigned c = 0; c < 6; ++c)
        code[2] = static_cast<u8>(code[2] | (!cp[c] << (c + 2)));
    return code;
}

} // namespace flashfxtest
