// What a skip scheme's unit tells the family's shared code about itself.
#pragma once

#include "platform/types.h"

namespace skip {

// Where a scheme's unit reports a translated block at or past the device end (error 40).
struct SkipUnit {
    const char* file; // "..\" and the unit's name
    u16 range_line;   // the source line of that error
};

} // namespace skip
