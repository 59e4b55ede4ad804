// The summary's warnings about image data the layout does not program as it is: image pages it
// leaves out in some sockets, and pages or bytes it writes content of its own over. Each line
// names the image blocks, the pages (and bytes), the sockets by their host numbers and what
// the layout does there; blocks that share all of that share a line.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/PageReplacement.h"

namespace nandjob {

class ReplacedPages {
public:
    enum class How { LeftOut, Own, Either };

    // pages: pages per block; main_bytes: main bytes of an image page (its spare bytes follow).
    ReplacedPages(u32 pages, u32 main_bytes) : pages_(pages), main_bytes_(main_bytes) {}

    // What the layout does in `sockets` (socket index mask) with page `page` of image block
    // `block`: `bytes` of it (none: the whole page), and whether the image holds data there.
    // Pages of one block that share how, sockets and bytes make one part of it; a part is named
    // when one of its pages holds data there, with the pages that do, and with the pages that no
    // part of the block touches in its sockets as programmed.
    void add(u32 block, u32 page, How how, u8 sockets, std::span<const bbm::PageBytes> bytes, bool data);

    // One line per group of blocks, in the order of the groups' first blocks.
    std::vector<std::string> lines() const;

private:
    using Bytes = std::vector<std::pair<u32, u32>>;
    // How a block's pages are treated: how, sockets, bytes.
    using Part = std::tuple<How, u8, Bytes>;
    struct Pages {
        std::vector<u32> pages; // the part's pages
        std::vector<u32> data;  // those of them that hold data there
    };
    // What a line says of its blocks: the part, the pages that hold data there, and the pages
    // that no part of the block touches in those sockets (`alone`: the block has no other part
    // there).
    struct Said {
        Part part;
        std::vector<u32> data;
        std::vector<u32> rest;
        bool alone = false;
        friend auto operator<=>(const Said&, const Said&) = default;
    };

    std::string line(const Said& said, const std::vector<u32>& blocks) const;
    std::string bytes_text(const Bytes& bytes) const;

    u32 pages_;
    u32 main_bytes_;
    std::map<u32, std::map<Part, Pages>> parts_; // by block, then part
};

} // namespace nandjob
