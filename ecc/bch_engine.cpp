#include "ecc/bch_engine.h"

#include "platform/endian.h"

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

// A 64-bit word with its bit order reversed (bit j to bit 63 - j).
u64 reverse_bits64(u64 v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return __builtin_bswap64(v);
}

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

BchCode::BchCode(const GaloisField& field, unsigned t, bool times_x_plus_1) : field_(&field), t_(t)
{
    roots_ = conjugate_roots(field.n(), t);
    if (times_x_plus_1 && (roots_.empty() || roots_.front() != 0))
        roots_.insert(roots_.begin(), 0); // alpha^0 = 1: the factor (x + 1)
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
    std::vector<u64> basis(8 * kStepTables * std::size_t{w}, 0);
    for (unsigned d = 0; d < p; ++d)
        if (generator_[d]) {
            const unsigned s = p - 1 - d;
            basis[s / 64] |= u64{1} << (63 - s % 64);
        }
    for (unsigned j = 1; j < 8 * kStepTables; ++j) {
        const u64* prev = &basis[(j - 1) * std::size_t{w}];
        u64* cur = &basis[j * std::size_t{w}];
        const bool carry = prev[0] >> 63;
        for (unsigned i = 0; i < w; ++i)
            cur[i] = (prev[i] << 1) | (i + 1 < w ? prev[i + 1] >> 63 : 0);
        if (carry)
            for (unsigned i = 0; i < w; ++i)
                cur[i] ^= basis[i];
    }
    tables_.assign(kStepTables * 256 * std::size_t{w}, 0);
    for (unsigned b = 0; b < kStepTables; ++b)
        for (unsigned v = 1; v < 256; ++v) {
            u64* entry = &tables_[(b * 256 + v) * std::size_t{w}];
            const u64* rest = &tables_[(b * 256 + (v & (v - 1))) * std::size_t{w}];
            const u64* bit = &basis[(8 * b + static_cast<unsigned>(std::countr_zero(v))) * std::size_t{w}];
            for (unsigned i = 0; i < w; ++i)
                entry[i] = rest[i] ^ bit[i];
        }
    // Byte k of a reflected step holds, bit-reversed, the bits byte 7 - k holds in a plain one.
    reflected_tables_.assign(tables_.size(), 0);
    for (unsigned k = 0; k < kStepTables; ++k)
        for (unsigned v = 0; v < 256; ++v) {
            const u64* plain = &tables_[((kStepTables - 1 - k) * 256 + kReverse[v]) * std::size_t{w}];
            u64* entry = &reflected_tables_[(k * 256 + v) * std::size_t{w}];
            for (unsigned i = 0; i < w; ++i)
                entry[i] = reverse_bits64(plain[i]);
        }
}

const BchCode* BchCode::get(unsigned m, unsigned t, u32 poly, bool times_x_plus_1)
{
    const GaloisField* field = GaloisField::get(m, poly);
    if (!field || t == 0)
        return nullptr;
    static std::mutex mutex;
    static std::map<std::tuple<unsigned, u32, unsigned, bool>, std::unique_ptr<BchCode>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[{m, field->poly(), t, times_x_plus_1}];
    if (!slot)
        slot.reset(new BchCode(*field, t, times_x_plus_1));
    return slot->words_ ? slot.get() : nullptr;
}

void BchCode::encode(std::span<const u8> message, std::span<u8> out, const BchLayout& layout) const
{
    BchEncoder enc(*this);
    enc.update(message, layout.message);
    enc.store(out, layout);
}

namespace {
// The division over whole bytes with the remainder in W local words. A step takes 64 message
// bits: they meet the remainder's first word, each of their eight bytes selects the remainder
// of its eight powers from its own table, and the remainder moves up one whole word (so no bit
// shifting). The last bytes go one at a time. `Order` gives the 64-bit words in the
// remainder's form, where a single byte meets the remainder, and how the remainder moves by
// one byte.
template <unsigned W, typename Order>
void divide(u64* remainder, const u64* tables, const u8* p, std::size_t left)
{
    u64 r[W];
    for (unsigned i = 0; i < W; ++i)
        r[i] = remainder[i];
    for (; left >= 8; left -= 8, p += 8) {
        const u64 top = r[0] ^ Order::word(p);
        const u64* t0 = tables + (0 * 256 + (top & 0xFF)) * W;
        const u64* t1 = tables + (1 * 256 + ((top >> 8) & 0xFF)) * W;
        const u64* t2 = tables + (2 * 256 + ((top >> 16) & 0xFF)) * W;
        const u64* t3 = tables + (3 * 256 + ((top >> 24) & 0xFF)) * W;
        const u64* t4 = tables + (4 * 256 + ((top >> 32) & 0xFF)) * W;
        const u64* t5 = tables + (5 * 256 + ((top >> 40) & 0xFF)) * W;
        const u64* t6 = tables + (6 * 256 + ((top >> 48) & 0xFF)) * W;
        const u64* t7 = tables + (7 * 256 + (top >> 56)) * W;
#pragma GCC unroll 16
        for (unsigned i = 0; i < W; ++i)
            r[i] = (i + 1 < W ? r[i + 1] : 0) ^ ((t0[i] ^ t1[i]) ^ (t2[i] ^ t3[i])) ^ ((t4[i] ^ t5[i]) ^ (t6[i] ^ t7[i]));
    }
    for (; left > 0; --left, ++p) {
        const u8 top = static_cast<u8>(Order::first_byte(r[0]) ^ *p);
        const u64* t = tables + (Order::kByteTable * 256 + std::size_t{top}) * W;
#pragma GCC unroll 16
        for (unsigned i = 0; i < W; ++i)
            r[i] = Order::shift_byte(r[i], i + 1 < W ? r[i + 1] : 0) ^ t[i];
    }
    for (unsigned i = 0; i < W; ++i)
        remainder[i] = r[i];
}

// Message bytes most significant bit first, the remainder plain: a word is the eight bytes
// big-endian, the first byte meets the remainder's top bits.
struct MsbFirstOrder {
    static constexpr unsigned kByteTable = 0;
    static u64 word(const u8* p) { return load_be64(p); }
    static u8 first_byte(u64 r0) { return static_cast<u8>(r0 >> 56); }
    static u64 shift_byte(u64 word, u64 next) { return (word << 8) | (next >> 56); }
};

// Message bytes least significant bit first, the remainder reflected: a word is the eight
// bytes little-endian, the first byte meets the remainder's low bits.
struct LsbFirstOrder {
    static constexpr unsigned kByteTable = 7;
    static u64 word(const u8* p) { return load_le64(p); }
    static u8 first_byte(u64 r0) { return static_cast<u8>(r0); }
    static u64 shift_byte(u64 word, u64 next) { return (word >> 8) | (next << 56); }
};

template <typename Order, unsigned... W>
void divide_any(unsigned words, u64* remainder, const u64* tables, const u8* p, std::size_t left,
                std::integer_sequence<unsigned, W...>)
{
    // Calls the instance for the code's word count (1 .. kMaxWords).
    ((words == W + 1 ? divide<W + 1, Order>(remainder, tables, p, left) : void()), ...);
}

// Bits [q, q + 8) of the remainder's bit stream (bit 0 the first, the coefficient of the
// highest power), bits outside the stream's words 0.
u8 stream_byte(const u64* rem, unsigned words, long q)
{
    const long end = 64 * static_cast<long>(words);
    if (q >= 0 && q + 8 <= end) {
        const std::size_t w = static_cast<std::size_t>(q) / 64;
        const unsigned off = static_cast<unsigned>(q % 64);
        if (off <= 56)
            return static_cast<u8>(rem[w] >> (56 - off));
        return static_cast<u8>((rem[w] << (off - 56)) | (rem[w + 1] >> (120 - off)));
    }
    unsigned v = 0;
    for (long k = 0; k < 8; ++k) {
        const long s = q + k;
        if (s >= 0 && s < end && ((rem[s / 64] >> (63 - s % 64)) & 1))
            v |= 0x80u >> k;
    }
    return static_cast<u8>(v);
}
} // namespace

void BchEncoder::update(std::span<const u8> bytes, BitOrder order)
{
    constexpr auto all = std::make_integer_sequence<unsigned, BchCode::kMaxWords>{};
    set_reflected(order == BitOrder::LsbFirst);
    if (order == BitOrder::MsbFirst)
        divide_any<MsbFirstOrder>(code_.words_, rem_.data(), code_.tables_.data(), bytes.data(), bytes.size(), all);
    else
        divide_any<LsbFirstOrder>(code_.words_, rem_.data(), code_.reflected_tables_.data(), bytes.data(),
                                  bytes.size(), all);
}

void BchEncoder::set_reflected(bool reflected)
{
    if (reflected == reflected_)
        return;
    for (unsigned i = 0; i < code_.words_; ++i)
        rem_[i] = reverse_bits64(rem_[i]);
    reflected_ = reflected;
}

std::array<u64, BchCode::kMaxWords> BchEncoder::plain() const
{
    std::array<u64, BchCode::kMaxWords> r = rem_;
    if (reflected_)
        for (unsigned i = 0; i < code_.words_; ++i)
            r[i] = reverse_bits64(r[i]);
    return r;
}

void BchEncoder::update_zero_bits(unsigned count)
{
    for (; count > 0; --count)
        update_bit(false);
}

void BchEncoder::update_bit(bool bit)
{
    set_reflected(false);
    const unsigned w = code_.words_;
    const u64* g = &code_.tables_[std::size_t{1} * w]; // x^parity_bits mod g
    const bool top = ((rem_[0] >> 63) != 0) != bit;
    for (unsigned i = 0; i + 1 < w; ++i)
        rem_[i] = (rem_[i] << 1) | (rem_[i + 1] >> 63);
    rem_[w - 1] <<= 1;
    if (top)
        for (unsigned i = 0; i < w; ++i)
            rem_[i] ^= g[i];
}

bool BchEncoder::coefficient(unsigned degree) const
{
    const unsigned s = code_.parity_bits_ - 1 - degree;
    return (plain()[s / 64] >> (63 - s % 64)) & 1;
}

void BchEncoder::store(std::span<u8> out, const BchLayout& layout) const
{
    // The remainder's bits after the last coefficient are 0, so the stream reads as the
    // parity followed by padding; a right-aligned parity starts before the first output bit.
    const std::array<u64, BchCode::kMaxWords> rem = plain();
    const long total = 8 * static_cast<long>(out.size());
    const long offset = layout.align == Align::Right ? total - static_cast<long>(code_.parity_bits_) : 0;
    const std::size_t n = out.size();
    const bool lsb = layout.parity == BitOrder::LsbFirst;
    for (std::size_t b = 0; b < n; ++b) {
        const long q = 8 * static_cast<long>(b) - offset;
        const u8 v = q >= static_cast<long>(code_.parity_bits_) ? 0 : stream_byte(rem.data(), code_.words_, q);
        out[layout.parity_reversed ? n - 1 - b : b] = lsb ? kReverse[v] : v;
    }
}

} // namespace ecc
