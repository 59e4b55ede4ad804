/*
 * Sizes a raw page layout, lists the bytes it leaves alone and fills in parity and tail. The last
 * two both check the computed size first, then walk the chunks with the same stride, so the three
 * must change together.
 */
#include "schemes/imx_boot/imx_raw_layout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace imx {

u64 raw_layout_bytes(const RawLayout& layout, u32 page_bytes)
{
    const u32 chunks = raw_chunks(page_bytes);
    // With no chunk, chunks - 1 below would wrap; the maximum makes both callers' size checks
    // throw instead.
    if (chunks == 0)
        return std::numeric_limits<u64>::max();
    return u64{layout.first} + layout.parity + u64{chunks - 1} * (layout.chunk + layout.parity) + layout.tail;
}

std::vector<ByteRun> raw_layout_kept(const RawLayout& layout, u32 page_bytes)
{
    if (raw_layout_bytes(layout, page_bytes) > page_bytes)
        throw std::length_error("imx::raw_layout_kept: page does not hold the layout");
    std::vector<ByteRun> kept{{0, layout.first}};
    u32 at = layout.first + layout.parity;
    for (u32 k = 1; k < raw_chunks(page_bytes); ++k) {
        kept.push_back({at, layout.chunk});
        at += layout.chunk + layout.parity;
    }
    at += layout.tail;
    // For kBch8Layout and 2112 bytes, at ends at 535 + 3 * 525 = 2110, giving a last run of {2110,
    // 2}; an exact fit adds none.
    if (at < page_bytes)
        kept.push_back({at, page_bytes - at});
    return kept;
}

void raw_layout_parity(const RawLayout& layout, std::span<const u8> source, std::span<u8> page,
                       const RawEncoder& encode)
{
    const auto bytes = static_cast<u32>(page.size());
    if (source.size() != page.size() || raw_layout_bytes(layout, bytes) > bytes)
        throw std::length_error("imx::raw_layout_parity: page does not hold the layout");
    // The lead zeros exist only in the encoder's input and take no page bytes.
    std::vector<u8> first(layout.lead_zeros, 0);
    first.insert(first.end(), source.begin(), source.begin() + layout.first);
    encode(first, page.subspan(layout.first, layout.parity));
    std::size_t at = layout.first + layout.parity;
    for (u32 k = 1; k < raw_chunks(bytes); ++k) {
        encode(source.subspan(at, layout.chunk), page.subspan(at + layout.chunk, layout.parity));
        at += layout.chunk + layout.parity;
    }
    std::fill_n(page.begin() + static_cast<long>(at), layout.tail, layout.tail_value);
}

} // namespace imx
