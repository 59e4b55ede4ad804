// The 512-byte Hamming codes: check values, a reference built from the parity definitions, and
// linearity.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ecc/Hamming512.h"
#include "tests/ecc/bch_reference.h"
#include "tests/ecc/hamming_reference.h"

namespace {

using Parity = std::array<u8, 3>;
constexpr std::size_t kSector = 512;

// An index of kSector or more changes nothing and gives a uniform sector.
std::vector<u8> sector_with(std::size_t index, u8 value, u8 fill = 0)
{
    std::vector<u8> s(kSector, fill);
    if (index < kSector)
        s[index] = value;
    return s;
}

// The result lands in the shared ecc_gen buffer and is copied out at once, because the next
// EccGen3 or make_ecc_512 call overwrites it.
Parity gen3(const std::vector<u8>& s, bool invert)
{
    EccGen3(s.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
// This variant writes to the caller's buffer, so no copy from ecc_gen is needed.
Parity gen_s(const std::vector<u8>& s)
{
    Parity out{};
    EccGen_S(s.data(), out.data());
    return out;
}
Parity gen_512(const std::vector<u8>& s)
{
    make_ecc_512(s.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

// The parities from their definition, packed in the EccGen3 layout; `renumber` maps the index.
Parity reference(const std::vector<u8>& s, u32 renumber) { return hamref::packed512(s, renumber); }

// Holds one expected value per generator, since the three disagree on the same sector.
struct Case {
    const char* name;
    std::vector<u8> sector;
    Parity gen3, make512, gen_s;
};

TEST(Hamming512, CheckValues)
{
    // In each row gen_s is the complement of gen3. make512 differs only in the first byte, because
    // it numbers the bytes of a 4-byte group backwards: byte 5 counts as byte 6, turning 0x66 into
    // 0x69. A sector of all 0xFF gives the same parity as zeros, since each parity covers an even
    // number of set bits.
    const Case cases[] = {
        {"zero", sector_with(kSector, 0), {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}},
        {"all 0xFF", sector_with(kSector, 0, 0xFF), {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}},
        {"byte 0 = 0x01", sector_with(0, 0x01), {0x55, 0x55, 0x55}, {0x5A, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}},
        {"byte 511 = 0x80", sector_with(511, 0x80), {0xAA, 0xAA, 0xAA}, {0xA5, 0xAA, 0xAA}, {0x55, 0x55, 0x55}},
        {"byte 5 = 0x10", sector_with(5, 0x10), {0x66, 0x55, 0x95}, {0x69, 0x55, 0x95}, {0x99, 0xAA, 0x6A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gen3(c.sector, false), c.gen3);
        // The operator ~ works on int, so each result is cast back to one byte.
        const Parity inverted = {static_cast<u8>(~c.gen3[0]), static_cast<u8>(~c.gen3[1]), static_cast<u8>(~c.gen3[2])};
        EXPECT_EQ(gen3(c.sector, true), inverted);
        EXPECT_EQ(gen_512(c.sector), c.make512);
        EXPECT_EQ(gen_s(c.sector), c.gen_s);
    }
}

TEST(Hamming512, MatchesTheParityDefinitionsAndIsLinear)
{
    for (u32 seed = 1; seed <= 8; ++seed) {
        const std::vector<u8> a = bchref::pattern(kSector, seed);
        const std::vector<u8> b = bchref::pattern(kSector, seed + 100);
        std::vector<u8> x(kSector);
        for (std::size_t i = 0; i < kSector; ++i)
            x[i] = a[i] ^ b[i];
        EXPECT_EQ(gen3(a, false), reference(a, 0));
        EXPECT_EQ(gen_512(a), reference(a, 3)); // bytes of a 4-byte group numbered from its end
        const Parity pa = gen3(a, false), pb = gen3(b, false), px = gen3(x, false);
        // This holds only without inversion: the complements of two parities XOR to the plain
        // parity of the sum, not to its complement.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(px[i], pa[i] ^ pb[i]);
    }
}

TEST(Hamming512, EccGenSLeavesTheSharedBufferAlone)
{
    // Leaves 0x55 in all three shared bytes. EccGen_S then works on a sector with a different
    // result, so any write it made to ecc_gen would be visible.
    EccGen3(sector_with(0, 0x01).data(), false);
    Parity out{};
    EccGen_S(sector_with(511, 0x80).data(), out.data());
    EXPECT_EQ(out, (Parity{0x55, 0x55, 0x55}));
    EXPECT_EQ((Parity{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Parity{0x55, 0x55, 0x55}));
    // and each call of the others overwrites all three bytes
    make_ecc_512(sector_with(kSector, 0).data());
    EXPECT_EQ((Parity{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Parity{0, 0, 0}));
    // The inverted parity of a zero sector sets the shared bytes to 0xFF, so the zeros checked
    // next can only come from the reset.
    EccGen3(sector_with(kSector, 0).data(), true);
    ecc::reset_ecc_gen();
    EXPECT_EQ((Parity{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Parity{0, 0, 0}));
}

} // namespace
