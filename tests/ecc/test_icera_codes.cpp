// The ICERA page codes against the header checksum's worked values, the fragment code's worked
// values, and the BCH parity's own 64-bit shift register with its generator constant.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/icera_codes.h"
#include "tests/ecc/icera_model.h"

namespace {
std::vector<u8> Random(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<u8> v(n);
    for (auto& b : v)
        b = static_cast<u8>(gen());
    return v;
}

using iceramodel::RegisterParity;
} // namespace

TEST(IceraCodes, HeaderChecksum)
{
    EXPECT_EQ(ecc::icera_checksum(std::vector<u8>(56, 0)), 0xFFFFFFFFu);
    // 1 * 256 + 2 * 65536 + 3 = 0x20103, folded by OR to 0x0103 (an add would give 0x0105).
    EXPECT_EQ(ecc::icera_checksum(std::vector<u8>{1, 2, 3, 4}), ~u32{0x0103});
    // The fourth byte of a group and a trailing partial group do not count.
    EXPECT_EQ(ecc::icera_checksum(std::vector<u8>{0, 0, 7, 0xFF, 9, 9}), ~u32{7});
}

TEST(IceraCodes, FragmentCode)
{
    EXPECT_EQ(ecc::icera_fragment_code(std::vector<u8>(528, 0x00)), 0u);
    EXPECT_EQ(ecc::icera_fragment_code(std::vector<u8>(528, 0xFF)), 0u);
    std::vector<u8> f(528, 0);
    f[5] = 0x01;
    EXPECT_EQ(ecc::icera_fragment_code(f), 0x5Du);
    f[5] = 0;
    f[527] = 0x80;
    EXPECT_EQ(ecc::icera_fragment_code(f), 0x20F3u);
}

TEST(IceraCodes, Bch4ParityIsTheShiftRegisters)
{
    for (std::size_t n : {std::size_t{528}, std::size_t{520}, std::size_t{1}, std::size_t{1017}, std::size_t{1100}}) {
        const std::vector<u8> m = Random(n, static_cast<unsigned>(n));
        std::array<u8, 8> out;
        ecc::icera_bch4_parity(m, out);
        EXPECT_EQ(out, RegisterParity(m)) << n << " bytes";
    }
    std::array<u8, 8> out;
    ecc::icera_bch4_parity(std::vector<u8>(528, 0), out);
    EXPECT_EQ(out, (std::array<u8, 8>{}));
    // Past the 8139th bit nothing counts.
    std::vector<u8> a = Random(1100, 3), b = a;
    b[1017] ^= 0xF8;
    b[1050] ^= 0x01;
    std::array<u8, 8> pa, pb;
    ecc::icera_bch4_parity(a, pa);
    ecc::icera_bch4_parity(b, pb);
    EXPECT_EQ(pa, pb);
}
