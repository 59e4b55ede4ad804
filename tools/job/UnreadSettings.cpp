/*
 * Compares the settings with the set of keys the job read and collects a message for each
 * mismatch. The messages go into a map ordered by file and line, so the two passes, over keys and
 * then over comments, come out merged in file order.
 */
#include "tools/job/UnreadSettings.h"

#include <algorithm>
#include <map>

#include "platform/strfmt.h"
#include "sim/SimKeys.h"

namespace nandjob {
namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    // Text of blanks alone ends here, since the subtraction below needs a real first position.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::vector<std::string> unread_settings(const sim::Settings& settings, const std::set<std::string>& read,
                                         bool read_through)
{
    std::map<std::pair<std::string, int>, std::string> lines; // by file and line
    std::map<std::string, int> not_reached;                    // by file
    for (const auto& [key, value] : settings.all()) {
        if (value.line == 0 || sim::is_sim_key(key) || read.count(key))
            continue;
        if (!read_through) {
            ++not_reached[value.origin];
            continue;
        }
        lines[{value.origin, value.line}] =
            strprintf("%s line %d: nothing in this job reads the key \"%s\": its value is not used",
                      value.origin.c_str(), value.line, key.c_str());
    }
    for (const auto& [origin, count] : not_reached)
        lines[{origin, 0}] = strprintf("%s: %d key%s not reached: the job ended before it read its settings through",
                                       origin.c_str(), count, count == 1 ? "" : "s");
    for (const sim::Settings::Comment& c : settings.comments()) {
        const auto eq = c.text.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(c.text.substr(0, eq));
        const std::string value = trimmed(c.text.substr(eq + 1));
        // A comment counts only if the job asked for exactly this key and no setting supplies it,
        // so ordinary remarks containing '=' stay quiet.
        if (value.empty() || !read.count(key) || settings.find(key))
            continue;
        lines[{c.origin, c.line}] =
            strprintf("%s line %d is a comment, though the job reads the key \"%s\": a key that begins with '#' is "
                      "set in double quotes, \"%s\" = %s",
                      c.origin.c_str(), c.line, key.c_str(), key.c_str(), value.c_str());
    }
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (auto& [where, line] : lines)
        out.push_back(std::move(line));
    return out;
}

} // namespace nandjob
