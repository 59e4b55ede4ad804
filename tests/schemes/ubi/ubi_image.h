// Images with a UBI partition header in block 0, for the UBI scheme tests: a geometry's worth of
// 0xFF blocks, the header's count, table and flags written byte by byte as the image format
// has them (little-endian; the table pair-exchanged for a 16-bit bus), and pages filled with a
// pattern where a test wants data.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "ImagePageInfo.h"
#include "platform/types.h"
#include "support/SchemeBench.h"

namespace ubitest {

struct Part {
    u32 lstart, lsize, pstart, psize;
    u8 ubifs;
};

inline void PutLe32(std::vector<u8>& v, std::size_t at, u32 x)
{
    for (int k = 0; k < 4; ++k)
        v[at + static_cast<std::size_t>(k)] = static_cast<u8>(x >> (8 * k));
}

class UbiImage {
public:
    explicit UbiImage(const testsupport::Geometry& g)
        : page_((g.page_size + g.spare_words) * (g.dev_width_bits / 8u)), pages_(g.pages_per_blk),
          bytes_(std::size_t{g.img_blocks} * g.pages_per_blk * page_, 0xFF), wide_(g.dev_width_bits == 16)
    {
    }

    // The header: `count` at 4, the entries from 0x200, their flags from 0x2F0.
    void header(u32 count, const std::vector<Part>& parts)
    {
        PutLe32(bytes_, 4, count);
        std::vector<u8> table(240, 0);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            PutLe32(table, 16 * i, parts[i].lstart);
            PutLe32(table, 16 * i + 4, parts[i].lsize);
            PutLe32(table, 16 * i + 8, parts[i].pstart);
            PutLe32(table, 16 * i + 12, parts[i].psize);
            bytes_[0x2F0 + i] = parts[i].ubifs;
        }
        if (wide_)
            for (std::size_t i = 0; i < table.size(); i += 2)
                std::swap(table[i], table[i + 1]);
        std::copy(table.begin(), table.end(), bytes_.begin() + 0x200);
    }

    u8* page(u32 block, u32 p) { return bytes_.data() + (std::size_t{block} * pages_ + p) * page_; }
    std::span<u8> page_span(u32 block, u32 p) { return {page(block, p), page_}; }
    // A page of data: byte i holds i * 3 + block * 5 + p (mod 256).
    void fill(u32 block, u32 p)
    {
        u8* d = page(block, p);
        for (u32 i = 0; i < page_; ++i)
            d[i] = static_cast<u8>(i * 3 + block * 5 + p);
    }

    u32 page_bytes() const { return page_; }
    std::vector<u8>& bytes() { return bytes_; }

    // The whole image as the window of an operation.
    ImagePageInfo window()
    {
        ImagePageInfo info;
        info.beg_data_p = bytes_.data();
        info.buf_last = bytes_.data() + bytes_.size() - 1;
        info.set_img_offset(0);
        info.num_sectors = static_cast<u32>(bytes_.size() / (std::size_t{pages_} * page_));
        return info;
    }

private:
    u32 page_;
    u32 pages_;
    std::vector<u8> bytes_;
    bool wide_;
};

} // namespace ubitest
