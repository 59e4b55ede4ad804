/*
 * Formats printf-style text in two passes, one to measure and one to fill; number_runs builds its
 * pieces through the same path.
 */
#include "platform/strfmt.h"

#include <cstdio>
#include <vector>

std::string vstrprintf(const char* fmt, std::va_list ap)
{
    std::va_list again;
    // The measuring pass uses up ap, so the filling pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, again);
        out.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

std::string strprintf(const char* fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    std::string s = vstrprintf(fmt, ap);
    va_end(ap);
    return s;
}

std::string number_runs(const std::vector<u32>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        // 3, 5, 6, 7 gives "3, 5-7": j stops at the run's last number, and a duplicate starts a
        // new run.
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += i == j ? strprintf("%u", numbers[i]) : strprintf("%u-%u", numbers[i], numbers[j]);
        i = j + 1;
    }
    return text;
}
