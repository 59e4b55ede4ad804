// A bench for the i.MX31/i.MX51 boot-header skips: an image whose block (device blocks - 4)
// starts with a QNR header, the scheme on it through Initialize and a power-up, and the model of
// a socket's logical -> device blocks (k-th good block from the bottom, the reserve unmapped, the
// top four from the top).
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/SchemeBench.h"
#include "tests/schemes/patched_boot/qnr_model.h"

namespace mxtest {

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;
using Bytes = std::vector<u8>;

inline u32 PageBytes(const Geometry& g) { return (g.page_size + g.spare_words) * (g.dev_width_bits / 8u); }

// Header fields of an image: the entries' types and blocks at their logical offsets.
struct Entry {
    u32 type, block;
};

// A whole image up to the end of block (device blocks - 4)'s header pages: every byte different
// from its neighbours, the QNR signature at byte 0 of that block and the entries written with a
// chunk gap of `gap` bytes.
inline Bytes HeaderImage(const Geometry& g, u32 header_bytes, u32 gap, const std::vector<Entry>& entries,
                         u32 field52 = 77)
{
    const std::size_t at = std::size_t{PageBytes(g)} * g.pages_per_blk * (g.dev_blocks - 4);
    Bytes image(at + header_bytes);
    for (std::size_t i = at; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 11 + (i >> 9) + 3);
    const auto put = [&](u32 logical, u32 v) { qnrtest::PutLe32(image, at + (logical <= 512 ? logical : logical + gap), v); };
    put(0, 0x400DB1B1);
    put(52, field52);
    for (u32 j = 0; j < 16; ++j) {
        const Entry e = j < entries.size() ? entries[j] : Entry{0xFF, 0x12345678};
        put(96 + 48 * j + 4, e.type);
        put(96 + 48 * j + 8, e.block);
    }
    return image;
}
inline Bytes HeaderOf(const Bytes& image, u32 header_bytes)
{
    return Bytes(image.end() - static_cast<std::ptrdiff_t>(header_bytes), image.end());
}

// Device block of logical block `logical` in a socket with these bad blocks.
inline u32 ModelBlock(u32 logical, const std::set<u32>& bad, const Geometry& g)
{
    if (logical >= g.dev_blocks - 4)
        return qnrtest::GoodFromTop(g.dev_blocks - 1 - logical, bad, g.dev_blocks - 1);
    if (logical >= g.dev_blocks - g.blk_bad_max)
        return 0xFFFFFFFF;
    return qnrtest::GoodFromBottom(logical, bad);
}

// The block fields of a socket's copy of the header pages (chunk gap `gap`): field 52 names the
// block of logical (device blocks - maximum bad - 4), field 68 the socket's bad-block count, and
// every entry in use that names a device block names that socket's block instead.
inline void PatchModelFields(Bytes& p, const std::set<u32>& bad, const Geometry& g, u32 gap)
{
    const auto at = [gap](u32 logical) { return std::size_t{logical <= 512 ? logical : logical + gap}; };
    qnrtest::PutLe32(p, at(52), ModelBlock(g.dev_blocks - g.blk_bad_max - 4, bad, g));
    qnrtest::PutLe32(p, at(68), static_cast<u32>(bad.size()));
    for (u32 j = 0; j < 16; ++j) {
        const u32 type = qnrtest::Le32(p, at(96 + 48 * j + 4));
        const u32 block = qnrtest::Le32(p, at(96 + 48 * j + 8));
        if (type != 0xFF && block < g.dev_blocks)
            qnrtest::PutLe32(p, at(96 + 48 * j + 8), ModelBlock(block, bad, g));
    }
}

// Scheme `id` built, initialized on `image` and destroyed: it returns all the host memory it took
// and writes its destructor lines, `dtor_lines`.
inline void ExpectReturnsMemory(u32 id, const Geometry& g, Bytes image, const std::string& dtor_lines)
{
    SchemeBench bench;
    bench.host().set_image(std::move(image));
    const std::size_t before = bench.host().live_allocations();
    {
        auto s = bench.construct(id, g);
        s->Initialize();
        bench.dbg().clear();
    }
    EXPECT_EQ(bench.host().live_allocations(), before);
    EXPECT_EQ(bench.dbg().text(), dtor_lines);
}

// A window of one image block (every byte different from its neighbours).
struct Window {
    Window(const Geometry& g, u32 block) : bytes(std::size_t{PageBytes(g)} * g.pages_per_blk), page_bytes(PageBytes(g))
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<u8>(i * 5 + (i >> 7) + block);
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        info.set_img_offset(u64{block} * bytes.size());
        info.start_sector = block;
        info.num_sectors = 1;
    }
    const u8* page(u32 p) const { return bytes.data() + std::size_t{p} * page_bytes; }
    Bytes page_bytes_of(u32 p) const { return Bytes(page(p), page(p) + page_bytes); }
    Bytes bytes;
    u32 page_bytes;
    ImagePageInfo info;
};

struct Handed {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    std::array<u8*, 4> data{};
    Bytes of(int s, u32 bytes) const
    {
        const u8* p = data[static_cast<std::size_t>(s)];
        return Bytes(p, p + bytes);
    }
};
inline Handed PageOf(BadBlockMgr& s, Window& w, u32 block, u32 page)
{
    Handed h;
    s.PageDataGet(block, page, h.mode, h.data.data(), w.info);
    return h;
}

inline std::set<u32> SetOf(const std::vector<u32>& v) { return {v.begin(), v.end()}; }

// Scheme `id` of geometry g on `image`, initialized.
struct Rig {
    Rig(u32 id, const Geometry& geometry, Bytes image) : g(geometry)
    {
        bench.host().set_image(std::move(image));
        s = bench.construct(id, g);
        s->Initialize();
    }
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        SchemeBench::report(*s, bad);
        return s->BadBlocksReadNotify();
    }
    u32 at(u32 logical, int socket)
    {
        std::array<u32, 4> p{};
        s->BlockNumTranslate(logical, p.data());
        return p[static_cast<std::size_t>(socket)];
    }
    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

} // namespace mxtest
