/*
 * Collects, page by page, what the layout does to image data and words it as warnings. add() files
 * a page under its block and its part; lines() then makes a Said of each part that holds data,
 * with everything its sentence tells except the block. Said serves as a map key, so blocks with
 * equal keys end up in one line, which line() words. Pages may be added in any order, because
 * lines() sorts them before it compares.
 */
#include "tools/job/ReplacedPages.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "platform/strfmt.h"

namespace nandjob {
namespace {

// "3, 5-9" of ascending first-last pairs.
std::string pair_runs(const std::vector<std::pair<u32, u32>>& runs)
{
    // Prints the pairs as they come; sorting and joining are done in add().
    std::string text;
    for (const auto& [first, last] : runs) {
        if (!text.empty())
            text += ", ";
        text += first == last ? strprintf("%u", first) : strprintf("%u-%u", first, last);
    }
    return text;
}

// "page 0", "pages 0-1, 5".
std::string pages_text(const std::vector<u32>& pages)
{
    return (pages.size() == 1 ? "page " : "pages ") + number_runs(pages);
}

// "socket 1", "sockets 4, 3": host numbers, highest first.
std::string sockets_text(u8 sockets)
{
    std::string list;
    int count = 0;
    // Host numbers fall as the index rises: mask 0x03, indices 0 and 1, gives "sockets 4, 3".
    for (int i = 0; i < 4; ++i)
        if (sockets & (1u << i)) {
            list.append(count++ ? ", " : "").append(std::to_string(socket_number(i)));
        }
    return (count == 1 ? "socket " : "sockets ") + list;
}

// "bytes 8-39" or "byte 5" of ascending ranges.
std::string ranges_text(const char* what, const std::vector<std::pair<u32, u32>>& ranges)
{
    const bool one = ranges.size() == 1 && ranges[0].first == ranges[0].second;
    return strprintf("%s%s %s", what, one ? "" : "s", pair_runs(ranges).c_str());
}

} // namespace

void ReplacedPages::add(u32 block, u32 page, How how, u8 sockets, std::span<const bbm::PageBytes> bytes, bool data)
{
    // Ascending, with ranges that meet or touch joined.
    Bytes taken;
    for (const bbm::PageBytes& b : bytes)
        taken.emplace_back(b.first, b.last);
    // The ranges are part of the map key, so they need one form: the same bytes reported in other
    // pieces or another order must reach the same part.
    std::sort(taken.begin(), taken.end());
    Bytes joined;
    for (const auto& [first, last] : taken) {
        // Ranges 0-3 and 4-7 become 0-7, while 0-3 and 5-7 stay apart. The maximum keeps a range
        // inside an earlier one from shortening it.
        if (!joined.empty() && first <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, last);
        else
            joined.emplace_back(first, last);
    }
    Pages& p = parts_[block][Part{how, sockets, std::move(joined)}];
    // Noted even without data: lines() needs all touched pages to tell which ones are left to the
    // image.
    p.pages.push_back(page);
    if (data)
        p.data.push_back(page);
}

std::string ReplacedPages::bytes_text(const Bytes& bytes) const
{
    Bytes main, spare;
    // A range across the border is split, and its spare part counts from 0 again. With 2048 main
    // bytes, 2040-2055 gives "bytes 2040-2047 and spare bytes 0-7".
    for (const auto& [first, last] : bytes) {
        if (first < main_bytes_)
            main.emplace_back(first, std::min(last, main_bytes_ - 1));
        if (last >= main_bytes_)
            spare.emplace_back(std::max(first, main_bytes_) - main_bytes_, last - main_bytes_);
    }
    std::string text = main.empty() ? "" : ranges_text("byte", main);
    if (!spare.empty())
        text += (text.empty() ? "" : " and ") + ranges_text("spare byte", spare);
    return text;
}

// With 64 pages, an example reads "image blocks 3-4 hold data in page 0 that the layout leaves out
// in socket 1: that page is not programmed there, pages 1-63 are".
std::string ReplacedPages::line(const Said& said, const std::vector<u32>& blocks) const
{
    const auto& [how, sockets, bytes] = said.part;
    const bool one = blocks.size() == 1;
    // Comparing the counts is enough because lines() has removed duplicates; it takes page numbers
    // to be below pages_.
    const bool every_page = said.data.size() == pages_;
    std::string text = strprintf("image block%s %s hold%s data", one ? "" : "s", number_runs(blocks).c_str(),
                                 one ? "s" : "");
    if (!bytes.empty())
        text += " in " + bytes_text(bytes) + " of " + (every_page ? std::string("every page") : pages_text(said.data));
    else if (!every_page)
        text += " in " + pages_text(said.data);
    switch (how) {
    case How::LeftOut: text += " that the layout leaves out in "; break;
    case How::Own: text += bytes.empty() ? " that the layout writes pages of its own over in "
                                         : " that the layout writes bytes of its own over in ";
        break;
    case How::Either: text += " that the layout writes pages of its own over, or leaves out, in "; break;
    }
    text += sockets_text(sockets) + ": ";
    if (!bytes.empty()) {
        text += "those bytes are not programmed there";
        if (said.alone)
            return text + ", the rest of the block is";
    } else if (every_page) {
        return text + "not programmed there";
    } else {
        text += said.data.size() == 1 ? "that page is not programmed there" : "those pages are not programmed there";
    }
    // The last verb leans on "programmed" in the clause before it. When the block's parts touch
    // every page, there is no rest to name.
    return said.rest.empty() ? text : text + ", " + pages_text(said.rest) + (said.rest.size() == 1 ? " is" : " are");
}

std::vector<std::string> ReplacedPages::lines() const
{
    // Blocks of which a line says the same share it.
    std::map<Said, std::vector<u32>> groups;
    for (const auto& [block, parts] : parts_) {
        for (const auto& [part, p] : parts) {
            // A part without data gets no line of its own, but below it still marks its pages as
            // touched for the other parts.
            if (p.data.empty())
                continue;
            Said said{part, p.data, {}, true};
            std::sort(said.data.begin(), said.data.end());
            said.data.erase(std::unique(said.data.begin(), said.data.end()), said.data.end());
            // The pages the block's parts in these sockets leave to the image.
            std::vector<bool> touched(pages_, false);
            for (const auto& [other, q] : parts) {
                // Parts in other sockets say nothing about these: masks 0x3 and 0x4 share none,
                // while 0x3 and 0x2 share one.
                if ((std::get<1>(other) & std::get<1>(part)) == 0)
                    continue;
                said.alone = said.alone && other == part;
                for (u32 page : q.pages)
                    if (page < pages_)
                        touched[page] = true;
            }
            for (u32 page = 0; page < pages_; ++page)
                if (!touched[page])
                    said.rest.push_back(page);
            // The outer map runs by block number, so each group's blocks are ascending and the
            // first is the lowest. A block enters a group once, since its parts differ and the
            // part belongs to the key.
            groups[said].push_back(block);
        }
    }
    std::vector<std::pair<u32, std::string>> ordered;
    for (const auto& [said, blocks] : groups)
        ordered.emplace_back(blocks.front(), line(said, blocks));
    // One block can open several groups; the stable sort leaves those in the order of the map.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [first, text] : ordered)
        out.push_back(std::move(text));
    return out;
}

} // namespace nandjob
