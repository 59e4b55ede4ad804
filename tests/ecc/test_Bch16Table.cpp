// The BCH-16 code of the fixed-layout table pages, pinned by known parity vectors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ecc/Bch16Table.h"
#include "support/HexBytes.h"

namespace {
using testsupport::Hex;

// The destination starts as zeros by default, so OR-ing into it yields the parity itself. It is
// passed by value, which leaves the caller's buffer unchanged for later comparison.
std::vector<u8> Parity(const std::vector<u8>& data, std::vector<u8> dest = std::vector<u8>(28, 0))
{
    ecc::Bch16TableParityOr(data.data(), dest.data());
    return dest;
}
} // namespace

TEST(Bch16Table, KnownVectors)
{
    struct Case {
        const char* what;
        std::vector<u8> data;
        std::string parity;
    };
    std::vector<u8> last(1024, 0), first(1024, 0), ramp(1024);
    // Bytes are read most significant bit first, so 0x01 in byte 1023 is the last message bit and
    // 0x80 in byte 0 the first.
    last[1023] = 0x01;
    first[0] = 0x80;
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<u8>(i);
    const Case cases[] = {
        {"zeros", std::vector<u8>(1024, 0), "00"},
        {"0xFF", std::vector<u8>(1024, 0xFF),
         "fb f8 5f eb 91 84 eb 5b 43 0c 3d 11 ac 95 86 80 36 84 95 c7 bf 1b 42 9a 57 61 c2 7e"},
        {"last bit: the generator", last,
         "cb ba 8c e6 53 22 9a f0 ac eb 33 c2 71 27 6f dd 32 e4 41 32 39 9b 84 7e 7c 31 d3 37"},
        {"first bit", first,
         "06 04 70 1e 59 46 9e f6 e2 8a 23 99 7a df 45 c0 2d c6 df 24 60 96 e3 d7 7c d1 23 41"},
        {"00..FF four times", ramp,
         "b5 95 db d8 b3 d7 97 7c 8b db 75 bb c9 80 20 93 3c 19 9d 62 33 e7 09 69 ce ac a9 f5"},
    };
    for (const Case& c : cases) {
        std::vector<u8> want = Hex(c.parity);
        // The "zeros" row holds a single byte of hex and is padded here; the other rows already
        // have 28 bytes.
        want.resize(28, 0);
        EXPECT_EQ(Parity(c.data), want) << c.what;
    }
}

TEST(Bch16Table, OrsIntoTheDestination)
{
    std::vector<u8> dest(28);
    // Runs 0x00, 0x11 up to 0xFF and starts again at i = 16, so the destination has set bits that
    // overlap the parity.
    for (std::size_t i = 0; i < dest.size(); ++i)
        dest[i] = static_cast<u8>(0x11 * (i % 16));
    const std::vector<u8> parity = Parity(std::vector<u8>(1024, 0xFF));
    const std::vector<u8> got = Parity(std::vector<u8>(1024, 0xFF), dest);
    // OR differs from overwriting and from XOR: at i = 1 the old byte is 0x11 and the parity 0xf8,
    // giving 0xf9, where XOR would give 0xe9.
    for (std::size_t i = 0; i < dest.size(); ++i)
        EXPECT_EQ(got[i], dest[i] | parity[i]) << i;
}
