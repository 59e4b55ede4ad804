/*
 * Builds and caches Reed-Solomon encoders, computes parity symbols and converts between bytes and
 * symbols. A caller gets an encoder, turns its bytes into symbols, calls remainder and packs the
 * parity. The constructor prepares the generator and its logarithms once, and remainder only reads
 * them.
 */
#include "ecc/reed_solomon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace ecc {

const ReedSolomonEncoder* ReedSolomonEncoder::get(unsigned m, u32 poly, unsigned roots, unsigned first_root)
{
    const GaloisField* field = GaloisField::get(m, poly);
    // Tested here so that a bad root count returns null instead of reaching the constructor's
    // throw.
    if (field == nullptr || roots == 0 || roots >= field->n())
        return nullptr;
    static std::mutex mutex;
    static std::map<std::tuple<unsigned, u32, unsigned, unsigned>, std::unique_ptr<ReedSolomonEncoder>> cache;
    // Guards both the lookup and the construction. Entries are not erased, so the returned pointer
    // stays valid after the lock is released.
    std::lock_guard lock(mutex);
    auto& slot = cache[{m, field->poly(), roots, first_root}];
    if (!slot)
        slot = std::make_unique<ReedSolomonEncoder>(*field, roots, first_root);
    return slot.get();
}

ReedSolomonEncoder::ReedSolomonEncoder(const GaloisField& field, unsigned roots, unsigned first_root)
    : field_(&field)
{
    if (roots == 0 || roots >= field.n())
        throw std::invalid_argument("Reed-Solomon code with no room for its parity symbols");
    // Multiply 1 by (x + alpha^(first_root + i)) for i = 0 .. roots - 1.
    generator_.assign(roots + 1, 0);
    generator_[0] = 1;
    for (unsigned i = 1; i <= roots; ++i) {
        const u32 root = field.alpha_pow(first_root + i - 1);
        // Runs downward because generator_[k - 1] must still be the old coefficient. With
        // first_root 0, two roots and alpha = 2, g(x) goes from x + 1 to x^2 + 3x + 2.
        for (unsigned k = i; k > 0; --k)
            generator_[k] = generator_[k - 1] ^ field.mul(root, generator_[k]);
        generator_[0] = field.mul(root, generator_[0]);
    }
    generator_log_.resize(roots);
    // Logs of nonzero elements lie below n, so n is free to mark a zero coefficient.
    for (unsigned k = 0; k < roots; ++k)
        generator_log_[k] = generator_[k] == 0 ? field.n() : field.log(generator_[k]);
}

void ReedSolomonEncoder::remainder(std::span<const u16> message, std::span<u16> parity) const
{
    const std::size_t r = generator_log_.size();
    if (parity.size() != r)
        throw std::length_error("Reed-Solomon parity buffer of the wrong length");
    const u32 n = field_->n();
    for (auto& p : parity)
        p = 0;
    // Division by g(x) in a feedback shift register: parity[r - 1] is the coefficient about
    // to leave; a nonzero feedback f adds f * g(x) below it.
    for (const u16 symbol : message) {
        // n is 2^m - 1, so it also serves as the mask for the low m bits.
        const u32 f = (symbol & n) ^ parity[r - 1];
        // Zero has no logarithm, so this case must be a plain shift.
        if (f == 0) {
            for (std::size_t i = r - 1; i > 0; --i)
                parity[i] = parity[i - 1];
            parity[0] = 0;
            continue;
        }
        const u32 lf = field_->log(f);
        const auto term = [&](std::size_t i) -> u32 {
            return generator_log_[i] == n ? 0 : field_->alpha_pow(lf + generator_log_[i]);
        };
        // Downward again, so each step reads the old neighbour. For g(x) = x^2 + 3x + 2, the
        // single symbol 1 leaves parity {2, 3}.
        for (std::size_t i = r - 1; i > 0; --i)
            parity[i] = static_cast<u16>(parity[i - 1] ^ term(i));
        parity[0] = static_cast<u16>(term(0));
    }
}

void unpack_symbols(std::span<const u8> bytes, std::size_t bits, u8 flip, unsigned width, std::span<u16> symbols)
{
    bits = std::min(bits, 8 * bytes.size());
    std::size_t k = 0; // stream bit
    for (auto& s : symbols) {
        u32 v = 0;
        // The flip touches only bits that are read, so padding stays 0 even with flip 0xFF. At
        // width 10, symbol 1 starts at bit 2 of byte 1.
        for (unsigned b = 0; b < width && k < bits; ++b, ++k)
            v |= u32{static_cast<u8>(bytes[k / 8] ^ flip) >> (k % 8) & 1u} << b;
        s = static_cast<u16>(v);
    }
}

void pack_symbols(std::span<const u16> symbols, unsigned width, u8 flip, std::span<u8> bytes)
{
    for (auto& b : bytes)
        b = 0;
    std::size_t k = 0; // stream bit
    for (const u16 s : symbols)
        for (unsigned b = 0; b < width && k < 8 * bytes.size(); ++b, ++k)
            bytes[k / 8] = static_cast<u8>(bytes[k / 8] | ((s >> b) & 1u) << (k % 8));
    // Applied after all the ORs, so unused tail bits take the flip value too: 1 with flip 0xFF.
    for (auto& b : bytes)
        b ^= flip;
}

} // namespace ecc
