// What the FlashFX scheme tests share: a power-up as the algorithm runs it, the map pages as a
// scheme hands them out, and their entries read back.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/flashfx_bmp.h"
#include "support/SchemeBench.h"

namespace flashfxtest {

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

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

} // namespace flashfxtest
