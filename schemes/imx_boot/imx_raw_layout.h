// The raw page layout of the boot pages an iMX scheme builds itself and protects with the boot
// ROM's BCH code (ecc/BCH_ECC_IMX.h): the page in chunks, each followed by its parity bytes.
// With C = page bytes / 512 chunks:
//
//   chunk 0       bytes 0 .. first - 1 (metadata and 512 data bytes), encoded behind
//                 lead_zeros zero bytes
//   chunk k       chunk bytes right after the parity of chunk k - 1 (k = 1 .. C - 1)
//   parity        parity bytes right after each chunk
//   tail          tail bytes of tail_value after the last parity; the bytes after them unchanged
//
// One constexpr row per layout. Pure functions: the code is reached through the caller's
// encoder.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/types.h"

namespace imx {

struct RawLayout {
    u32 lead_zeros;
    u32 first; // bytes of chunk 0
    u32 chunk; // bytes of every further chunk
    u32 parity;
    u32 tail;
    u8 tail_value = 0xFF;
};

// The J5 BCH-16 layout: six zero bytes and 524 page bytes in chunk 0, 26 parity bytes (16-bit
// correction), six 0xFF bytes after the last parity.
inline constexpr RawLayout kBch16J5Layout{
    .lead_zeros = 6,
    .first = 524,
    .chunk = 512,
    .parity = 26,
    .tail = 6,
};
// The BCH-16 layout of scheme 333: six zero bytes and the 10 metadata and 512 data bytes in
// chunk 0, 26 parity bytes, six 0x00 bytes after the last parity.
inline constexpr RawLayout kBch16Layout{
    .lead_zeros = 6,
    .first = 522,
    .chunk = 512,
    .parity = 26,
    .tail = 6,
    .tail_value = 0x00,
};
// The BCH-8 layout of the boot ROM's pages: the 10 metadata and 512 data bytes in chunk 0, 13
// parity bytes after each chunk, nothing after the last.
inline constexpr RawLayout kBch8Layout{
    .lead_zeros = 0,
    .first = 522,
    .chunk = 512,
    .parity = 13,
    .tail = 0,
};

// Chunks of a page of page_bytes bytes.
inline u32 raw_chunks(u32 page_bytes) { return page_bytes / 512; }

// Bytes the layout takes of a page of page_bytes bytes; a page without a chunk cannot hold it
// (answers more than any page).
u64 raw_layout_bytes(const RawLayout& layout, u32 page_bytes);

// Parity of `data` into `parity` (layout.parity bytes).
using RawEncoder = std::function<void(std::span<const u8> data, std::span<u8> parity)>;

// Bytes [offset, offset + count) of a page.
struct ByteRun {
    u32 offset, count;
};

// The runs of a page of page_bytes bytes (which holds the layout) that the layout leaves as they
// are: the chunks' bytes and the bytes after the tail, in ascending order.
std::vector<ByteRun> raw_layout_kept(const RawLayout& layout, u32 page_bytes);

// Writes the parity of every chunk of `source` and the tail into `page` (of the same size
// as source, which holds the layout); the chunks' bytes of page are not written.
void raw_layout_parity(const RawLayout& layout, std::span<const u8> source, std::span<u8> page,
                       const RawEncoder& encode);

} // namespace imx
