// The power-up's walk of the program phase turned off while an object of this class lives, for
// tests of what only the program path does: its guard as the last line, and a job's devices
// compared with and without the walk.
#pragma once

#include "core/VuvAraz.h"

namespace testsupport {

class WithoutWalk {
public:
    WithoutWalk() { VuvAraz::bWalkProgramPhase = false; }
    ~WithoutWalk() { VuvAraz::bWalkProgramPhase = true; }
    WithoutWalk(const WithoutWalk&) = delete;
    WithoutWalk& operator=(const WithoutWalk&) = delete;
};

} // namespace testsupport
