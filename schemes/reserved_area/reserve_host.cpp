/*
 * Wraps the host calls that fail a socket or take blocks out of the program list, with a commit
 * closing each batch of deselections.
 */
#include "schemes/reserved_area/reserve_host.h"

#include "bbm/image_data.h"

namespace reserved_area {

namespace {
constexpr int kProgramList = 1;
} // namespace

bool FailSocket(FlashProgAPI& host, int s, const char* line, u32 data)
{
    host.EventLogPost(line);
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, data) == 0;
}

void DeselectProgramRange(FlashProgAPI& host, u32 first, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        host.SectorSelectSet(kProgramList, first + i, false);
    host.SectorSelectCommit();
}

bool SettleUnplacedBlocks(FlashProgAPI& host, int s, std::span<const u32> blocks, u32 pages, u32 page_bytes,
                          const std::function<std::string(u32 block)>& line)
{
    bool deselected = false;
    for (const u32 b : blocks) {
        if (bbm::ImageBlockHoldsData(host, b, pages, page_bytes)) {
            // Blank blocks met before this one are already deselected, so their commit must come
            // before the early return; the blocks after it are neither checked nor deselected.
            if (deselected)
                host.SectorSelectCommit();
            return FailSocket(host, s, line(b).c_str());
        }
        host.SectorSelectSet(kProgramList, b, false);
        deselected = true;
    }
    if (deselected)
        host.SectorSelectCommit();
    return false;
}

} // namespace reserved_area
