// The error that the simulated host was told of, for tests of the module's failures.
#pragma once

#include <gtest/gtest.h>

#include "sim/HostError.h"

namespace testsupport {

// Runs `action` and answers the host error it raised; a test failure when it raised none.
template <class F>
sim::HostError host_error(F&& action)
{
    try {
        action();
    } catch (const sim::HostError& e) {
        return e;
    }
    ADD_FAILURE() << "no host error";
    return sim::HostError(0, 0, "", nullptr);
}

} // namespace testsupport
