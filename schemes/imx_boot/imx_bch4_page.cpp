/*
 * Turns a page of metadata and main data into its BCH-4 raw form, overwriting the caller's buffer
 * only in the last copy. Size, geometry and marker position are checked before host memory is
 * requested, and every later step relies on a failed check not returning from ExceptionThrow.
 */
#include "schemes/imx_boot/imx_bch4_page.h"

#include <algorithm>

#include "core/HostBuffer.h"
#include "ecc/imx_bch4.h"

namespace bch4 = ecc::imx_bch4;

void imx_bch4_check_layout(FlashProgAPI& host, const ImxBch4PageSite& site, u32 main_bytes, u32 page_bytes)
{
    if (!bch4::layout_fits(main_bytes, page_bytes))
        host.ExceptionThrow(kImxBch4LayoutErrorCode, site.layout_line, site.file, kImxBch4LayoutError);
}

void imx_bch4_gen_ecc_page(FlashProgAPI& host, const ImxBch4PageSite& site, std::span<u8> page, u32 main_bytes,
                           u32 marker_byte)
{
    // Compared at full width before the cast to 32 bits, so an oversized page cannot wrap into a
    // plausible size.
    if (page.size() > bch4::kWorkBytes)
        host.ExceptionThrow(kImxBch4LayoutErrorCode, site.layout_line, site.file, kImxBch4LayoutError);
    const u32 page_bytes = static_cast<u32>(page.size());
    imx_bch4_check_layout(host, site, main_bytes, page_bytes);
    if (!bch4::marker_in_last_chunk(main_bytes, marker_byte))
        host.ExceptionThrow(kImxBch4MarkerErrorCode, site.marker_line, site.file, kImxBch4MarkerError);

    // Both buffers are asked for, then tested; what was granted goes back before the error.
    HostBuffer<u8> raw(&host), output(&host);
    const bool have_raw = raw.allocate(bch4::kWorkBytes);
    const bool have_output = output.allocate(bch4::kWorkBytes);
    if (!have_raw || !have_output) {
        raw.reset();
        output.reset();
        host.ExceptionThrow(kImxBch4MemoryErrorCode, site.memory_line, site.file, kImxBch4MemoryError);
    }
    const u32 in_bytes = bch4::kMetaBytes + main_bytes;
    // The layout reads from this copy and writes to a second buffer; with a 4096-byte main area,
    // 10 + 4096 = 4106 bytes are copied.
    std::copy_n(page.begin(), in_bytes, raw.get());
    bch4::layout_page(raw.span().first(in_bytes), main_bytes, marker_byte, output.span().first(page_bytes));
    std::copy_n(output.get(), page_bytes, page.begin());
    raw.reset();
    output.reset();
}
