// The millisecond clock and the build stamp the units show.
#include <gtest/gtest.h>

#include <string>

#include "platform/build_stamp.h"
#include "platform/clock.h"

TEST(Clock, CountsFromTheTimeSetAndWraps)
{
    clock_ms::set(1000);
    const u32 t = clock_ms::now();
    EXPECT_GE(t, 1000u);
    // The 5000 ms margin absorbs a delay between set and now on a slow host.
    EXPECT_LT(t, 1000u + 5000u);
    clock_ms::set(0xFFFFFFFFu);
    const u32 w = clock_ms::now();
    EXPECT_TRUE(w == 0xFFFFFFFFu || w < 5000u); // the tick counter wraps at 32 bits
    // The set time outlives this test, so a value near the wrap must not leak into later ones.
    clock_ms::set(0);
}

TEST(BuildStamp, DefaultsAndSetting)
{
    EXPECT_EQ(std::string(build::stamp_date()), "May 27 2021");
    EXPECT_EQ(std::string(build::stamp_time("09:39:07")), "09:39:07");
    build::set_stamp("Dec  1 2026", "23:59:59");
    EXPECT_EQ(std::string(build::stamp_date()), "Dec  1 2026");
    EXPECT_EQ(std::string(build::stamp_time("09:39:07")), "23:59:59");
    // Null strings drop the stamp set above; a new fallback time shows that the argument itself
    // comes back.
    build::set_stamp(nullptr, nullptr);
    EXPECT_EQ(std::string(build::stamp_time("09:39:08")), "09:39:08");
}
