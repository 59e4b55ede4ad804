// Helpers of the reserved-area scheme tests: the large-page test geometries, an image of
// logical block 0 with its window, and the pages the schemes hand out for it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sim/HostError.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

namespace reservetest {

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;
using Page = std::vector<u8>;

// 2048 + 64 bytes on an 8-bit bus, or 1024 + 32 words on a 16-bit bus.
inline Geometry LargePage(u8 width = 8, u32 blocks = 2048, u32 pages = 64)
{
    Geometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.pages_per_blk = pages;
    g.page_size = width == 16 ? 1024 : 2048;
    g.spare_words = width == 16 ? 32 : 64;
    g.dev_width_bits = width;
    return g;
}

inline u32 PageBytes(const Geometry& g) { return (g.page_size + g.spare_words) * (g.dev_width_bits / 8u); }
inline u32 MainBytes(const Geometry& g) { return g.page_size * (g.dev_width_bits / 8u); }

// Logical block 0 (or `block`) of an image (every byte different from its neighbours) and its
// window.
class Block0 {
public:
    explicit Block0(const Geometry& g, u32 block = 0) : g_(g), bytes_(std::size_t{g.pages_per_blk} * PageBytes(g))
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = static_cast<u8>(i * 13 + (i >> 8) + 1 + block);
        info_.beg_data_p = bytes_.data();
        info_.buf_last = bytes_.data() + bytes_.size() - 1;
        info_.set_img_offset(u64{block} * bytes_.size());
        info_.start_sector = block;
        info_.num_sectors = 1;
    }
    ImagePageInfo& info() { return info_; }
    Page page(u32 p) const
    {
        const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(std::size_t{p} * PageBytes(g_));
        return Page(at, at + PageBytes(g_));
    }
    const u8* page_p(u32 p) const { return bytes_.data() + std::size_t{p} * PageBytes(g_); }

private:
    Geometry g_;
    std::vector<u8> bytes_;
    ImagePageInfo info_;
};

// What PageDataGet hands out for one page.
struct Handed {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<u8*, 4> data;
};
inline Handed PageOf(BadBlockMgr& s, Block0& image, u32 block, u32 page)
{
    Handed h{BadBlockMgr::DATA_MODE_GANG, {}};
    s.PageDataGet(block, page, h.mode, h.data.data(), image.info());
    return h;
}
// The bad blocks reported by a power-up and the scheme's evaluation of them.
inline bool Evaluate(BadBlockMgr& s, const BadBlocks& bad)
{
    SchemeBench::report(s, bad);
    return s.BadBlocksReadNotify();
}
// Where logical block `logical` lies in one socket.
inline u32 PhysicalOf(BadBlockMgr& s, u32 logical, int socket)
{
    std::array<u32, 4> p{};
    s.BlockNumTranslate(logical, p.data());
    return p[static_cast<std::size_t>(socket)];
}
inline Page Bytes(const u8* p, const Geometry& g) { return Page(p, p + PageBytes(g)); }

// The bytes a table page holds before its spare-area code: the table, then the image page.
inline Page TablePage(const Page& table_head, const Page& image_page, u32 reserve)
{
    Page p = image_page;
    std::fill(p.begin(), p.begin() + 4 + 4 * reserve, u8{0xFF});
    std::copy(table_head.begin(), table_head.end(), p.begin());
    return p;
}

inline void ExpectError(const sim::HostError& e, u32 code, const std::string& file, const std::string& message,
                        const std::string& what)
{
    EXPECT_EQ(e.code(), code) << what;
    EXPECT_EQ(e.file(), file) << what;
    EXPECT_EQ(e.message(), message) << what;
}

} // namespace reservetest
