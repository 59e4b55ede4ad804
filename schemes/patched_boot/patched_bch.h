// The BCH codes that the patched boot and table pages recompute after a socket's block numbers
// were written into them: binary narrow-sense BCH codes over GF(2^13) (x^13 + x^4 + x^3 + x + 1)
// on the shared BCH engine, in the two byte layouts of the controllers that read those pages.
//
// i.MX51 NFC layout (`ECC_Skip_MX51_14BYTE`, t = 8 over 524 bytes; `ECC_Skip_iMX51_8BYTE`,
// t = 4 over 520 bytes): the data bytes are taken in pairs, the second byte of each pair first
// (1, 0, 3, 2, ...), each most significant bit first, every bit inverted; the first bit is the
// highest power. The remainder of x^(m t) d(x), highest power first, followed by zero bits up to
// the code's length, is inverted and packed with the same pair and bit order. All-0xFF data give
// an all-0xFF code.
//
// Paired table layout (`paired_table_bch13`, t = 8): 512 main bytes in swapped pairs, then spare
// bytes 2, 1, 0, each least significant bit first, the first bit the highest power; code byte k
// holds the coefficients of x^(8k) .. x^(8k + 7) in bits 0 .. 7. No inversion.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/types.h"

namespace patched_boot {

// One i.MX51 NFC code: its correction, data and code lengths, and the generator as the
// controller's documentation writes it (character k the coefficient of x^k).
struct NfcBchVariant {
    unsigned t;
    std::size_t data_bytes;
    std::size_t code_bytes;
    std::string_view generator;
};

inline constexpr NfcBchVariant kMx51Bch8{
    .t = 8,
    .data_bytes = 524,
    .code_bytes = 14,
    .generator = "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001",
};
inline constexpr NfcBchVariant kMx51Bch4{
    .t = 4,
    .data_bytes = 520,
    .code_bytes = 8,
    .generator = "11010101011000011101010111000010000011000100101000101",
};

// Code of data (variant.data_bytes bytes) into code (variant.code_bytes bytes; nothing after
// them is written). std::invalid_argument for spans of other lengths.
void nfc_bch_encode(const NfcBchVariant& variant, std::span<const u8> data, std::span<u8> code);

// The 14-byte t = 8 code of a 524-byte chunk (512 data and 12 further bytes).
void ECC_Skip_MX51_14BYTE(std::span<const u8> data, std::span<u8> code);
// The 8-byte t = 4 code of a 520-byte table page head (512 table and 8 signature bytes).
void ECC_Skip_iMX51_8BYTE(std::span<const u8> data, std::span<u8> code);

// The paired table pages' code: the generator as a mask, bit i the coefficient of x^i.
inline constexpr u32 kPairedBchT = 8;
inline constexpr std::size_t kPairedBchMainBytes = 512;
inline constexpr std::size_t kPairedBchSpareBytes = 3;
inline constexpr std::size_t kPairedBchCodeBytes = 13;
inline constexpr std::string_view kPairedBchGeneratorHex = "115F914E07B0C138741C5C4FB23";

// The 13-byte t = 8 code of a sector: data holds its 512 main bytes followed by its spare bytes
// 0, 1, 2 (515 bytes). std::invalid_argument for spans of other lengths.
void paired_table_bch13(std::span<const u8> data, std::span<u8> code);

} // namespace patched_boot
