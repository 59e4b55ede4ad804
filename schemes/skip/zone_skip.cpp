#include "schemes/skip/zone_skip.h"

#include <algorithm>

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

void ZoneSkip::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // Zone 0 may hold extra logical blocks; every later zone then starts that many later.
    const u32 extra = m_rule.zone0_extra;
    const u32 zone = logical >= extra ? (logical - extra) / kZoneLogical : 0;
    const u32 spare = kZoneBlocks - kZoneLogical;
    const u32 start = zone == 0 ? logical : logical + spare * zone - extra;
    const u32 zone_first = kZoneBlocks * zone;

    // Not bounded by the zone's end; a block past the device's end is answered as it is, and
    // the algorithm leaves that socket out of it (or fails it, where the block holds data).
    std::fill_n(physical, 4, logical);
    for (int s = 0; s < 4; ++s)
        physical[s] = bbm::skip_walk(BadBlockList(s), zone_first, start);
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
            m_prog_api_p->EventLogPost(m_rule.zone_fail_line(s, zone, bad).c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            break; // one line per socket
        }
    }
    return stop;
}

} // namespace skip
