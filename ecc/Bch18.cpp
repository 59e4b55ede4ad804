/*
 * Computes parity with one fixed code, from packed bytes or from arrays holding one bit per byte,
 * and builds and checks the page layout that carries it. The divisions take their code from one
 * accessor, which fetches and checks it on first use. Building and checking a page go through the
 * same block encoder, so both agree on bit order and padding.
 */
#include "ecc/Bch18.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "ecc/bch_engine.h"

namespace {

constexpr unsigned kM = 14;
constexpr unsigned kT = 18;
constexpr u32 kPoly = 0x402B; // x^14 + x^5 + x^3 + x + 1

// Message bytes least significant bit first; parity highest power first into bytes filled
// from bit 0, flush left (the unused bits of the last byte are 0).
constexpr ecc::BchLayout kLayout{.message = ecc::BitOrder::LsbFirst, .parity = ecc::BitOrder::LsbFirst};

const ecc::BchCode& code()
{
    static const ecc::BchCode* const c = [] {
        const ecc::BchCode* p = ecc::BchCode::get(kM, kT, kPoly);
        // The parity arrays and loops below are sized for 252 bits, so a code of another degree
        // must not get past this point. If this throws, the static stays uninitialised and the
        // next call tries again.
        if (p == nullptr || p->parity_bits() != kBch18ParityBits)
            throw std::logic_error("BCH-18 code over GF(2^14) without 252 parity bits");
        return p;
    }();
    return *c;
}

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

// Bytes a conversion covers: none for a count of 0 or less; the arrays hold them all.
std::size_t byte_count(int nbytes, std::size_t bytes, std::size_t bits)
{
    if (nbytes <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(nbytes);
    // Dividing the bit count avoids the overflow that 8 * n could run into; 15 entries count as
    // one whole byte.
    if (bytes < n || bits / 8 < n)
        throw std::length_error("bit array conversion: arrays shorter than the count");
    return n;
}

} // namespace

std::span<const u8, kBch18ParityBits + 1> g_1()
{
    static const std::array<u8, kBch18ParityBits + 1> table = [] {
        std::array<u8, kBch18ParityBits + 1> t{};
        const std::vector<u8>& g = code().generator(); // index = power of x
        // The engine's table ascends in powers, so it is read backwards: t[0] takes g[252] and
        // t[252] takes g[0].
        for (unsigned i = 0; i <= kBch18ParityBits; ++i)
            t[i] = g[kBch18ParityBits - i];
        return t;
    }();
    return table;
}

void bch_encoder(std::span<u8> codeword, std::span<const u8> message, int mode, int k, int n)
{
    check(mode == 0, "bch_encoder: mode 0 is the only generator");
    check(k >= 0 && n - k == static_cast<int>(kBch18ParityBits), "bch_encoder: n - k is not 252");
    const auto ku = static_cast<std::size_t>(k);
    if (message.size() < ku || codeword.size() < ku + kBch18ParityBits)
        throw std::length_error("bch_encoder: arrays shorter than the code word");

    // The message bits become bytes, least significant bit first; leading zero bits (which
    // leave the polynomial as it is) make the count a whole number of bytes.
    ecc::BchEncoder enc(code());
    std::array<u8, 64> chunk{};
    std::size_t filled = 0;
    unsigned acc = 0;
    // The padding zeros go in front by starting part-way into the first byte: k = 13 gives held =
    // 3, so message[0] lands in bit 3 and 3 + 13 bits fill two bytes.
    unsigned held = (8 - ku % 8) % 8;
    for (std::size_t i = 0; i < ku; ++i) {
        acc |= (message[i] & 1u) << held;
        if (++held < 8)
            continue;
        chunk[filled++] = static_cast<u8>(acc);
        acc = 0;
        held = 0;
        if (filled == chunk.size()) {
            enc.update(chunk, ecc::BitOrder::LsbFirst);
            filled = 0;
        }
    }
    // The padding has made whole bytes, so acc holds nothing here and only the 0 to 63 bytes of an
    // unfinished chunk remain.
    enc.update(std::span<const u8>(chunk).first(filled), ecc::BitOrder::LsbFirst);

    std::array<u8, kBch18ParityBytes> parity;
    enc.store(parity, kLayout);
    // The message has been read to its end before codeword is first written, so overlapping arrays
    // cannot disturb the parity; memmove covers a shifted overlap in the copy itself.
    if (codeword.data() != message.data())
        std::memmove(codeword.data(), message.data(), ku);
    for (unsigned j = 0; j < kBch18ParityBits; ++j)
        codeword[ku + j] = (parity[j / 8] >> (j % 8)) & 1u;
}

void data_expand_to_bit(std::span<const u8> bytes, std::span<u8> bits, int nbytes)
{
    const std::size_t n = byte_count(nbytes, bytes.size(), bits.size());
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned q = 0; q < 8; ++q)
            bits[8 * i + q] = (bytes[i] >> q) & 1u;
}

void data_contract_to_byte(std::span<const u8> bits, std::span<u8> bytes, int nbytes)
{
    const std::size_t n = byte_count(nbytes, bytes.size(), bits.size());
    // This also works in place: byte i is written only after entries 8i to 8i + 7 are read, and i
    // never lies beyond 8i.
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = 0;
        for (unsigned q = 0; q < 8; ++q)
            v |= (bits[8 * i + q] & 1u) << q;
        bytes[i] = static_cast<u8>(v);
    }
}

void Ecc_bch_1kIn_Out32Byte(std::span<const u8, kBch18DataBytes> data, std::span<u8, kBch18ParityBytes> ecc)
{
    code().encode(data, ecc, kLayout);
}

void GenEccReConstruct(std::span<u8> page)
{
    if (page.size() < kBch18PageBytes)
        throw std::length_error("GenEccReConstruct: page shorter than 2112 bytes");
    std::array<u8, kBch18ParityBytes> p0, p1;
    // Both parities are taken before anything moves, since the steps below overwrite the start of
    // the second half.
    Ecc_bch_1kIn_Out32Byte(page.first<kBch18DataBytes>(), p0);
    Ecc_bch_1kIn_Out32Byte(page.subspan<kBch18DataBytes, kBch18DataBytes>(), p1);
    u8* const second = page.data() + kBch18DataBytes;
    // The half moves up by only 32 bytes and overlaps itself, hence memmove. It must come before
    // p0 is copied, which lands on the half's old first 32 bytes.
    std::memmove(second + kBch18ParityBytes, second, kBch18DataBytes);
    std::copy(p0.begin(), p0.end(), second);
    std::copy(p1.begin(), p1.end(), second + kBch18ParityBytes + kBch18DataBytes);
}

std::vector<u8> Bch18PageData(std::span<const u8> page)
{
    if (page.size() < kBch18PageBytes)
        return {};
    constexpr std::size_t kCodeword = kBch18DataBytes + kBch18ParityBytes;
    std::vector<u8> data;
    data.reserve(2 * kBch18DataBytes);
    for (std::size_t c = 0; c < 2; ++c) {
        const std::span<const u8, kBch18DataBytes> half = page.subspan(c * kCodeword).first<kBch18DataBytes>();
        std::array<u8, kBch18ParityBytes> parity;
        Ecc_bch_1kIn_Out32Byte(half, parity);
        // Nothing is corrected here: one differing bit in either half, even among the four unused
        // parity bits, gives an empty result, and a first half already gathered is dropped.
        if (!std::equal(parity.begin(), parity.end(), page.begin() + static_cast<std::ptrdiff_t>(c * kCodeword + kBch18DataBytes)))
            return {};
        data.insert(data.end(), half.begin(), half.end());
    }
    return data;
}
