// The shared binary BCH engine against the independent model: generators, roots, layouts of
// message and parity bits, and code words with zero syndromes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecc/bch_engine.h"
#include "tests/ecc/bch_reference.h"

using ecc::Align;
using ecc::BchCode;
using ecc::BchEncoder;
using ecc::BchLayout;
using ecc::BitOrder;

namespace {

// A code to build and the generator degree it must have. The same rows drive the generator,
// syndrome and length tests, so a row added here is checked in all three against the reference
// model.
struct CodeCase {
    unsigned m;
    u32 poly;
    unsigned t;
    unsigned degree;
};

// The degree is m * t while the t minimal polynomials are distinct, as in 13 * 16 = 208; the last
// row expects 20 instead of 25. Degrees 13, 20 and 52 leave a partly filled last parity byte, the
// others end on a byte boundary.
const CodeCase kCodes[] = {
    {13, 0x201B, 1, 13},  {13, 0x201B, 4, 52},  {13, 0x201B, 8, 104},  {13, 0x201B, 16, 208},
    {14, 0x5803, 4, 56},  {14, 0x402B, 8, 112}, {14, 0x5803, 40, 560}, {15, 0x8003, 16, 240},
    {5, 0x25, 5, 20}, // alpha^9 is a conjugate of alpha^5: one minimal polynomial less
};

TEST(BchEngine, GeneratorIsTheProductOfTheMinimalPolynomials)
{
    for (const auto& c : kCodes) {
        SCOPED_TRACE(testing::Message() << "m=" << c.m << " t=" << c.t);
        const BchCode* code = BchCode::get(c.m, c.t, c.poly);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->parity_bits(), c.degree);
        EXPECT_EQ(code->parity_bytes(), (c.degree + 7) / 8);
        EXPECT_EQ(code->generator(), bchref::generator(c.m, c.poly, c.t));
    }
}

TEST(BchEngine, TheFirstGeneratorIsTheFieldPolynomial)
{
    // Coefficients run from x^0 upward, one per element: 0x201B has bits 0, 1, 3, 4 and 13 set.
    // With t = 1 the product holds a single minimal polynomial, that of alpha, which is the field
    // polynomial itself.
    const std::vector<u8> x13 = {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}; // 0x201B
    EXPECT_EQ(BchCode::get(13, 1, 0x201B)->generator(), x13);
    EXPECT_EQ(BchCode::get(13, 1)->generator(), x13); // the default of degree 13
}

// Generator constants as hexadecimal numbers, bit i = coefficient of x^i.
TEST(BchEngine, GeneratorConstants)
{
    const struct {
        unsigned m;
        u32 poly;
        unsigned t;
        const char* hex;
    } cases[] = {
        {13, 0x201B, 4, "14523043AB86AB"},
        {13, 0x201B, 8, "115F914E07B0C138741C5C4FB23"},
        {14, 0x5803, 4, "1B98B3A06375B75"},
    };
    for (const auto& c : cases) {
        std::vector<u8> bits; // from the lowest hex digit up
        const std::string hex = c.hex;
        // Reading the digits from the right gives the coefficients lowest first; the digit B
        // becomes 1, 1, 0, 1.
        for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
            const unsigned digit = static_cast<unsigned>(std::stoi(std::string(1, *it), nullptr, 16));
            for (unsigned j = 0; j < 4; ++j)
                bits.push_back(static_cast<u8>((digit >> j) & 1));
        }
        // The engine's vector ends at the leading coefficient, so the zeros above it must go
        // before comparing. For 14523043AB86AB the top digit 1 yields 1, 0, 0, 0 and three zeros
        // are dropped, leaving 53 coefficients for degree 52.
        while (!bits.empty() && bits.back() == 0)
            bits.pop_back();
        EXPECT_EQ(BchCode::get(c.m, c.t, c.poly)->generator(), bits) << c.hex;
    }
}

TEST(BchEngine, RootsAreTheConjugatesInAscendingOrder)
{
    const BchCode* code = BchCode::get(15, 16, 0x8003);
    ASSERT_NE(code, nullptr);
    const auto& r = code->roots();
    ASSERT_EQ(r.size(), 240u);
    // Odd exponents up to 31 and their doublings modulo 2^15 - 1 cover 1 to 32. Then 33 and 35 are
    // missing, being the smallest members of their own conjugate classes, while 34 = 2 * 17 and 36
    // = 4 * 9 belong.
    std::vector<u32> head;
    for (u32 e = 1; e <= 32; ++e)
        head.push_back(e);
    head.push_back(34);
    head.push_back(36);
    EXPECT_EQ(std::vector<u32>(r.begin(), r.begin() + 34), head);
    const std::vector<u32> tail = {28672, 28673, 28674, 28675, 29696, 30720, 30721, 31744};
    EXPECT_EQ(std::vector<u32>(r.end() - 8, r.end()), tail);
}

TEST(BchEngine, RefusesFieldsThatDoNotExist)
{
    EXPECT_EQ(BchCode::get(13, 8, 0x2001), nullptr); // x^13 + 1 is not primitive
    EXPECT_EQ(BchCode::get(13, 8, 0x101B), nullptr); // degree 12, not 13
    EXPECT_EQ(BchCode::get(17, 1), nullptr);
    EXPECT_EQ(BchCode::get(13, 0), nullptr);
    EXPECT_EQ(BchCode::get(13, 100), nullptr); // degree 1300 passes the remainder
    EXPECT_EQ(BchCode::get(13, 8), BchCode::get(13, 8, 0x201B)); // built once, kept
}

// The parity of one shared message in every bit order, byte order and alignment: the
// reference places the remainder's coefficients, highest first, into the output bits.
struct LayoutCase {
    const char* name;
    unsigned t;
    BchLayout layout;
    std::size_t out_bytes;
};

// Works in two stages: it places the coefficients as single bits in stream order, then packs these
// bits into bytes, so alignment does not depend on the bit order within a byte. Positions without
// a coefficient stay zero, which is the padding the engine must also write.
std::vector<u8> reference_layout(const bchref::Bits& rem, const BchLayout& l, std::size_t out_bytes)
{
    // Signed, because total - p goes negative when the output is narrower than the parity.
    const long p = static_cast<long>(rem.size());
    const long total = 8 * static_cast<long>(out_bytes);
    std::vector<u8> bits(static_cast<std::size_t>(total), 0); // output bits in stream order
    for (long s = 0; s < p; ++s) {
        // s = 0 is the highest coefficient. Right alignment with p = 52 and 7 bytes gives q = s +
        // 4, so four zero bits come first; with p = 104 and 10 bytes q = s - 24, and the 24
        // highest coefficients fall off the front. Left alignment into 10 bytes loses the 24
        // lowest instead.
        const long q = l.align == Align::Left ? s : s + total - p;
        if (q >= 0 && q < total)
            bits[static_cast<std::size_t>(q)] = rem[static_cast<std::size_t>(p - 1 - s)];
    }
    std::vector<u8> out(out_bytes, 0);
    for (std::size_t b = 0; b < out_bytes; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (bits[8 * b + k])
                out[b] |= static_cast<u8>(l.parity == BitOrder::MsbFirst ? 0x80 >> k : 1 << k);
    // Reversal comes after packing and moves whole bytes, padding included; it leaves the order of
    // bits inside each byte alone.
    if (l.parity_reversed)
        std::reverse(out.begin(), out.end());
    return out;
}

TEST(BchEngine, BitOrdersByteOrdersAndAlignmentsOnOneMessage)
{
    const auto msb = BitOrder::MsbFirst, lsb = BitOrder::LsbFirst;
    const LayoutCase cases[] = {
        {"plain", 8, {msb, msb, false, Align::Left}, 13},
        {"i.MX bit order", 8, {lsb, lsb, false, Align::Left}, 13},
        {"lsb message, msb parity", 8, {lsb, msb, false, Align::Left}, 13},
        {"reversed bytes", 16, {lsb, lsb, true, Align::Left}, 26},
        {"52 bits flush left", 4, {msb, msb, false, Align::Left}, 7},
        {"52 bits flush right", 4, {msb, msb, false, Align::Right}, 7},
        {"52 bits right, lsb, reversed", 4, {lsb, lsb, true, Align::Right}, 7},
        {"wider output, right", 8, {msb, msb, false, Align::Right}, 16},
        {"truncated on the left", 8, {msb, msb, false, Align::Left}, 10},
        {"truncated on the right", 8, {msb, lsb, false, Align::Right}, 10},
    };
    const std::vector<u8> message = bchref::pattern(512, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BchCode* code = BchCode::get(13, c.t, 0x201B);
        const bchref::Bits g = bchref::generator(13, 0x201B, c.t);
        const bchref::Bits rem = bchref::remainder(bchref::stream_of(message, c.layout.message == lsb), g);
        // The fill of 0xA5 makes a padding byte that encode leaves unwritten show up as a
        // mismatch.
        std::vector<u8> out(c.out_bytes, 0xA5);
        code->encode(message, out, c.layout);
        EXPECT_EQ(out, reference_layout(rem, c.layout, c.out_bytes));
    }
}

// The factor (x + 1): root alpha^0 first, one parity bit more, the generator the product of
// the reference's with x + 1, and code words of even weight. BCH-4 over GF(2^13) times (x + 1)
// is 0x3CF650C4FC8BFD = (x + 1) * 0x14523043AB86AB.
TEST(BchEngine, GeneratorTimesXPlusOne)
{
    const BchCode* code = BchCode::get(13, 4, 0x201B, true);
    ASSERT_NE(code, nullptr);
    EXPECT_NE(code, BchCode::get(13, 4, 0x201B));
    EXPECT_EQ(code->parity_bits(), 53u);
    EXPECT_EQ(code->parity_bytes(), 7u);
    EXPECT_EQ(code->roots().front(), 0u);
    EXPECT_EQ(code->roots().size(), 53u);
    EXPECT_EQ(code->generator(), bchref::multiply(bchref::generator(13, 0x201B, 4), {1, 1}));
    constexpr u64 kBase = 0x14523043AB86ABull, kTimes = 0x3CF650C4FC8BFDull;
    // Over GF(2) a multiplication by x + 1 is the value XORed with itself shifted up one place,
    // with no carries.
    EXPECT_EQ(kBase ^ (kBase << 1), kTimes);
    for (unsigned i = 0; i <= 53; ++i)
        EXPECT_EQ(code->generator()[i], (kTimes >> i) & 1) << i;

    const bchref::Bits g = code->generator();
    for (std::size_t len : {std::size_t{1}, std::size_t{3}, std::size_t{512}}) {
        const std::vector<u8> message = bchref::pattern(len, static_cast<u32>(len));
        std::vector<u8> out(7, 0xA5);
        code->encode(message, out);
        const bchref::Bits rem = bchref::remainder(bchref::stream_of(message, false), g);
        EXPECT_EQ(out, reference_layout(rem, {}, 7)) << len;
        // A multiple of x + 1 vanishes at x = 1, where its value is the sum of its coefficients
        // modulo 2; message and remainder together therefore hold an even number of ones.
        std::size_t ones = 0;
        for (u8 b : bchref::stream_of(message, false))
            ones += b;
        for (u8 b : rem)
            ones += b;
        EXPECT_EQ(ones % 2, 0u) << len;
    }
}

TEST(BchEngine, CodeWordsHaveZeroSyndromes)
{
    for (const auto& c : kCodes) {
        SCOPED_TRACE(testing::Message() << "m=" << c.m << " t=" << c.t);
        const BchCode* code = BchCode::get(c.m, c.t, c.poly);
        for (std::size_t len : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
            const std::vector<u8> message = bchref::pattern(len, c.t + static_cast<u32>(len));
            std::vector<u8> parity(code->parity_bytes());
            code->encode(message, parity); // most significant bit first, flush left
            bchref::Bits rem(code->parity_bits());
            const bchref::Bits stream = bchref::stream_of(parity, false);
            // The first stream bit is the highest coefficient, so the index is turned round for
            // the lowest-first remainder. Stopping at parity_bits leaves out the padding, four
            // bits of the 56 for a 52-bit parity.
            for (unsigned s = 0; s < code->parity_bits(); ++s)
                rem[code->parity_bits() - 1 - s] = stream[s];
            EXPECT_TRUE(bchref::syndromes_zero(bchref::stream_of(message, false), rem, c.m, c.poly, c.t)) << len;
        }
    }
}

TEST(BchEngine, FeedingInPiecesEqualsFeedingAtOnce)
{
    const BchCode* code = BchCode::get(13, 16, 0x201B);
    const std::vector<u8> message = bchref::pattern(530, 7);
    std::vector<u8> whole(26), pieces(26);
    code->encode(message, whole);
    BchEncoder enc(*code);
    std::size_t at = 0;
    // The steps add up to the 530 message bytes, with pieces shorter and longer than eight bytes,
    // so partial and whole 64-bit words follow each other in one division.
    for (std::size_t step : {1, 3, 5, 2, 4, 9, 100, 406}) {
        enc.update({message.data() + at, step}, BitOrder::MsbFirst);
        at += step;
    }
    ASSERT_EQ(at, message.size());
    enc.store(pieces, {});
    EXPECT_EQ(pieces, whole);

    // Zero bits shift the remainder like zero bytes.
    BchEncoder bits(*code), bytes(*code);
    bits.update(message, BitOrder::MsbFirst);
    bits.update_zero_bits(24);
    bytes.update(message, BitOrder::MsbFirst);
    bytes.update(std::vector<u8>(3, 0), BitOrder::MsbFirst);
    std::vector<u8> a(26), b(26);
    bits.store(a, {});
    bytes.store(b, {});
    EXPECT_EQ(a, b);
}

// Pieces in alternating bit orders with zero bits between some of them: the division carries
// over every change of order, against the bit-serial division of the pieces' joined bits.
TEST(BchEngine, PiecesInBothBitOrders)
{
    const BchCode* code = BchCode::get(13, 16, 0x201B);
    const std::vector<u8> message = bchref::pattern(530, 9);
    BchEncoder enc(*code);
    bchref::Bits stream;
    std::size_t at = 0;
    bool lsb = true;
    for (std::size_t step : {1, 3, 5, 2, 4, 9, 100, 406}) {
        const std::span<const u8> piece{message.data() + at, step};
        enc.update(piece, lsb ? BitOrder::LsbFirst : BitOrder::MsbFirst);
        const bchref::Bits bits = bchref::stream_of(piece, lsb);
        stream.insert(stream.end(), bits.begin(), bits.end());
        // Steps 3 and 9 satisfy this. Five zero bits after the first 4 bytes put the next piece at
        // bit 37, off a byte boundary, and the model's stream gets the same zeros so that both
        // divide equal input.
        if (step % 3 == 0) {
            enc.update_zero_bits(5);
            stream.insert(stream.end(), 5, 0);
        }
        at += step;
        lsb = !lsb;
    }
    const bchref::Bits rem = bchref::remainder(stream, bchref::generator(13, 0x201B, 16));
    for (unsigned d = 0; d < code->parity_bits(); ++d)
        ASSERT_EQ(enc.coefficient(d), rem[d] != 0) << "x^" << d;
}

// Every length from empty to past two 64-bit steps, and sector lengths, in both message bit
// orders: the engine's whole-word steps, its byte tail and its parity packing against the
// bit-serial division.
TEST(BchEngine, RemainderOfEveryLengthInBothBitOrders)
{
    std::vector<std::size_t> lengths;
    for (std::size_t len = 0; len <= 24; ++len)
        lengths.push_back(len);
    // 63, 64 and 65 lie around a whole number of 64-bit steps; 519 is 512 plus a seven-byte tail.
    for (std::size_t len : {63, 64, 65, 512, 519, 1024})
        lengths.push_back(len);
    for (const auto& c : kCodes) {
        const BchCode* code = BchCode::get(c.m, c.t, c.poly);
        const bchref::Bits g = bchref::generator(c.m, c.poly, c.t);
        for (bool lsb : {false, true})
            for (std::size_t len : lengths) {
                SCOPED_TRACE(testing::Message() << "m=" << c.m << " t=" << c.t << " lsb=" << lsb << " len=" << len);
                const std::vector<u8> message = bchref::pattern(len, static_cast<u32>(len * 31 + c.t));
                const bchref::Bits rem = bchref::remainder(bchref::stream_of(message, lsb), g);
                // Only the message order changes here; the other layout members keep their
                // defaults on both sides of the comparison.
                const BchLayout layout{.message = lsb ? BitOrder::LsbFirst : BitOrder::MsbFirst};
                std::vector<u8> out(code->parity_bytes(), 0xA5);
                code->encode(message, out, layout);
                ASSERT_EQ(out, reference_layout(rem, layout, out.size()));
            }
    }
}

// At most 9 bytes, 72 bits, go into a 104-bit remainder, so each message is shorter than the
// remainder it produces, the empty one included. Coefficients are checked after update alone,
// without store.
TEST(BchEngine, ShortMessagesAndTheRemainderCoefficients)
{
    const BchCode* code = BchCode::get(13, 8, 0x201B);
    const bchref::Bits g = bchref::generator(13, 0x201B, 8);
    for (std::size_t len = 0; len <= 9; ++len) {
        const std::vector<u8> message = bchref::pattern(len, 3);
        const bchref::Bits rem = bchref::remainder(bchref::stream_of(message, true), g);
        BchEncoder enc(*code);
        enc.update(message, BitOrder::LsbFirst);
        for (unsigned d = 0; d < code->parity_bits(); ++d)
            ASSERT_EQ(enc.coefficient(d), rem[d] != 0) << "len " << len << " x^" << d;
    }
}

} // namespace
