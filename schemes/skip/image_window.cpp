#include "schemes/skip/image_window.h"

#include <cstdint>

namespace skip {

u8* PlaceInWindow(const ImagePageInfo& info, u64 offset, u32 bytes)
{
    if (!info.beg_data_p || !info.buf_last)
        return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(info.beg_data_p);
    const auto last = reinterpret_cast<std::uintptr_t>(info.buf_last);
    if (last < first)
        return nullptr;
    const u64 window = u64{last - first} + 1;
    const u64 start = info.img_offset();
    if (offset < start || offset - start >= window || bytes > window - (offset - start))
        return nullptr;
    return info.beg_data_p + (offset - start);
}

} // namespace skip
