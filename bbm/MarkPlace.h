// Where the algorithm reads a block's factory bad-block mark, and so where it refuses a page it
// programs that carries something other than 0xFF: spare bytes [spare_byte, spare_byte + bytes)
// of the block's mark pages. The algorithm hands it to the scheme from the device and the job's
// settings; a page the scheme composes itself must leave those bytes 0xFF on those pages.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "platform/types.h"

namespace bbm {

struct MarkPlace {
    u32 spare_byte = 0;
    u32 bytes = 1;
    std::vector<u32> pages; // the pages of a block that carry the mark

    bool OnPage(u32 page) const { return std::find(pages.begin(), pages.end(), page) != pages.end(); }
    // Whether a page (its main area of `main_bytes`, then the spare area) holds a byte other
    // than 0xFF in the mark's bytes.
    bool Carries(std::span<const u8> page, u32 main_bytes) const
    {
        for (u64 k = u64{main_bytes} + spare_byte; k < u64{main_bytes} + spare_byte + bytes && k < page.size(); ++k)
            if (page[static_cast<std::size_t>(k)] != 0xFF)
                return true;
        return false;
    }
    // Whether the mark shares a byte with spare bytes [first, first + count).
    bool Within(u32 first, u32 count) const
    {
        return spare_byte < u64{first} + count && first < u64{spare_byte} + bytes;
    }
};

} // namespace bbm
