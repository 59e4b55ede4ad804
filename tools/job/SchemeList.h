// The registered schemes as the runner lists them (--list-schemes): for each, in registration
// order, its unique id, its display name and whether it takes the device, asked of the same
// check its Initialize applies.
#pragma once

#include <string>
#include <vector>

#include "bbm/DeviceFit.h"
#include "core/DeviceDefinition.h"

namespace nandjob {

struct SchemeListing {
    u32 id = 0;
    std::string name;   // the display name the registry holds
    bbm::DeviceFit fit; // the scheme's refusal of the device, if it refuses it
};

// The geometry a scheme is constructed with on `device` (without settings that change it).
bbm::DeviceShape device_shape(const DeviceDefinition& device);

// Every registered scheme, in registration order, with its answer for `device`.
std::vector<SchemeListing> scheme_listing(const DeviceDefinition& device);

// One line a scheme: the id, the name, then "runs on this device" or "needs ...".
std::string scheme_list_text(const std::vector<SchemeListing>& listing);

} // namespace nandjob
