// Systematic Reed-Solomon encoding over GF(2^m), the engine of the controllers' spare-area
// codes, and the adapters between byte buffers and m-bit symbols.
//
// The generator is g(x) = (x + alpha^b)(x + alpha^(b + 1)) .. (x + alpha^(b + r - 1)) for r
// parity symbols and first root alpha^b (b = 1 for the narrow-sense codes most controllers use),
// and a code word is m(x) * x^r + p(x) with p(x) = m(x) * x^r mod g(x), so that every code word
// vanishes at those roots. Each controller differs only in how
// its bytes become symbols and its parity symbols become bytes (symbol width, bit order,
// inversion, register order); those are the adapters below, not encoders of their own.
#pragma once

#include <span>
#include <vector>

#include "ecc/gf2m.h"
#include "platform/types.h"

namespace ecc {

class ReedSolomonEncoder {
public:
    // The code over GF(2^m) with the primitive polynomial poly, `roots` parity symbols and the
    // first root alpha^first_root, built once and kept. Null when the field does not exist or
    // roots is not below 2^m - 1.
    static const ReedSolomonEncoder* get(unsigned m, u32 poly, unsigned roots, unsigned first_root = 1);

    // Over `field`, which must outlive the encoder; 0 < roots < field.n().
    ReedSolomonEncoder(const GaloisField& field, unsigned roots, unsigned first_root = 1);

    const GaloisField& field() const { return *field_; }
    unsigned roots() const { return static_cast<unsigned>(generator_.size()) - 1; }
    // Coefficient of x^k of the generator, k = 0 .. roots (the one of x^roots is 1).
    u32 generator(unsigned k) const { return generator_[k]; }

    // p(x) = m(x) * x^roots mod g(x). message[0] is the coefficient of the highest power of
    // m(x); each symbol counts with its low m bits. parity[k] receives the coefficient of x^k;
    // parity.size() must be roots().
    void remainder(std::span<const u16> message, std::span<u16> parity) const;

private:
    const GaloisField* field_;
    std::vector<u32> generator_;      // coefficients of x^0 .. x^roots
    std::vector<u32> generator_log_;  // log of each coefficient below x^roots; n() for a zero one
};

// Cuts bytes into symbols of `width` bits (1 .. 16) through a bit stream whose bit k is bit
// (k mod 8) of byte k / 8 XOR `flip`, least significant bit first; symbol j takes stream bits
// width * j .. width * j + width - 1, the first of them as its bit 0. Only the first `bits`
// stream bits are read, and none past the end of `bytes`; the symbol bits past them are 0.
// Fills every entry of `symbols`.
void unpack_symbols(std::span<const u8> bytes, std::size_t bits, u8 flip, unsigned width, std::span<u16> symbols);

// The reverse: the symbols in order, each `width` bits least significant bit first, form one
// bit stream; byte q of `bytes` takes stream bits 8q .. 8q + 7 (bit 8q as its bit 0), XOR
// `flip`. Fills every byte of `bytes`; stream bits past the last symbol are 0.
void pack_symbols(std::span<const u16> symbols, unsigned width, u8 flip, std::span<u8> bytes);

} // namespace ecc
