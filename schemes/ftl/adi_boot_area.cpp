/*
 * Applies a BootAreaRule to one socket's bad block list and takes the padding blocks out of the
 * host's program list.
 */
#include "schemes/ftl/adi_boot_area.h"

#include <algorithm>

#include "bbm/skip_walk.h"
#include "platform/strfmt.h"

namespace adi {

namespace {
constexpr int kProgramList = 1;
} // namespace

u32 BootBlock(std::span<const bbm::BadBlkTable> list, u32 logical, const BootAreaRule& rule)
{
    return bbm::skip_walk(list, rule.walk_from, logical);
}

bool BootAreaShort(std::span<const bbm::BadBlkTable> list, u32 code_blocks, const BootAreaRule& rule)
{
    const auto in_padding = [&rule](const bbm::BadBlkTable& e) {
        return e.dwBadBlock >= rule.padding_from && e.dwBadBlock < kBootBlocks;
    };
    // With 5 code blocks the area has 3 blocks of padding: three counted bad blocks still fit, a
    // fourth makes the area short. More than 8 code blocks would wrap the unsigned difference.
    return static_cast<u32>(std::ranges::count_if(list, in_padding)) > kBootBlocks - code_blocks;
}

bool ReportBootAreaShort(FlashProgAPI& host, int s, u32 code_blocks, const BootAreaRule& rule)
{
    // Host numbers run against the index: s = 0 is posted as DUT4, s = 3 as DUT1.
    host.EventLogPost(strprintf(rule.padding_text, static_cast<int>(kBootBlocks - code_blocks), 4 - s).c_str());
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

void DeselectPadding(FlashProgAPI& host, u32 code_blocks)
{
    for (u32 b = code_blocks; b < kBootBlocks; ++b)
        host.SectorSelectSet(kProgramList, b, false);
}

} // namespace adi
