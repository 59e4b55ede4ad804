/*
 * Recovers structured results from the text of event-log posts. A header post opens a socket's
 * report, and the number-only posts after it extend that report until some other post breaks the
 * run. Both kinds of post go through the same item parser, which accepts a post whole or not at
 * all. The other two functions search the same posts for a failure text and join them into one
 * log.
 */
#include "tools/job/EventLogScan.h"

#include <cctype>
#include <cstdlib>

namespace nandjob {
namespace {

constexpr std::string_view kBadBlocks = " bad blocks= ";

// Items " %d," from `pos` on; false when the text holds anything else.
bool parse_items(const std::string& text, std::size_t pos, std::vector<u32>& out)
{
    // Collected apart from `out`, so a post that fails halfway adds nothing to a report.
    std::vector<u32> items;
    while (pos < text.size()) {
        if (text[pos] == ' ' || text[pos] == '\n') {
            ++pos;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(text[pos])))
            return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str() + pos, &end, 10);
        pos = static_cast<std::size_t>(end - text.c_str());
        // The comma is required after the last number too: " 12, 40," gives 12 and 40, while " 12,
        // 40" is refused.
        if (pos >= text.size() || text[pos] != ',')
            return false;
        ++pos;
        items.push_back(static_cast<u32>(v));
    }
    out.insert(out.end(), items.begin(), items.end());
    return true;
}

// The header of a report: "Skt%d bad blocks= " then "<disabled> " or "<%2d>", perhaps followed
// by " found(only %2d listed)". Answers the socket index and where the items start.
std::optional<std::pair<int, std::size_t>> parse_header(const std::string& text, BadBlockReport& r)
{
    // The size test comes first because compare() throws when its start lies past the end of the
    // text.
    if (text.size() < 4 || text.compare(0, 3, "Skt") != 0 || text[3] < '1' || text[3] > '4' ||
        text.compare(4, kBadBlocks.size(), kBadBlocks) != 0)
        return std::nullopt;
    // Socket numbers run against the indexes: "Skt1" is index 3 and "Skt4" is index 0.
    const int index = 4 - (text[3] - '0');
    std::size_t pos = 4 + kBadBlocks.size();
    if (text.compare(pos, 11, "<disabled> ") == 0) {
        r.disabled = true;
        return std::make_pair(index, pos + 11);
    }
    const std::size_t close = text.find('>', pos);
    if (text.compare(pos, 1, "<") != 0 || close == std::string::npos)
        return std::nullopt;
    // strtoul skips the padding blank and stops at the bracket, so "< 7>" gives 7.
    r.found = static_cast<u32>(std::strtoul(text.c_str() + pos + 1, nullptr, 10));
    pos = close + 1;
    constexpr std::string_view kOnly = " found(only ";
    if (text.compare(pos, kOnly.size(), kOnly) == 0) {
        const std::size_t end = text.find(" listed)", pos);
        if (end == std::string::npos)
            return std::nullopt;
        // 8 is the length of " listed)".
        pos = end + 8;
    }
    return std::make_pair(index, pos);
}

} // namespace

std::array<std::optional<BadBlockReport>, 4> bad_block_reports(const std::vector<std::string>& posts)
{
    std::array<std::optional<BadBlockReport>, 4> reports;
    int current = -1; // the socket whose report continuation posts belong to
    for (const std::string& post : posts) {
        BadBlockReport r;
        if (auto header = parse_header(post, r)) {
            // Cleared before the items are parsed: if they are malformed, the posts that follow
            // must not extend an earlier socket's report.
            current = -1;
            if (parse_items(post, header->second, r.listed)) {
                current = header->first;
                reports[static_cast<std::size_t>(current)] = std::move(r);
            }
        } else if (current >= 0 && !post.empty() && post[0] == ' ' &&
                   parse_items(post, 0, reports[static_cast<std::size_t>(current)]->listed)) {
            continue;
        } else {
            current = -1;
        }
    }
    return reports;
}

std::optional<std::string> power_up_failure(const std::vector<std::string>& posts)
{
    static constexpr std::string_view kEnds[] = {
        "Unknown error calling ResetDie",
        "Unknown error calling BadBlockMemUpdate",
        "unexpected number or position of bad blocks",
    };
    // Posts form the outer loop, so the earliest matching post wins whichever text it starts with;
    // it is returned whole, with whatever follows that text.
    for (const std::string& post : posts)
        for (std::string_view end : kEnds)
            if (post.compare(0, end.size(), end) == 0)
                return post;
    return std::nullopt;
}

std::string event_log_text(const std::vector<std::string>& posts)
{
    std::string text;
    for (const std::string& post : posts) {
        text += post;
        if (!post.empty() && post.back() != '\n')
            text += '\n';
    }
    return text;
}

} // namespace nandjob
