// A UBI scheme on a recording host: an image with a partition header, the scheme constructed
// through the registry and initialised, a power-up's bad blocks, and the pages it hands out.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "schemes/ubi/ubi_core.h"
#include "support/SchemeBench.h"
#include "ubi_image.h"

namespace ubitest {

constexpr u32 N = ubi::kNoBlock;

// A small device of 2048 + 64-byte pages (1024 + 32 words on a 16-bit bus).
inline testsupport::Geometry SmallGeometry(u8 width = 8)
{
    testsupport::Geometry g;
    g.dev_blocks = 64;
    g.img_blocks = 24;
    g.pages_per_blk = 4;
    g.blk_bad_max = 10;
    g.page_size = width == 8 ? 2048 : 1024;
    g.spare_words = width == 8 ? 64 : 32;
    g.dev_width_bits = width;
    return g;
}

struct Page {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
};

struct Rig {
    Rig(u32 id, const testsupport::Geometry& geometry, const std::vector<Part>& parts, u32 count)
        : id(id), g(geometry), image(g)
    {
        image.header(count, parts);
    }
    ubi::UbiPartitionScheme& start()
    {
        bench.host().set_image(image.bytes());
        scheme = bench.construct(id, g);
        EXPECT_NE(scheme, nullptr);
        ubi = dynamic_cast<ubi::UbiPartitionScheme*>(scheme.get());
        ubi->Initialize();
        return *ubi;
    }
    void power_up(const testsupport::BadBlocks& bad = {})
    {
        testsupport::SchemeBench::report(*ubi, bad);
        EXPECT_FALSE(ubi->BadBlocksReadNotify());
    }
    std::vector<u32> maps(int s, u32 first, u32 end) const
    {
        const auto m = ubi->map(s);
        return {m.begin() + first, m.begin() + end};
    }
    Page get(u32 block, u32 page)
    {
        ImagePageInfo info = image.window();
        Page p{BadBlockMgr::DATA_MODE_PER_SOCKET, {}};
        ubi->PageDataGet(block, page, p.mode, p.data, info);
        return p;
    }

    u32 id;
    testsupport::SchemeBench bench;
    testsupport::Geometry g;
    UbiImage image;
    testsupport::SchemePtr<> scheme;
    ubi::UbiPartitionScheme* ubi = nullptr;
};

} // namespace ubitest
