// One image block in a window whose image offset puts it at block `block` of a geometry: what
// a scheme's PageDataGet reads a page of any block of the device from, without an image of the
// whole device.
#pragma once

#include <vector>

#include "ImagePageInfo.h"
#include "support/SchemeBench.h"

namespace testsupport {

inline u32 PageBytesOf(const Geometry& g) { return (g.page_size + g.spare_words) * (g.dev_width_bits / 8u); }

class BlockWindow {
public:
    // Byte i of the block holds i * 7 + block (mod 256).
    BlockWindow(const Geometry& g, u32 block) : bytes_(std::size_t{g.pages_per_blk} * PageBytesOf(g))
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = static_cast<u8>(i * 7 + block);
        info_.beg_data_p = bytes_.data();
        info_.buf_last = bytes_.data() + bytes_.size() - 1;
        info_.set_img_offset(u64{block} * bytes_.size());
        info_.start_sector = block;
        info_.num_sectors = 1;
    }
    ImagePageInfo& info() { return info_; }
    const u8* page_p(const Geometry& g, u32 p) const { return bytes_.data() + std::size_t{p} * PageBytesOf(g); }
    u8* page_p(const Geometry& g, u32 p) { return bytes_.data() + std::size_t{p} * PageBytesOf(g); }

private:
    std::vector<u8> bytes_;
    ImagePageInfo info_;
};

} // namespace testsupport
