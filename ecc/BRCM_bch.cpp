/*
 * Turns a field degree and a correction strength into a code of the shared engine and runs
 * messages through it. The generator tables and the encoder take their code from the same lookup,
 * so they accept the same m and t. The 528-byte variant derives k and the byte counts from t and
 * leaves the rest to the general encoder. The byte-group reversal stands apart from the codes.
 */
#include "ecc/BRCM_bch.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "ecc/bch_engine.h"

namespace {
constexpr int kMinT = 1, kMaxT = 40;
constexpr int kMaxCodeBits = 16384;
constexpr u32 kPoly13 = 0x201B;
constexpr u32 kPoly14 = 0x5803;

// General code word: 4224 bits = 528 bytes over GF(2^14).
constexpr int kGeneralM = 14;
constexpr int kGeneralN = 4224;
constexpr int kGeneralBytes = 528;

const ecc::BchCode* code_of(int m, int t)
{
    if ((m != 13 && m != 14) || t < kMinT || t > kMaxT)
        return nullptr;
    const ecc::BchCode* code = ecc::BchCode::get(static_cast<unsigned>(m), static_cast<unsigned>(t), m == 13 ? kPoly13 : kPoly14);
    // A generator of lower degree than m * t counts as no code, because the encoder places the
    // parity by n - k = m * t.
    return code && code->parity_bits() == static_cast<unsigned>(m * t) ? code : nullptr;
}

bool data_bit(const unsigned char* data, int c) { return (data[c / 8] >> (7 - c % 8)) & 1; }
} // namespace

std::span<const u32> GtxTable::words() const
{
    const ecc::BchCode* code = code_of(m, t);
    if (!code)
        return {};
    static std::mutex mutex;
    static std::array<std::vector<u32>, 2 * kMaxT> tables;
    std::lock_guard lock(mutex);
    // m = 13 takes slots 0 to 39 and m = 14 slots 40 to 79, so (14, 1) is slot 40. A filled vector
    // is not changed again, which keeps spans handed out earlier valid.
    std::vector<u32>& words = tables[static_cast<std::size_t>((m - 13) * kMaxT + t - 1)];
    if (words.empty())
        words.assign(code->generator().begin(), code->generator().end());
    return words;
}

int BRCM_bch(const unsigned char* data, unsigned char* ecc, int m, int n, int k, int t, int dataBytes,
             int eccBytes)
{
    const ecc::BchCode* code = code_of(m, t);
    if (!code || k <= 0 || n > kMaxCodeBits || n - k != m * t || dataBytes < 0 || dataBytes > k / 8 ||
        eccBytes < 0 || 8L * eccBytes > n)
        return -1;
    ecc::BchEncoder enc(*code);
    enc.update({data, static_cast<std::size_t>(dataBytes)}, ecc::BitOrder::MsbFirst);
    enc.update_zero_bits(static_cast<unsigned>(k - 8 * dataBytes));
    const ecc::BchLayout layout{.parity = ecc::BitOrder::MsbFirst, .align = ecc::Align::Right};
    enc.store({ecc, static_cast<std::size_t>(eccBytes)}, layout);
    // Bits of the number above the parity are the code word's message coefficients x^s.
    for (int p = n - k; p < 8 * eccBytes; ++p) {
        // For t = 2 in the 528-byte layout, k is 4196 with 524 data bytes: p = 28 to 31 gives c =
        // 4195 to 4192, past the last data bit 4191, so these bits stay 0.
        const int c = k - 1 - (p - (n - k)); // the coefficient's place in the data bits
        if (c < 8 * dataBytes && data_bit(data, c))
            ecc[eccBytes - 1 - p / 8] = static_cast<unsigned char>(ecc[eccBytes - 1 - p / 8] | (1u << (p % 8)));
    }
    return 0;
}

int BCH_ECC_General(const unsigned char* data, unsigned char* ecc, int t, unsigned char* eccLen)
{
    if (t < kMinT || t > kMaxT)
        return -1;
    const int k = kGeneralN - kGeneralM * t;
    const int dataBytes = k / 8;
    *eccLen = static_cast<unsigned char>(kGeneralBytes - dataBytes);
    return BRCM_bch(data, ecc, kGeneralM, kGeneralN, k, t, dataBytes, kGeneralBytes - dataBytes);
}

int Swap4Byte(unsigned char* buf, u32 len, unsigned char* dst)
{
    unsigned char* target = buf;
    if (dst) {
        // dst may overlap buf.
        std::memmove(dst, buf, len);
        target = dst;
    }
    if (len % 4 != 0)
        return 0;
    for (u32 i = 0; i < len; i += 4) {
        std::swap(target[i], target[i + 3]);
        std::swap(target[i + 1], target[i + 2]);
    }
    return 1;
}
