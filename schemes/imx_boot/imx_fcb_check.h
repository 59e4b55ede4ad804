// The FCB check of the iMX boot-ROM schemes: the image brings the boot ROM's firmware control
// block ready-made, and before its first page goes to a device the scheme recomputes the FCB
// checksum and, when it matches, the 5-bit parity stored for every FCB byte. A page whose
// checksum differs is not an FCB and passes silently; a matching checksum with a wrong parity
// byte is a damaged image (error 552).
//
// FCB page as read (byte offsets in the page, main and spare area together):
//   12 .. 15    checksum of bytes 16 .. 523, 32-bit little-endian
//   16 .. 523   the rest of the 512-byte FCB
//   524 .. 1035 parity byte of FCB byte 12 + i at 524 + i (bits 5 .. 7 zero)
// Nothing before 12 or from 1036 on is read; a page shorter than 1036 bytes holds no FCB.
//
// The schemes differ only in data: their texts (plain or with TAB bytes), whether the checksum
// routine posts its diagnostic lines, which FCB pages are checked, and their source file and
// line. Each keeps one constexpr `ImxFcbCheckVariant` and its own FCB-seen flag.
#pragma once

#include <span>

#include "FlashProgAPI.h"
#include "platform/types.h"

struct ImxFcbTexts {
    const char* checksum;   // "CheckSum32" line: value, then the four checksum bytes
    const char* partity;    // "Partity" line: 0, then 16 parity bytes
    const char* matched;    // block, page, page size, checksum bytes 0 .. 3
    const char* mismatch;   // block, page, page size, stored byte, computed parity
    const char* verified;   // block, page, page size
};

inline constexpr ImxFcbTexts kImxFcbTextsPlain{
    .checksum = "CheckSum32 : %4x %2x %2x %2x %2x ",
    .partity = "Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x",
    .matched = "FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.",
    .mismatch = "FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!",
    .verified = "FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.",
};

inline constexpr ImxFcbTexts kImxFcbTextsTab{
    .checksum = "CheckSum32 :\t%4x\t%2x\t%2x\t%2x\t%2x\t",
    .partity = "Partity :\t%4x\t%2x\t%2x\t%2x\t%2x\t %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x",
    .matched = "FCB\tBlk:%d P:%d\tS:%x ChkSum32: %X%X%X%X\trecalculated & matched image.",
    .mismatch = "FCB\t Blk:%d\tP:%d S:%x ECC: %X <-> %X does not match\timage!",
    .verified = "FCB\tBlk:%d P:%d\tS:%x ECC-SED: recalculated & Verified with image.",
};

inline constexpr const char* kImxFcbEccError = "FCB ECC error in Image!";
inline constexpr u32 kImxFcbEccErrorCode = 552;

// Which pages are FCB pages to check (always page 0 of a block below both the firmware start
// block and the number of FCB copies).
enum class ImxFcbPages : u8 {
    BlockZero, // block 0 only
    EveryCopy, // every FCB copy
};

// The usual source line of the FCB check's error.
inline constexpr u16 kLineFcbEcc = 628;

struct ImxFcbCheckVariant {
    const ImxFcbTexts* texts;
    bool checksum_lines; // the checksum routine posts "CheckSum32" from level 2, "Partity" from 3
    ImxFcbPages pages = ImxFcbPages::BlockZero;
    const char* file;                 // the scheme's source file name, for error 552
    u16 ecc_error_line = kLineFcbEcc; // its source line
};

namespace imx_fcb {
inline constexpr u32 kChecksumOffset = 12;
inline constexpr int kSumStart = 16;
inline constexpr int kSumCount = 508;
inline constexpr u32 kParityOffset = 524;
inline constexpr u32 kFcbBytes = 512;      // bytes 12 .. 523, each with a parity byte
inline constexpr u32 kMinPageBytes = 1036; // the last parity byte is 1035
inline constexpr int kPartityStep = 10;    // the "Partity" lines start every 10 bytes
inline constexpr int kPartityBytes = 16;   // and show 16 parities each
} // namespace imx_fcb

// The checksum routine (ComputeCheckSum_IMX28 / _IMX6): the checksum of buf[start] ..
// buf[start + count - 1] into checksum[0 .. 3], least significant byte first; a count of 0 or
// less sums nothing. With the variant's diagnostic lines, dbg_level 2 or more posts the
// "CheckSum32" line and 3 or more one "Partity" line for every 10 bytes of the range; a window
// byte past the end of buf shows 0. The range must lie inside buf (std::out_of_range if not).
void imx_fcb_checksum(FlashProgAPI& host, const ImxFcbCheckVariant& variant, u32 dbg_level,
                      std::span<const u8> buf, std::span<u8, 4> checksum, int start, int count);

// Whether PageDataGet checks (block, page) as an FCB page.
bool imx_fcb_page_checked(ImxFcbPages pages, u32 block, u32 page, u32 fw_start_blk, u32 fcb_copies);

// The FCB verification of one page as PageDataGet hands it out. A matching checksum sets
// *fcb_seen (when given) to 1, posts the "ChkSum32" line, then checks the 512 parity bytes:
// the first wrong one posts the mismatch line and raises error 552 (no return); all right posts
// the "ECC-SED" line. A checksum that differs, or a page under 1036 bytes, does nothing.
// Answers whether the checksum matched. The page is only read.
bool imx_fcb_verify(FlashProgAPI& host, const ImxFcbCheckVariant& variant, u32 dbg_level,
                    std::span<const u8> page, u32 block, u32 page_no, u32 page_sz_bytes, u32* fcb_seen);
