// The progress line on a terminal: redrawn in place, at most a few times a second within an
// operation, and removed at the end.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/job/TerminalProgress.h"

namespace {

std::string contents(std::FILE* f)
{
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

} // namespace

TEST(TerminalProgress, RedrawsTheLineInPlaceAndRemovesIt)
{
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    {
        nandjob::TerminalProgress progress(f);
        progress.show({"erase", 0, 0, 0});
        progress.show({"program", 0, 0, 40});
        progress.show({"program", 0, 1, 40}); // within the same tenth of a second: not drawn
        progress.show({"read", 3, 0, 5});
    }
    EXPECT_EQ(contents(f), "\r\033[Kerase ..."
                           "\r\033[Kprogram: window 1 of 40 (0%)"
                           "\r\033[Kread socket 3: window 1 of 5 (0%)"
                           "\r\033[K");
    std::fclose(f);
}
