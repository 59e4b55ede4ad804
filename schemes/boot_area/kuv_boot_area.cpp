#include "schemes/boot_area/kuv_boot_area.h"

#include <algorithm>

#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace boot_area {

namespace {
constexpr u16 kLineGeometry = 0;
constexpr int kProgramList = 1;

// Boot area and its reserve by main-area words per page and pages per block.
struct BootGeometry {
    u32 main_words;
    u32 pages_per_blk;
    u32 boot_blocks;
    u32 rsv_blocks;
};
constexpr BootGeometry findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
} // namespace

KuvBootArea::KuvBootArea(const KuvVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                         u32 blk_bad_max, u32 page_size, u32 spare_words, FlashProgAPI* api, u8 dev_width_bits,
                         u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                         u32 whole_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, api, dev_width_bits,
                  die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size, bb_mark_offset),
      m_variant(variant)
{
    const auto row = std::find_if(std::begin(findNumBootBlocks), std::end(findNumBootBlocks), [this](const auto& r) {
        return r.main_words == m_page_size && r.pages_per_blk == m_pages_per_blk;
    });
    if (row == std::end(findNumBootBlocks))
        ThrowError(40, kLineGeometry, m_variant.file, "Device with these parameters is not found in table");
    m_boot_blocks = row->boot_blocks;
    m_boot_rsv_blocks = row->rsv_blocks;
    m_boot_bad_max = row->rsv_blocks;
    for (auto& map : m_boot_map_p)
        map.assign(m_boot_blocks, 0);
}

void KuvBootArea::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_variant.bad_max_key != nullptr)
        m_prog_api_p->SFValueGet(m_variant.bad_max_key, &m_boot_bad_max);
    // Only the working part of the boot area is programmed. The host applies the selections
    // as they are made, so no commit follows.
    for (u32 b = WorkingBlocks(); b < m_dev_blocks; ++b)
        m_prog_api_p->SectorSelectSet(kProgramList, b, false);
}

void KuvBootArea::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The algorithm asks only for blocks of the working part; a block past the boot area has
    // no entry and stays where it is.
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_boot_blocks ? m_boot_map_p[s][logical] : logical;
}

u32 KuvBootArea::NumBlocksProgGet() { return std::min(m_img_blocks, WorkingBlocks()); }

bool KuvBootArea::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        const u32 count = m_variant.count_boot_area_only
                              ? reserved_area::rank_of(list, m_boot_blocks - 1)
                              : static_cast<u32>(list.size());
        const u32 limit = m_variant.count_boot_area_only ? m_boot_bad_max : m_boot_rsv_blocks;
        const int dut = static_cast<int>(SocketNumChange(s + 1));
        const bool over = count > limit;
        if (over) {
            const std::string line = strprintf(m_variant.too_many_format, dut, static_cast<int>(count));
            stop = reserved_area::FailSocket(*m_prog_api_p, s, line.c_str()) || stop;
        }
        // A socket whose reserve part runs out fails by itself; the others go on.
        if (!MapSocket(s) && !over) {
            const std::string line = strprintf("Too many bad blocks in Device on SKT%d", dut);
            stop = reserved_area::FailSocket(*m_prog_api_p, s, line.c_str()) || stop;
        }
    }
    return stop;
}

// Block b of the working part listed at index j takes the (j + 1)-th unlisted block counted
// down from the boot area's end; a walk that leaves the reserve part cannot be served.
bool KuvBootArea::MapSocket(int s)
{
    const auto list = BadBlockList(s);
    std::vector<u32>& map = m_boot_map_p[static_cast<std::size_t>(s)];
    bool served = true;
    for (u32 b = 0; b < m_boot_blocks; ++b) {
        map[b] = b;
        if (b >= WorkingBlocks())
            continue;
        const auto j = reserved_area::find_listed(list, b);
        if (!j)
            continue;
        const auto to = reserved_area::walk_down(list, m_boot_blocks, static_cast<u32>(*j) + 1, WorkingBlocks());
        if (!to) {
            served = false;
            continue;
        }
        map[b] = *to;
    }
    return served;
}

} // namespace boot_area
