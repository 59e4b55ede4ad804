// The binary BCH engine shared by every BCH codec of the module: a narrow-sense, systematic
// binary BCH code over GF(2^m) correcting t bit errors, its generator polynomial (the product
// of the minimal polynomials of alpha, alpha^3, ..., alpha^(2t-1)), and a table-driven encoder
// that advances the division by 64 message bits per step.
//
// The codecs differ only in how bytes map to polynomial coefficients; `BchLayout` says how:
// - the message: each byte enters most significant bit first (bit 7 is the higher power) or
//   least significant bit first; the first byte holds the highest powers;
// - the parity: its coefficients in descending degree form a bit stream of parity_bits bits,
//   placed into the output's 8 * N bits flush left (padding at the end; extra stream bits at
//   the end are dropped) or flush right (padding in front; extra leading bits dropped), packed
//   8 bits per byte in the parity bit order, and the bytes optionally stored in reverse order.
//
// A code may also take the root alpha^0 = 1: its generator is then multiplied by (x + 1), one
// parity bit more, and every code word has an even number of ones.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "ecc/gf2m.h"
#include "platform/types.h"

namespace ecc {

enum class BitOrder : u8 {
    MsbFirst, // bit 7 of a byte comes first (is the higher power)
    LsbFirst, // bit 0 of a byte comes first
};

enum class Align : u8 {
    Left,  // the parity starts at the first output bit
    Right, // the parity ends at the last output bit
};

struct BchLayout {
    BitOrder message = BitOrder::MsbFirst;
    BitOrder parity = BitOrder::MsbFirst;
    bool parity_reversed = false; // output bytes in reverse order
    Align align = Align::Left;
};

class BchCode {
public:
    // Largest generator degree the encoder's remainder holds.
    static constexpr unsigned kMaxParityBits = 1024;

    // The code of field degree m (primitive polynomial poly, 0: the default of m) and
    // correction t, its generator multiplied by (x + 1) when `times_x_plus_1`, built once and
    // kept. Null when the field does not exist, t is 0, or the generator's degree passes
    // kMaxParityBits.
    static const BchCode* get(unsigned m, unsigned t, u32 poly = 0, bool times_x_plus_1 = false);

    const GaloisField& field() const { return *field_; }
    unsigned m() const { return field_->m(); }
    unsigned t() const { return t_; }
    // Degree of the generator: m * t unless minimal polynomials coincide, one more with the
    // factor (x + 1).
    unsigned parity_bits() const { return parity_bits_; }
    unsigned parity_bytes() const { return (parity_bits_ + 7) / 8; }
    // Exponents of the generator's roots, ascending: every conjugate of alpha^1 .. alpha^(2t),
    // and 0 first with the factor (x + 1).
    const std::vector<u32>& roots() const { return roots_; }
    // Coefficients 0 or 1 of the generator, index = power of x, parity_bits() + 1 entries.
    const std::vector<u8>& generator() const { return generator_; }

    // Parity of a whole message into out (all of out is written).
    void encode(std::span<const u8> message, std::span<u8> out, const BchLayout& layout = {}) const;

private:
    BchCode(const GaloisField& field, unsigned t, bool times_x_plus_1);

    friend class BchEncoder;
    static constexpr unsigned kMaxWords = kMaxParityBits / 64;
    // Byte tables of the encoder: one for each byte of a 64-bit step.
    static constexpr unsigned kStepTables = 8;

    void build_tables();

    const GaloisField* field_;
    unsigned t_;
    unsigned parity_bits_ = 0;
    unsigned words_ = 0; // 64-bit words of the remainder
    std::vector<u32> roots_;
    std::vector<u8> generator_;
    // Remainder tables: entry v of table b is (v * x^(8b)) * x^parity_bits mod g, flush left
    // in `words_` words; table b serves bits 8b .. 8b + 7 of a 64-bit step, table 0 also a
    // single byte.
    std::vector<u64> tables_;
    // The same tables for a remainder kept reflected (each word's bits reversed), which takes
    // least-significant-bit-first bytes as they are: table k serves byte k of a little-endian
    // 64-bit step, table 7 also a single byte.
    std::vector<u64> reflected_tables_;
};

// A division in progress: feed message bytes (and bits), then take the parity.
class BchEncoder {
public:
    explicit BchEncoder(const BchCode& code) : code_(code) {}

    void update(std::span<const u8> bytes, BitOrder order);
    // `count` message bits of value 0 (they shift the remainder by x^count).
    void update_zero_bits(unsigned count);
    // One message bit.
    void update_bit(bool bit);
    // The remainder into out by the layout's parity fields (all of out is written).
    void store(std::span<u8> out, const BchLayout& layout) const;
    // Coefficient of x^degree of the remainder.
    bool coefficient(unsigned degree) const;

private:
    // Puts the remainder into the form the next bytes need.
    void set_reflected(bool reflected);
    // The remainder in its plain form.
    std::array<u64, BchCode::kMaxWords> plain() const;

    const BchCode& code_;
    // The remainder flush left: bit 63 of word 0 is the coefficient of x^(parity_bits - 1);
    // the bits after the last coefficient stay 0. While `reflected_`, each word's bits are
    // reversed (bit 0 of word 0 holds that coefficient), the form least-significant-bit-first
    // bytes divide in without reversing them.
    std::array<u64, BchCode::kMaxWords> rem_{};
    bool reflected_ = false;
};

// Byte with its bit order reversed (bit j to bit 7 - j).
u8 reverse_bits8(u8 v);

} // namespace ecc
