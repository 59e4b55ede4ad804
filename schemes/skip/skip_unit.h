// What a skip scheme's unit tells the family's shared code about itself.
#pragma once

#include "platform/types.h"

namespace skip {

// The unit a skip scheme's errors name.
struct SkipUnit {
    const char* file; // "..\" and the unit's name
};

} // namespace skip
