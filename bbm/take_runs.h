// Laying a page for the mark judge from the device's bytes: the runs of consecutive bytes a
// choice picks, each taken from the device page as one field and put in its place on the page
// laid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "bbm/DeviceFields.h"
#include "platform/types.h"

namespace bbm {

// Takes every byte i of the device page (below the size of both pages) for which pick(i) holds,
// in runs, into the same place of `page`.
template <class Pick>
void TakeRuns(DeviceFields& device, std::span<u8> page, Pick pick)
{
    const std::size_t n = std::min(device.size(), page.size());
    for (std::size_t at = 0; at < n;) {
        if (!pick(at)) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < n && pick(end))
            ++end;
        const std::span<const u8> bytes = device.Take(at, end - at);
        std::ranges::copy(bytes, page.begin() + static_cast<std::ptrdiff_t>(at));
        at = end;
    }
}

} // namespace bbm
