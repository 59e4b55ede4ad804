// The image window the host hands with Program, Verify and Read: a buffer holding part of the
// flat image address space, and the range of blocks (sectors) the operation covers.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct ImagePageInfo {
    u8* beg_data_p = nullptr; // first byte of the window's buffer; the destination for ImageBufGet
    u8* buf_last = nullptr;   // last valid byte of the buffer (inclusive)
    u32 img_offset_lo = 0;    // low word of the image offset that beg_data_p holds
    u32 start_sector = 0;     // first block of the range
    u32 num_sectors = 0;      // blocks in the range [start_sector, start_sector + num_sectors)
    u8 host_field1 = 0;       // the five fields the host fills and the module does not read
    u8 host_field2 = 0;
    u16 host_field3 = 0;
    u16 host_field4 = 0;
    u8 host_field5 = 0;
    u32 img_offset_hi = 0;    // high word of the image offset
    u32 img_source = 0;       // 4: the mass-storage engine may stream the image itself
    u32 host_word = 0;        // not read by the module
    u32 ms_addr_hi = 0xFFFFFFFFu; // stream address for the engine's seek; all ones = not given
    u32 ms_addr_lo = 0xFFFFFFFFu;

    u64 img_offset() const { return (u64{img_offset_hi} << 32) | img_offset_lo; }
    void set_img_offset(u64 off)
    {
        img_offset_hi = static_cast<u32>(off >> 32);
        img_offset_lo = static_cast<u32>(off);
    }

    // Bytes of the buffer [beg_data_p, buf_last]; 0 when it is empty or malformed.
    u64 window_bytes() const
    {
        if (!beg_data_p || !buf_last)
            return 0;
        const auto first = reinterpret_cast<std::uintptr_t>(beg_data_p);
        const auto last = reinterpret_cast<std::uintptr_t>(buf_last);
        return last < first ? 0 : u64{last - first} + 1;
    }
    // The place of `bytes` bytes `offset` bytes into the buffer when all of them lie in it;
    // null otherwise. No pointer is formed before the range is known to be inside.
    u8* window_at(u64 offset, u64 bytes) const
    {
        const u64 window = window_bytes();
        if (offset >= window || bytes > window - offset)
            return nullptr;
        return beg_data_p + offset;
    }
    // True when [p, p + bytes) lies inside the buffer.
    bool holds(const u8* p, u64 bytes) const
    {
        if (!p || window_bytes() == 0)
            return false;
        const auto first = reinterpret_cast<std::uintptr_t>(beg_data_p);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        return at >= first && window_at(u64{at - first}, bytes) != nullptr;
    }

    static constexpr u32 IMG_SOURCE_STRATOFLUX = 4;
};
