// A GBBM scheme on the scheme bench with an image window over its whole image, and what the
// tests expect of the pages it builds, worked out from the layouts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "schemes/ftl/gbbm2_core.h"
#include "schemes/ftl/gbbm_reference.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

namespace gbbmtest {

using Bytes = std::vector<u8>;
using testsupport::BadBlocks;
using testsupport::Geometry;

// 32 blocks of 32 pages: UBA from block 2, unlocked area from 10, RBA 20 to 31.
inline constexpr Areas kSmallAreas{2, 10, 20, 12};
inline Geometry small_geometry(u32 page_words, u32 spare_words, u8 width)
{
    return Geometry{32, 32, 32, 40, page_words, spare_words, width};
}

struct Got {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    std::array<u8*, 4> data{};
};

class GbbmRig {
public:
    // Without `with_image` the rig has no image and no window (for settings and checks).
    GbbmRig(u32 id, const Geometry& g, sim::Settings settings, bool with_image = true)
        : bench_(std::move(settings)), geometry_(g), scheme_(bench_.construct(id, g)),
          core_(dynamic_cast<GbbmCore*>(scheme_.get()))
    {
        page_bytes_ = (g.page_size + g.spare_words) * (g.dev_width_bits / 8u);
        if (!with_image)
            return;
        image_.resize(std::size_t{g.img_blocks} * g.pages_per_blk * page_bytes_);
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = static_cast<u8>(i * 7 + (i >> 9));
        bench_.host().set_image(image_);
        window_over(0, g.img_blocks);
    }

    testsupport::SchemeBench& bench() { return bench_; }
    sim::SimHost& host() { return bench_.host(); }
    BadBlockMgr& scheme() { return *scheme_; }
    GbbmCore& core() { return *core_; }
    u32 page_bytes() const { return page_bytes_; }
    u32 main_bytes() const { return geometry_.page_size * (geometry_.dev_width_bits / 8u); }
    ImagePageInfo& window() { return window_; }

    // The window over image blocks [first, first + count).
    void window_over(u32 first, u32 count)
    {
        const u64 block = u64{geometry_.pages_per_blk} * page_bytes_;
        window_ = ImagePageInfo{};
        window_.beg_data_p = image_.data() + first * block;
        window_.buf_last = window_.beg_data_p + count * block - 1;
        window_.set_img_offset(first * block);
        window_.start_sector = first;
        window_.num_sectors = count;
    }

    void initialize() { scheme_->Initialize(); }
    // Initialize, then a power-up whose scan found `bad`; the evaluation must pass.
    void power_up(const BadBlocks& bad = {})
    {
        if (!scheme_->m_is_initialized)
            initialize();
        testsupport::SchemeBench::report(*scheme_, bad);
        ASSERT_FALSE(scheme_->BadBlocksReadNotify());
    }

    Got get(u32 block, u32 page)
    {
        Got g;
        scheme_->PageDataGet(block, page, g.mode, g.data.data(), window_);
        return g;
    }
    Bytes bytes(const u8* p) const { return Bytes(p, p + page_bytes_); }
    // Socket s's page of a per-socket answer.
    Bytes page(u32 block, u32 page, int s)
    {
        const Got g = get(block, page);
        EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << "block " << block << " page " << page;
        return bytes(g.data[static_cast<std::size_t>(s)]);
    }
    Bytes image_page(u32 block, u32 page) const
    {
        const auto at = image_.begin() + static_cast<std::ptrdiff_t>((u64{block} * geometry_.pages_per_blk + page) *
                                                                      page_bytes_);
        return Bytes(at, at + page_bytes_);
    }

private:
    testsupport::SchemeBench bench_;
    Geometry geometry_;
    testsupport::SchemePtr<> scheme_;
    GbbmCore* core_;
    u32 page_bytes_ = 0;
    Bytes image_;
    ImagePageInfo window_;
};

// A control page as built: the signature, 1, the block number, 8 zeros, 0xFF to the main end.
inline Bytes control_main(const std::string& signature, u32 block, u32 main_bytes)
{
    Bytes m(main_bytes, 0xFF);
    std::copy(signature.begin(), signature.end(), m.begin());
    m[8] = 1;
    m[9] = 0;
    m[10] = static_cast<u8>(block);
    m[11] = static_cast<u8>(block >> 8);
    std::fill(m.begin() + 12, m.begin() + 20, u8{0});
    return m;
}

// A map page's main area: the header and {bad, replacement - RBA start} entries.
inline Bytes map_main(const std::vector<std::pair<u32, u32>>& entries, u32 main_bytes)
{
    Bytes m(main_bytes, 0xFF);
    const u8 header[] = {0xFE, 0xFC, 0x01, 0x00};
    std::copy(std::begin(header), std::end(header), m.begin());
    std::size_t at = 4;
    for (const auto& [bad, place] : entries) {
        m[at] = static_cast<u8>(bad);
        m[at + 1] = static_cast<u8>(bad >> 8);
        m[at + 2] = static_cast<u8>(place);
        m[at + 3] = static_cast<u8>(place >> 8);
        at += 4;
    }
    return m;
}

// The 16 spare bytes of a 512-byte page: page number (when given), FE FF FF, the uninverted
// code of the main area, 00 00, 0xFF.
inline Bytes spare512(const Bytes& main, std::optional<u32> number)
{
    const auto code = hamming512(std::span<const u8>(main.data(), 512), false);
    Bytes s;
    if (number)
        s = {static_cast<u8>(*number), static_cast<u8>(*number >> 8), static_cast<u8>(*number >> 16)};
    const Bytes fields{0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0x00, 0x00};
    s.insert(s.end(), fields.begin(), fields.end());
    s.resize(16, 0xFF);
    return s;
}

inline Bytes swapped_pairs(Bytes b)
{
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

inline Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace gbbmtest
