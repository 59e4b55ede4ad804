#include "schemes/reserved_area/reserve_host.h"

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

} // namespace reserved_area
