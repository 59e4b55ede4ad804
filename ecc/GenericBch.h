// The generic binary BCH encoder of the table pages: narrow-sense BCH codes over GF(2^13)
// (field 0: x^13 + x^4 + x^3 + x + 1) or GF(2^14) (field 1: x^14 + x^5 + x^3 + x + 1)
// correcting t = 2, 4, .., 40 bit errors, with m * t parity bits.
//
// Message bit n is bit (n mod 8) of data byte n / 8 (bit 0 the least significant); bit 0 is
// the coefficient of the highest power. The parity m(x) * x^(m t) mod g(x) is written from its
// highest power down into bytes filled from bit 0: bit q of byte j is the coefficient of
// x^(nk - 1 - 8j - q), 0 below x^0; zero bytes follow up to the written length.
//
// One encoding is the three steps read_swap_inv_data, pol_div_xnk, swap_inv_write_data on one
// encoder object, which holds what passes between them; the division runs on the shared BCH
// engine. An object takes no memory beyond its own and keeps nothing from one encoding to the
// next. A step called with arguments the encoder does not serve (t, field, lengths, a step out
// of order) raises std::invalid_argument or std::length_error.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/types.h"

namespace ecc {
class BchCode;
}

// Bytes written for nk parity bits: nk rounded up to the multiple of 16 above it, that rounded
// up to the multiple of 32 above it, in bytes (16 for nk = 104, 12 for 52, 20 for 112).
constexpr std::size_t generic_bch_written_bytes(unsigned nk)
{
    const unsigned a = 16 * (nk / 16 + 1);
    return 32 * (a / 32 + 1) / 8;
}

class GenericBchEncoder {
public:
    static constexpr unsigned kMaxMessageBits = 8192;
    static constexpr unsigned kMaxParityBits = 560; // m = 14, t = 40

    // Selects the generator of (t, field) and takes the first nbits bits of data (the bytes
    // that hold them are all that is read).
    void read_swap_inv_data(std::span<const u8> data, int nbits, int t, int field);

    // Coefficients of the selected generator, element i that of x^i; size_genpol() of them.
    std::span<const u8> genpol() const;
    int size_genpol() const;

    // Divides the first k message bits, times x^nk, by the generator; nk is size_genpol() - 1.
    void pol_div_xnk(int k, int nk);

    // Writes the remainder's nk bits and the zero bytes after them, generic_bch_written_bytes(nk)
    // bytes in all, to the start of out. t is not used.
    void swap_inv_write_data(int t, int nk, std::span<u8> out) const;

private:
    const ecc::BchCode* code_ = nullptr;
    unsigned nbits_ = 0;
    bool divided_ = false;
    std::array<u8, kMaxMessageBits / 8> msg_swap_{};  // the message, bits past nbits_ 0
    std::array<u8, kMaxParityBits / 8> rmd_{};        // the remainder in its written form
};
