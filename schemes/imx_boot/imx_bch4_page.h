// Gen_Ecc_Page of the iMX schemes that write their DBBT pages in the BCH-4 raw page layout
// (ecc/imx_bch4.h): turns a page built as 10 metadata bytes and the main area into the page to
// program, in place, through two 8192-byte work buffers of host memory.
#pragma once

#include <span>

#include "FlashProgAPI.h"
#include "platform/types.h"

inline constexpr const char* kImxBch4MemoryError = "malloc rawBuffer failed.\n";
inline constexpr const char* kImxBch4MarkerError = "Image: BB marker position incorrect";
inline constexpr const char* kImxBch4LayoutError = "DBBT page layout does not fit page size.";
inline constexpr u32 kImxBch4MemoryErrorCode = 553;
inline constexpr u32 kImxBch4MarkerErrorCode = 552;
inline constexpr u32 kImxBch4LayoutErrorCode = 553;

// Where a scheme reports the layout's errors: its source file and a line for each error.
struct ImxBch4PageSite {
    const char* file;
    u16 memory_line;
    u16 marker_line;
    u16 layout_line;
};

// The scheme's Initialize refuses a geometry the layout does not serve (a main area that is not
// a multiple of 1024 bytes, a page over 8192 bytes or shorter than the stream): error 553.
void imx_bch4_check_layout(FlashProgAPI& host, const ImxBch4PageSite& site, u32 main_bytes, u32 page_bytes);

// Lays out page (P = page.size() bytes; its first 10 + M bytes hold the page as built) with
// the marker byte position B. Errors, none of which changes the page: a geometry outside the
// layout, 553 as above; B outside the last chunk, 552; a work buffer refused, 553
// "malloc rawBuffer failed.\n" after the buffer that was granted went back.
void imx_bch4_gen_ecc_page(FlashProgAPI& host, const ImxBch4PageSite& site, std::span<u8> page, u32 main_bytes,
                           u32 marker_byte);
