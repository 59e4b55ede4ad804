// What a layout does with one page of the image in the sockets where it does not program the
// image's bytes as they are: it leaves the page out (the socket gets nothing of it), or it
// writes content of its own over some or all of the page's bytes. The job names image data
// there, with the sockets and the pages or bytes, in a warning of its summary.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/types.h"

namespace bbm {

// Bytes first to last (inclusive) of an image page: the main bytes from 0, then the spare bytes.
struct PageBytes {
    u32 first = 0;
    u32 last = 0;
    friend bool operator==(const PageBytes&, const PageBytes&) = default;
};

// Socket masks: bit i stands for socket index i. The job leaves sockets it does not use out of
// what it names, so an answer may name every socket.
struct PageReplacement {
    static constexpr u8 kEverySocket = 0x0F;
    static constexpr std::size_t kMaxRanges = 24;

    u8 left_out = 0; // sockets that get nothing of the page
    u8 own = 0;      // sockets where the layout's own content takes `Bytes()` of the page
    u8 either = 0;   // sockets where it does one or the other, not told which: the whole page

    // The whole page written over with the layout's own content in `sockets`.
    static PageReplacement OwnPage(u8 sockets = kEverySocket)
    {
        PageReplacement r;
        r.own = sockets;
        return r;
    }
    // Adds bytes first to last to those the own content takes, ascending and apart from those
    // added before; a range past kMaxRanges widens the last one to reach `last`.
    void Take(u32 first, u32 last)
    {
        if (ranges < kMaxRanges)
            bytes[ranges++] = {first, last};
        else
            bytes[kMaxRanges - 1].last = last;
    }
    // The bytes the own content takes; none: the whole page.
    std::span<const PageBytes> Bytes() const { return {bytes.data(), ranges}; }
    bool Any() const { return (left_out | own | either) != 0; }

private:
    std::array<PageBytes, kMaxRanges> bytes{};
    std::size_t ranges = 0;
};

} // namespace bbm
