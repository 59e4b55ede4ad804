// The generic BCH encoder: the generator rows, check values, written lengths, every (t, field)
// against the code's definition, and the BCH-18 code as one of its members.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ecc/Bch18.h"
#include "ecc/GenericBch.h"
#include "tests/ecc/bch_reference.h"

namespace {

// Indexed by the encoder's field argument: 0 selects GF(2^13) and 1 selects GF(2^14). Both arrays
// must keep the same order.
constexpr unsigned kFieldM[] = {13, 14};
constexpr u32 kFieldPoly[] = {0x201B, 0x402B};

// One encoding into a buffer of 0xEE bytes, 80 long.
std::vector<u8> encode(const std::vector<u8>& data, int nbits, int t, int field)
{
    // The calls depend on each other: reading selects the generator and stores the message, the
    // division needs both, and writing needs the finished remainder. A new encoder for each call
    // keeps state from leaking between cases.
    GenericBchEncoder enc;
    enc.read_swap_inv_data(data, nbits, t, field);
    // The row holds degree + 1 coefficients, so t = 8 over field 0 gives 105 - 1 = 104 parity
    // bits. The size is only meaningful after the read has chosen a row.
    const int nk = enc.size_genpol() - 1;
    enc.pol_div_xnk(nbits, nk);
    std::vector<u8> out(80, 0xEE);
    enc.swap_inv_write_data(t, nk, out);
    return out;
}

std::string row(int t, int field)
{
    GenericBchEncoder enc;
    // An empty message of 0 bits is accepted and is enough to select the generator, so the row can
    // be inspected without encoding anything.
    enc.read_swap_inv_data({}, 0, t, field);
    std::string s;
    for (u8 c : enc.genpol())
        s.push_back(static_cast<char>('0' + c));
    return s;
}

// The remainder from the definition, packed highest power first into bytes from bit 0.
std::vector<u8> reference(const std::vector<u8>& data, unsigned nbits, unsigned t, int field)
{
    const unsigned m = kFieldM[field];
    bchref::Bits message = bchref::stream_of(data, true);
    // Drops the stream bits past the message when nbits ends before the data does.
    message.resize(nbits);
    const bchref::Bits r = bchref::remainder(message, bchref::generator(m, kFieldPoly[field], t));
    // Rounded up to whole bytes: 13 * 4 = 52 bits take 7 bytes. The encoder writes more than this,
    // so callers compare the two only over this length.
    std::vector<u8> p((m * t + 7) / 8, 0);
    for (unsigned s = 0; s < m * t; ++s)
        if (r[m * t - 1 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

TEST(GenericBch, GeneratorRows)
{
    // Character 0 is the coefficient of x^0. Each string has m * t + 1 characters, for example 27
    // for t = 2 over field 0.
    EXPECT_EQ(row(2, 0), "110100101010100010101011001");
    EXPECT_EQ(row(2, 1), "11010111100111111101101001001");
    EXPECT_EQ(row(4, 0), "11010101011000011101010111000010000011000100101000101");
    EXPECT_EQ(row(8, 0), "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001");
    EXPECT_EQ(row(8, 1), "10010000011000100001111110110100101010101100011000100101101101111010111001101100010001110100100001101011010010011");
}

TEST(GenericBch, EveryRowIsTheNarrowSenseGeneratorOfDegreeMT)
{
    for (int field = 0; field < 2; ++field)
        for (unsigned t = 2; t <= 40; t += 2) {
            SCOPED_TRACE(testing::Message() << "field " << field << " t " << t);
            const bchref::Bits g = bchref::generator(kFieldM[field], kFieldPoly[field], t);
            ASSERT_EQ(g.size(), kFieldM[field] * t + 1);
            std::string expected;
            for (u8 c : g)
                expected.push_back(static_cast<char>('0' + c));
            EXPECT_EQ(row(static_cast<int>(t), field), expected);
        }
}

TEST(GenericBch, CheckValuesAndWrittenLengths)
{
    std::vector<u8> abc(512, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    const struct {
        const char* name;
        std::vector<u8> data;
        std::vector<u8> parity;
    } cases[] = {
        {"524 x 0xFF", std::vector<u8>(524, 0xFF), {156, 211, 164, 247, 107, 182, 205, 200, 128, 14, 200, 250, 71}},
        {"512 x 0xFF", std::vector<u8>(512, 0xFF), {8, 117, 139, 111, 72, 54, 166, 188, 22, 97, 88, 219, 82}},
        {"abc", abc, {118, 254, 51, 251, 26, 32, 195, 178, 111, 57, 232, 190, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> expected = c.parity;
        // The 104 parity bits fill 13 bytes, while 16 are written.
        expected.resize(16, 0);        // three zero bytes to the written length
        expected.resize(80, 0xEE);     // nothing after it
        EXPECT_EQ(encode(c.data, static_cast<int>(8 * c.data.size()), 8, 0), expected);
    }

    // The written length is longer than the parity by a varying amount: 13 parity bytes become 16,
    // 7 become 12 and 14 become 20. A caller must size its buffer with generic_bch_written_bytes,
    // not from the parity bits.
    const struct {
        int t, field;
        std::size_t written;
    } lengths[] = {{8, 0, 16}, {4, 0, 12}, {8, 1, 20}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(testing::Message() << "t " << l.t << " field " << l.field);
        const std::vector<u8> data = bchref::pattern(512, 3);
        const std::vector<u8> out = encode(data, 4096, l.t, l.field);
        const std::vector<u8> parity = reference(data, 4096, static_cast<unsigned>(l.t), l.field);
        EXPECT_TRUE(std::equal(parity.begin(), parity.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(parity.size()), out.begin() + static_cast<long>(l.written),
                                [](u8 b) { return b == 0; }));
        // The 0xEE prefill shows where writing stopped, so even one byte too many fails here.
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(l.written), out.end(), [](u8 b) { return b == 0xEE; }));
        EXPECT_EQ(generic_bch_written_bytes(kFieldM[l.field] * static_cast<unsigned>(l.t)), l.written);
    }
}

TEST(GenericBch, EveryCodeMatchesTheDefinition)
{
    const std::vector<u8> zeros(1024, 0);
    for (int field = 0; field < 2; ++field)
        for (int t = 2; t <= 40; t += 2) {
            SCOPED_TRACE(testing::Message() << "field " << field << " t " << t);
            const unsigned nk = kFieldM[field] * static_cast<unsigned>(t);
            // Since t is at most 40, adding 50 for field 1 gives each code its own seed.
            const std::vector<u8> data = bchref::pattern(528, static_cast<u32>(t + 50 * field));
            const std::vector<u8> out = encode(data, 4224, t, field);
            const std::vector<u8> parity = reference(data, 4224, static_cast<unsigned>(t), field);
            EXPECT_TRUE(std::equal(parity.begin(), parity.end(), out.begin()));
            // 8192 bits is the longest message the encoder accepts, so this also runs every code
            // at full length.
            const std::vector<u8> zero_out = encode(zeros, 8192, t, field);
            EXPECT_TRUE(std::all_of(zero_out.begin(), zero_out.begin() + static_cast<long>(generic_bch_written_bytes(nk)),
                                    [](u8 b) { return b == 0; }));
        }
}

TEST(GenericBch, BitsPastTheMessageNeverCount)
{
    std::vector<u8> data = bchref::pattern(524, 9);
    // 4192 uses all 524 bytes, so nothing is flipped below. 4190 and 4185 end inside the last
    // byte, and 1 leaves nearly the whole buffer outside the message.
    for (const int nbits : {4192, 4190, 4185, 1}) {
        SCOPED_TRACE(nbits);
        const std::vector<u8> out = encode(data, nbits, 8, 0);
        const std::vector<u8> parity = reference(data, static_cast<unsigned>(nbits), 8, 0);
        EXPECT_TRUE(std::equal(parity.begin(), parity.end(), out.begin()));
        std::vector<u8> other = data;
        // Flips every bit from nbits to the end of the data. If the encoder took in even one of
        // them, the two outputs would differ.
        for (std::size_t b = static_cast<std::size_t>(nbits); b < 8 * other.size(); ++b)
            other[b / 8] = static_cast<u8>(other[b / 8] ^ (1u << (b % 8)));
        EXPECT_EQ(encode(other, nbits, 8, 0), out);
    }
    // pol_div_xnk on fewer bits than were read divides those bits only
    GenericBchEncoder enc;
    enc.read_swap_inv_data(data, 4192, 8, 0);
    // 4100 bits end in the middle of byte 512, after its bit 3, although 4192 bits had been
    // loaded.
    enc.pol_div_xnk(4100, 104);
    std::vector<u8> out(16);
    enc.swap_inv_write_data(8, 104, out);
    const std::vector<u8> parity = reference(data, 4100, 8, 0);
    EXPECT_TRUE(std::equal(parity.begin(), parity.end(), out.begin()));
}

TEST(GenericBch, Bch18IsItsT18CodeOverGF2To14)
{
    const std::vector<u8> data = bchref::pattern(1024, 21);
    std::array<u8, kBch18ParityBytes> p;
    Ecc_bch_1kIn_Out32Byte(std::span<const u8, kBch18DataBytes>(data.data(), kBch18DataBytes), p);
    // t = 18 over field 1 has the same 14 * 18 = 252 parity bits and the same bit order as the
    // dedicated encoder. Only the first 32 bytes are compared, because this encoder writes 36.
    const std::vector<u8> out = encode(data, 8192, 18, 1);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), out.begin()));
    EXPECT_EQ(generic_bch_written_bytes(252), 36u);
}

TEST(GenericBch, CallsOutsideTheContractRaise)
{
    // 1025 bytes are enough for 8193 bits, so the call with that count can fail only because of
    // the 8192-bit limit and not for lack of data.
    const std::vector<u8> data(1025, 0);
    GenericBchEncoder enc;
    std::vector<u8> out(80);
    // Dividing before anything has been read is refused.
    EXPECT_THROW(enc.pol_div_xnk(0, 104), std::invalid_argument);
    EXPECT_THROW(enc.read_swap_inv_data(data, 512, 7, 0), std::invalid_argument);
    EXPECT_THROW(enc.read_swap_inv_data(data, 512, 42, 0), std::invalid_argument);
    EXPECT_THROW(enc.read_swap_inv_data(data, 512, 8, 2), std::invalid_argument);
    EXPECT_THROW(enc.read_swap_inv_data(data, 8193, 8, 0), std::invalid_argument);
    // 512 bits need 64 bytes; 63 are given.
    EXPECT_THROW(enc.read_swap_inv_data(std::span<const u8>(data).first(63), 512, 8, 0), std::length_error);
    // A valid read after the refused ones, so the checks below start from a loaded message that
    // has not been divided.
    enc.read_swap_inv_data(data, 512, 8, 0);
    EXPECT_THROW(enc.swap_inv_write_data(8, 104, out), std::invalid_argument); // not divided yet
    // The parity length must match the selected row, 104 here, and the message may not be longer
    // than the 512 bits that were read.
    EXPECT_THROW(enc.pol_div_xnk(512, 112), std::invalid_argument);
    EXPECT_THROW(enc.pol_div_xnk(520, 104), std::invalid_argument);
    enc.pol_div_xnk(512, 104);
    // The buffer must hold the written length of 16 bytes; room for the 13 parity bytes alone
    // would not do.
    EXPECT_THROW(enc.swap_inv_write_data(8, 104, std::span<u8>(out).first(15)), std::length_error);
}

} // namespace
