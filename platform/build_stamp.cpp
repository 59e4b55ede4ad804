/*
 * Two shared strings override the stamp; an empty one selects the default, so setting "" acts like
 * null.
 */
#include "platform/build_stamp.h"

#include <string>

namespace build {
namespace {
constexpr const char* kDate = "May 27 2021";
std::string g_date;
std::string g_time;
} // namespace

// A pointer to a set text holds only until the next set_stamp.
const char* stamp_date() { return g_date.empty() ? kDate : g_date.c_str(); }
const char* stamp_time(const char* unit_time) { return g_time.empty() ? unit_time : g_time.c_str(); }

void set_stamp(const char* date, const char* time)
{
    g_date = date ? date : "";
    g_time = time ? time : "";
}

} // namespace build
