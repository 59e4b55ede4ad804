#include "schemes/skip/zone_skip.h"

#include <algorithm>

#include "bbm/image_data.h"
#include "bbm/skip_walk.h"

namespace skip {

void ZoneSkip::ZoneCountSet() { m_zone_cnt = static_cast<u16>(m_dev_blocks / kZoneBlocks); }

void ZoneSkip::Initialize()
{
    if (m_zone_cnt == 0)
        ThrowError(553, m_rule.size_line, m_rule.file,
                   "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

u32 ZoneSkip::ZoneWalk(int s, u32 logical)
{
    // Zone 0 may hold extra logical blocks; every later zone then starts that many later.
    const u32 extra = m_rule.zone0_extra;
    const u32 zone = logical >= extra ? (logical - extra) / kZoneLogical : 0;
    const u32 spare = kZoneBlocks - kZoneLogical;
    const u32 start = zone == 0 ? logical : logical + spare * zone - extra;
    return bbm::skip_walk(BadBlockList(s), kZoneBlocks * zone, start);
}

void ZoneSkip::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // Not bounded by the zone's end; a block past the device's end is answered as it is, and
    // the algorithm leaves that socket out of it (or fails it, where the block holds data).
    for (int s = 0; s < 4; ++s)
        physical[s] = ZoneWalk(s, logical);
}

void ZoneSkip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    m_left_out.Apply(block, mode, data);
}

bool ZoneSkip::OverflowLosesData(int s, u32 zone, bbm::PlacementFault& fault)
{
    // The zone's logical blocks and the next zone's, which its last ones are pushed among.
    const u32 extra = m_rule.zone0_extra;
    const u32 first = zone == 0 ? 0 : kZoneLogical * zone + extra;
    const u32 end = std::min(NumBlocksProgGet(), kZoneLogical * (zone + 2) + extra);
    FlashProgAPI& host = *m_prog_api_p;
    const auto written = [&](u32 l) { return l >= first && host.SectorSelectGet(1, l) != 0; };
    const auto data = [&](u32 l) { return bbm::ImageBlockHoldsData(host, l, m_pages_per_blk, m_page_sz_bytes); };
    const std::optional<bbm::PlacementFault> found = bbm::CheckPlacement(
        end, m_dev_blocks, BadBlockList(s), written, [&](u32 l) { return ZoneWalk(s, l); }, data,
        [&](u32 l) { m_left_out.Add(l, s); });
    if (found)
        fault = *found;
    return found.has_value();
}

u32 ZoneSkip::NumBlocksProgGet()
{
    const u32 spare = kZoneBlocks - kZoneLogical;
    return std::min(m_img_blocks, m_dev_blocks - spare * m_zone_cnt + m_rule.zone0_extra);
}

u32 ZoneSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool ZoneSkip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;

    bool stop = false;
    m_left_out.Reset(NumBlocksProgGet());
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        // Only whole zones: a partial zone at the device end has no spare blocks to count against.
        for (u32 zone = 0; zone < m_zone_cnt; ++zone) {
            const u32 first = kZoneBlocks * zone;
            const auto bad = static_cast<u32>(std::ranges::count_if(list, [first](const BadBlkTable& e) {
                return e.dwBadBlock >= first && e.dwBadBlock - first < kZoneBlocks;
            }));
            if (bad <= m_rule.max_bad_per_zone)
                continue;
            bbm::PlacementFault fault{};
            if (m_rule.only_data_overflow && !OverflowLosesData(s, zone, fault))
                continue;
            m_prog_api_p->EventLogPost(m_rule.zone_fail_line(s, zone, bad).c_str());
            if (m_rule.only_data_overflow)
                m_prog_api_p->EventLogPost(
                    bbm::PlacementLine(fault, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))).c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            break; // one line per socket
        }
    }
    return stop;
}

} // namespace skip
