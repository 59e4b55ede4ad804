// Which device pages of each socket the algorithm has programmed since their block was last
// erased: a bit per page and socket. A NAND page takes one program between erases; a second
// one ANDs the two data, so the program path looks here before it hands a page to a device.
#pragma once

#include <array>
#include <vector>

#include "platform/types.h"

class ProgrammedPages {
public:
    // Every page of `blocks` blocks of `pages` pages unprogrammed, in every socket.
    void Reset(u32 blocks, u32 pages);
    // Block `block` of socket index s was erased.
    void Erased(int s, u32 block);
    void Set(int s, u32 block, u32 page);
    bool Programmed(int s, u32 block, u32 page) const;

private:
    bool Holds(u32 block, u32 page) const { return block < m_blocks && page < m_pages; }
    u64 Bit(u32 block, u32 page) const { return u64{block} * m_pages + page; }

    u32 m_blocks = 0;
    u32 m_pages = 0;
    std::array<std::vector<u64>, 4> m_bits;
};

// Whether `bytes` bytes of page data carry anything but 0xFF: only such data changes a page.
bool HoldsData(const u8* data, u64 bytes);
