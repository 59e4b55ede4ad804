// The scheme bench refuses a second bench while one is alive: the two would share the module's
// host and aligned pool, and a scheme of the first would be freed into the second's pool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/SchemeBench.h"

TEST(SchemeBench, OneBenchAtATime)
{
    {
        testsupport::SchemeBench first;
        EXPECT_THROW(testsupport::SchemeBench second, std::logic_error);
    }
    // With the first gone, a new bench builds and runs a scheme.
    testsupport::SchemeBench again;
    EXPECT_NE(again.construct(0), nullptr);
}
