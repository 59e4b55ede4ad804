// A bench for the partitioned skip frame's schemes (309, 314, 319, 323, 335): the job's
// partitions with their "Attribute" keys, the scheme of an id on them, the power-up's reports,
// and the work space the tables lie in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/bbt/partitioned_frame.h"
#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

namespace frametest {

using Page = std::vector<u8>;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;

// The partitions a test names, every other slot unused, every slot's "Attribute" 0.
inline void set_partitions(sim::Settings& settings, const std::vector<Slot>& used, u32 slots)
{
    slottest::set_slots(settings, used, slots);
    for (u32 n = 1; n <= slots; ++n)
        settings.set_number("QMP Partition " + std::to_string(n) + " Attribute", 0);
}

inline u32 slots_of(u32 id)
{
    return id == 335 ? 256 : 16;
}

struct FrameRig {
    FrameRig(u32 id, const std::vector<Slot>& slots, const Geometry& g = {}, sim::Settings programmer = {})
        : g(g), bench(std::move(programmer))
    {
        set_partitions(bench.settings(), slots, slots_of(id));
        bench.settings().set_number("Spare area size in data file", 12);
        scheme = bench.construct(id, g);
        bench.host().clear_records();
    }
    vjframe::PartitionedSkipFrame& frame() { return dynamic_cast<vjframe::PartitionedSkipFrame&>(*scheme); }
    FrameRig& init()
    {
        scheme->Initialize();
        return *this;
    }
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        testsupport::SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    std::array<u32, 4> at(u32 logical) { return slottest::at(*scheme, logical); }
    bool posted(const std::string& line)
    {
        const auto& e = bench.host().events();
        return std::find(e.begin(), e.end(), line) != e.end();
    }
    // Bytes [offset, offset + n) of the work space.
    Page ws(u32 offset, u32 n)
    {
        const std::span<u8> w = frame().WorkSpace();
        return Page(w.begin() + offset, w.begin() + offset + n);
    }
    // The page of (block, page) as the scheme hands it to socket s.
    const u8* page_for(u32 block, u32 page, int s, BadBlockMgr::DATA_MODE_E* mode_out = nullptr)
    {
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        ImagePageInfo info = window(block);
        scheme->PageDataGet(block, page, mode, data, info);
        if (mode_out)
            *mode_out = mode;
        return mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s];
    }
    u32 page_bytes() const { return g.page_size + g.spare_words; }
    // A window over image block `block` alone, erased until the test writes into it.
    ImagePageInfo window(u32 block)
    {
        if (window_block != block) {
            image.assign(std::size_t{g.pages_per_blk} * page_bytes(), 0xFF);
            window_block = block;
        }
        ImagePageInfo info{};
        info.beg_data_p = image.data();
        info.buf_last = image.data() + image.size() - 1;
        info.img_offset_lo = block * g.pages_per_blk * page_bytes();
        info.start_sector = block;
        info.num_sectors = 1;
        return info;
    }
    u8* image_page(u32 block, u32 page)
    {
        window(block);
        return image.data() + std::size_t{page} * page_bytes();
    }

    Geometry g;
    testsupport::SchemeBench bench;
    testsupport::SchemePtr<> scheme;
    std::vector<u8> image;
    u32 window_block = 0xFFFFFFFF;
};

// The 2-bit bitmap of N blocks (N/4 bytes) with the blocks given marked bad.
inline Page bitmap_of(const std::vector<u32>& bad, u32 blocks = 2048)
{
    Page m(blocks / 4, 0xFF);
    for (u32 b : bad)
        m[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    return m;
}

} // namespace frametest
