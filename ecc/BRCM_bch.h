// The general BCH encoder with looked-up generators: binary BCH codes over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) or GF(2^14) (x^14 + x^12 + x^11 + x + 1) correcting t = 1 to 40
// bit errors, message and parity most significant bit first; the 528-byte code word over
// GF(2^14); and the reversal of 32-bit byte groups.
#pragma once

#include <span>

#include "platform/types.h"

// Generator table of field degree m and correction t: word k is the coefficient (0 or 1) of
// x^k, k = 0 .. m * t. The tables follow from the field: the product of the minimal
// polynomials of alpha, alpha^3, .., alpha^(2t - 1); each is computed on first use and kept.
struct GtxTable {
    int m;
    int t;
    // Empty for an m other than 13 and 14 or a t outside 1 .. 40.
    std::span<const u32> words() const;
};

// gtx13_1 .. gtx13_40 and gtx14_1 .. gtx14_40.
#define NANDALG_GTX_T(X)                                                                                      \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) \
        X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35)      \
            X(36) X(37) X(38) X(39) X(40)
#define NANDALG_GTX_DECLARE(t)                   \
    inline constexpr GtxTable gtx13_##t{13, t}; \
    inline constexpr GtxTable gtx14_##t{14, t};
NANDALG_GTX_T(NANDALG_GTX_DECLARE)
#undef NANDALG_GTX_DECLARE
#undef NANDALG_GTX_T

// Systematic encoder: code length n bits, message k bits, parity n - k = m * t bits. The
// message is data[0..dataBytes - 1], byte 0's bit 7 the coefficient of x^(k - 1), followed by
// k - 8 * dataBytes zero bits. ecc[0..eccBytes - 1] receives the code word's low 8 * eccBytes
// coefficients as one big-endian number (the parity in the low n - k bits, message
// coefficients above it). Answers 0; answers -1 and writes nothing when m is not 13 or 14, t
// is outside 1 .. 40, n - k is not m * t, n passes 16384, dataBytes passes k / 8 or
// 8 * eccBytes passes n.
int BRCM_bch(const unsigned char* data, unsigned char* ecc, int m, int n, int k, int t, int dataBytes,
             int eccBytes);

// The 528-byte code word over GF(2^14): k = 4224 - 14t message bits, k / 8 data bytes and
// 528 - k / 8 parity bytes (into *eccLen). Answers BRCM_bch's answer; for t outside 1 .. 40
// answers -1 and writes nothing.
int BCH_ECC_General(const unsigned char* data, unsigned char* ecc, int t, unsigned char* eccLen);

// Reverses the bytes of every 4-byte group of buf (or of its copy in dst, when dst is not null;
// the copy is made first in any case). Answers 1, or 0 when len is not a multiple of 4, in
// which case no byte is reversed.
int Swap4Byte(unsigned char* buf, u32 len, unsigned char* dst);
