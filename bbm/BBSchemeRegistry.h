// The ordered table of the module's schemes, from which the registry fills itself before its
// first use. Every registered id has its place in the table, in registration order; a place
// whose scheme is not part of the build holds no query function and registers nothing.
#pragma once

#include <span>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"

namespace bbm {

struct SchemeSlot {
    u32 id;                       // the unique id the scheme answers
    BadBlockMgr::QueryFunc query; // its unit's query function; NULL: not in this build
    DeviceCheck (*device_check)() = nullptr; // what the scheme needs of the device (bbm/DeviceFit.h)
};

// The DeviceCheck of the scheme a registered query function belongs to (NULL: any device).
DeviceCheck SchemeDeviceCheck(BadBlockMgr::QueryFunc query);

std::span<const SchemeSlot> SchemeTable();

} // namespace bbm
