#include "ecc/bch_engine.h"

#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>


namespace ecc {

namespace {
constexpr std::array<u8, 256> make_reverse_table()
{
    std::array<u8, 256> r{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned x = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (v & (1u << j))
                x |= 0x80u >> j;
        r[v] = static_cast<u8>(x);
    }
    return r;
}
constexpr std::array<u8, 256> kReverse = make_reverse_table();

// Exponents of all conjugates of alpha^1 .. alpha^(2t), ascending.
std::vector<u32> conjugate_roots(u32 n, unsigned t)
{
    std::vector<bool> marked(n, false);
    for (u64 j = 1; j < 2 * u64{t}; j += 2) {
        u32 e = static_cast<u32>(j % n);
        while (!marked[e]) {
            marked[e] = true;
            e = static_cast<u32>((u64{e} * 2) % n);
        }
    }
    std::vector<u32> roots;
    for (u32 e = 0; e < n; ++e)
        if (marked[e])
            roots.push_back(e);
    return roots;
}

// The product of (x + alpha^e) over the roots; its coefficients are 0 or 1.
std::vector<u8> product_of_roots(const GaloisField& f, const std::vector<u32>& roots)
{
    std::vector<u32> g(roots.size() + 1, 0);
    g[0] = 1;
    std::size_t deg = 0;
    for (u32 e : roots) {
        const u32 a = f.alpha_pow(e);
        ++deg;
        g[deg] = g[deg - 1];
        for (std::size_t i = deg - 1; i > 0; --i)
            g[i] = g[i - 1] ^ f.mul(a, g[i]);
        g[0] = f.mul(a, g[0]);
    }
    std::vector<u8> bits(g.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        bits[i] = static_cast<u8>(g[i] & 1);
    return bits;
}
} // namespace

u8 reverse_bits8(u8 v) { return kReverse[v]; }

BchCode::BchCode(const GaloisField& field, unsigned t) : field_(&field), t_(t)
{
    roots_ = conjugate_roots(field.n(), t);
    parity_bits_ = static_cast<unsigned>(roots_.size());
    if (parity_bits_ == 0 || parity_bits_ > kMaxParityBits)
        return;
    words_ = (parity_bits_ + 63) / 64;
    generator_ = product_of_roots(field, roots_);
    build_tables();
}

void BchCode::build_tables()
{
    const unsigned p = parity_bits_;
    const unsigned w = words_;
    // basis[j] = x^(p + j) mod g, flush left; basis[0] is g without its leading term.
    std::vector<u64> basis(32 * std::size_t{w}, 0);
    for (unsigned d = 0; d < p; ++d)
        if (generator_[d]) {
            const unsigned s = p - 1 - d;
            basis[s / 64] |= u64{1} << (63 - s % 64);
        }
    for (unsigned j = 1; j < 32; ++j) {
        const u64* prev = &basis[(j - 1) * std::size_t{w}];
        u64* cur = &basis[j * std::size_t{w}];
        const bool carry = prev[0] >> 63;
        for (unsigned i = 0; i < w; ++i)
            cur[i] = (prev[i] << 1) | (i + 1 < w ? prev[i + 1] >> 63 : 0);
        if (carry)
            for (unsigned i = 0; i < w; ++i)
                cur[i] ^= basis[i];
    }
    tables_.assign(4 * 256 * std::size_t{w}, 0);
    for (unsigned b = 0; b < 4; ++b)
        for (unsigned v = 1; v < 256; ++v) {
            u64* entry = &tables_[(b * 256 + v) * std::size_t{w}];
            const u64* rest = &tables_[(b * 256 + (v & (v - 1))) * std::size_t{w}];
            const u64* bit = &basis[(8 * b + static_cast<unsigned>(std::countr_zero(v))) * std::size_t{w}];
            for (unsigned i = 0; i < w; ++i)
                entry[i] = rest[i] ^ bit[i];
        }
}

const BchCode* BchCode::get(unsigned m, unsigned t, u32 poly)
{
    const GaloisField* field = GaloisField::get(m, poly);
    if (!field || t == 0)
        return nullptr;
    static std::mutex mutex;
    static std::map<std::tuple<unsigned, u32, unsigned>, std::unique_ptr<BchCode>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[{m, field->poly(), t}];
    if (!slot)
        slot.reset(new BchCode(*field, t));
    return slot->words_ ? slot.get() : nullptr;
}

void BchCode::encode(std::span<const u8> message, std::span<u8> out, const BchLayout& layout) const
{
    BchEncoder enc(*this);
    enc.update(message, layout.message);
    enc.store(out, layout);
}

namespace {
// The division over whole bytes with the remainder in W local words: 32 message bits per step,
// then single bytes. `load` gives a byte in message order (bit 7 the highest power).
template <unsigned W, typename Load>
void divide(u64* remainder, const u64* tables, const u8* p, std::size_t left, Load load)
{
    u64 r[W];
    for (unsigned i = 0; i < W; ++i)
        r[i] = remainder[i];
    for (; left >= 4; left -= 4, p += 4) {
        const u32 bits = (u32{load(p[0])} << 24) | (u32{load(p[1])} << 16) | (u32{load(p[2])} << 8) | load(p[3]);
        const u32 top = static_cast<u32>(r[0] >> 32) ^ bits;
        const u64* t0 = tables + (0 * 256 + (top & 0xFF)) * W;
        const u64* t1 = tables + (1 * 256 + ((top >> 8) & 0xFF)) * W;
        const u64* t2 = tables + (2 * 256 + ((top >> 16) & 0xFF)) * W;
        const u64* t3 = tables + (3 * 256 + (top >> 24)) * W;
        for (unsigned i = 0; i + 1 < W; ++i)
            r[i] = ((r[i] << 32) | (r[i + 1] >> 32)) ^ t0[i] ^ t1[i] ^ t2[i] ^ t3[i];
        r[W - 1] = (r[W - 1] << 32) ^ t0[W - 1] ^ t1[W - 1] ^ t2[W - 1] ^ t3[W - 1];
    }
    for (; left > 0; --left, ++p) {
        const u8 top = static_cast<u8>((r[0] >> 56) ^ load(*p));
        const u64* t0 = tables + std::size_t{top} * W;
        for (unsigned i = 0; i + 1 < W; ++i)
            r[i] = ((r[i] << 8) | (r[i + 1] >> 56)) ^ t0[i];
        r[W - 1] = (r[W - 1] << 8) ^ t0[W - 1];
    }
    for (unsigned i = 0; i < W; ++i)
        remainder[i] = r[i];
}

template <typename Load, unsigned... W>
void divide_any(unsigned words, u64* remainder, const u64* tables, const u8* p, std::size_t left, Load load,
                std::integer_sequence<unsigned, W...>)
{
    // Calls the instance for the code's word count (1 .. kMaxWords).
    ((words == W + 1 ? divide<W + 1>(remainder, tables, p, left, load) : void()), ...);
}
} // namespace

void BchEncoder::update(std::span<const u8> bytes, BitOrder order)
{
    constexpr auto all = std::make_integer_sequence<unsigned, BchCode::kMaxWords>{};
    const u64* tables = code_.tables_.data();
    if (order == BitOrder::MsbFirst)
        divide_any(code_.words_, rem_.data(), tables, bytes.data(), bytes.size(), [](u8 b) { return b; }, all);
    else
        divide_any(code_.words_, rem_.data(), tables, bytes.data(), bytes.size(), [](u8 b) { return kReverse[b]; }, all);
}

void BchEncoder::update_zero_bits(unsigned count)
{
    const unsigned w = code_.words_;
    const u64* g = &code_.tables_[std::size_t{1} * w]; // x^parity_bits mod g
    for (; count > 0; --count) {
        const bool top = rem_[0] >> 63;
        for (unsigned i = 0; i + 1 < w; ++i)
            rem_[i] = (rem_[i] << 1) | (rem_[i + 1] >> 63);
        rem_[w - 1] <<= 1;
        if (top)
            for (unsigned i = 0; i < w; ++i)
                rem_[i] ^= g[i];
    }
}

bool BchEncoder::coefficient(unsigned degree) const
{
    const unsigned s = code_.parity_bits_ - 1 - degree;
    return (rem_[s / 64] >> (63 - s % 64)) & 1;
}

void BchEncoder::store(std::span<u8> out, const BchLayout& layout) const
{
    const long p = code_.parity_bits_;
    const long total = 8 * static_cast<long>(out.size());
    const long offset = layout.align == Align::Right ? total - p : 0;
    const std::size_t n = out.size();
    for (std::size_t b = 0; b < n; ++b) {
        unsigned v = 0;
        for (unsigned k = 0; k < 8; ++k) {
            const long s = 8 * static_cast<long>(b) + k - offset;
            if (s < 0 || s >= p)
                continue;
            const bool bit = (rem_[static_cast<std::size_t>(s) / 64] >> (63 - s % 64)) & 1;
            if (bit)
                v |= layout.parity == BitOrder::MsbFirst ? 0x80u >> k : 1u << k;
        }
        out[layout.parity_reversed ? n - 1 - b : b] = static_cast<u8>(v);
    }
}

} // namespace ecc
