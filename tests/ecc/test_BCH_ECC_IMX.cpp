// The i.MX BCH codec: check values, the bit order on both sides, any length, and its use of
// the host's memory and error reports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ecc/BCH_ECC_IMX.h"
#include "sim/SimHost.h"
#include "tests/ecc/bch_reference.h"

using sim::HostError;
using sim::Settings;
using sim::SimHost;

namespace {

// Checks the parity that the codec writes for a block of bytes in two ways: against fixed byte
// strings, and against a bit-serial remainder computed by the separate model in bchref. Both go
// through a simulated host, which supplies the codec's memory and turns its error reports into
// HostError exceptions. The tests therefore also look at the host's allocation count afterwards,
// on success and on failure. The two constants fix the field for the model: elements of 13 bits,
// reduced by x^13 + x^4 + x^3 + x + 1.
constexpr unsigned kM = 13;
constexpr u32 kPoly = 0x201B;

std::vector<u8> encode(SimHost& host, const std::vector<u8>& data, unsigned ecc_bytes)
{
    BCH_ECC_IMX codec(&host);
    // The 0xA5 fill makes a byte the codec leaves unwritten show up, above all in the zero-sector
    // cases, where the expected parity is all 0.
    std::vector<u8> out(ecc_bytes, 0xA5);
    codec.BCHx_ECCx(data.data(), static_cast<unsigned>(data.size()), ecc_bytes, out.data());
    return out;
}

std::vector<u8> sector_with(std::size_t index, u8 value, u8 fill = 0)
{
    std::vector<u8> d(512, fill);
    // An index of 512 is past the end and changes nothing, which is how the cases ask for a sector
    // of the fill value alone.
    if (index < d.size())
        d[index] = value;
    return d;
}

// out[i] bit j = coefficient of x^(13t - 1 - 8i - j) of the remainder of the message taken
// least significant bit first.
std::vector<u8> reference(const std::vector<u8>& data, unsigned t)
{
    const bchref::Bits r = bchref::remainder(bchref::stream_of(data, true), bchref::generator(kM, kPoly, t));
    // The division is exact only for t a multiple of 8: t = 8 gives 104 bits in 13 bytes, t = 16
    // gives 208 bits in 26.
    std::vector<u8> out(kM * t / 8, 0);
    for (unsigned i = 0; i < out.size(); ++i)
        for (unsigned j = 0; j < 8; ++j)
            out[i] = static_cast<u8>(out[i] | (r[kM * t - 1 - 8 * i - j] << j));
    return out;
}

TEST(BchEccImx, CheckValues)
{
    const struct {
        const char* name;
        std::vector<u8> data;
        unsigned ecc_bytes;
        std::vector<u8> parity;
    } cases[] = {
        {"zero, 13", sector_with(512, 0), 13, std::vector<u8>(13, 0)},
        {"zero, 26", sector_with(512, 0), 26, std::vector<u8>(26, 0)},
        {"byte 0 = 0x01, 13", sector_with(0, 0x01), 13,
         {0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA, 0xC5, 0x3B, 0xA3, 0xE8, 0x6D, 0xF7}},
        {"byte 0 = 0x01, 26", sector_with(0, 0x01), 26,
         {0x4C, 0xC6, 0xE0, 0xFB, 0xC9, 0x45, 0xEC, 0x6B, 0x1E, 0xED, 0xB0, 0xCA, 0x68,
          0xC6, 0x59, 0x0D, 0x40, 0xA5, 0x34, 0x35, 0xA3, 0x47, 0xEF, 0x1B, 0x6C, 0x8B}},
        {"byte 511 = 0x80, 13", sector_with(511, 0x80), 13,
         {0xA8, 0x9F, 0x28, 0x07, 0xDE, 0x30, 0xC8, 0xE1, 0x82, 0xA3, 0x23, 0xDF, 0xC4}},
        {"all 0xFF, 13", sector_with(512, 0, 0xFF), 13,
         {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
        {"all 0xFF, 26", sector_with(512, 0, 0xFF), 26,
         {0xA6, 0x14, 0x08, 0x76, 0xEE, 0xFE, 0x20, 0x10, 0x9F, 0xA3, 0xC5, 0x06, 0x6D,
          0xDB, 0xF4, 0x51, 0xBF, 0x38, 0x65, 0xF8, 0xD8, 0xC2, 0x87, 0xFB, 0xF1, 0x8B}},
    };
    SimHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(host, c.data, c.ecc_bytes), c.parity);
    }
    // One host serves all the cases, so a block left behind by any of them is counted here.
    EXPECT_EQ(host.live_allocations(), 0u);
    EXPECT_TRUE(host.memory_errors().empty());
}

TEST(BchEccImx, EveryLengthOfTheBootChunks)
{
    SimHost host;
    // Length 0 expects an all-zero parity, and 528 to 531 cover each remainder modulo 4.
    for (std::size_t len : {0, 1, 3, 512, 524, 528, 529, 530, 531})
        for (unsigned ecc_bytes : {13u, 26u}) {
            SCOPED_TRACE(testing::Message() << "len " << len << ", " << ecc_bytes << " bytes");
            // Exactly len bytes on the heap: a read past the end is caught by the sanitizer.
            const std::vector<u8> data = bchref::pattern(len, static_cast<u32>(len));
            const auto exact = std::make_unique<u8[]>(len);
            std::copy(data.begin(), data.end(), exact.get());
            BCH_ECC_IMX codec(&host);
            std::vector<u8> out(ecc_bytes);
            codec.BCHx_ECCx(exact.get(), static_cast<unsigned>(len), ecc_bytes, out.data());
            // The correction strength follows from 13 bits per error: 26 * 8 / 13 = 16 and 13 * 8
            // / 13 = 8.
            EXPECT_EQ(out, reference(data, ecc_bytes == 26 ? 16 : 8));
        }
    EXPECT_EQ(host.live_allocations(), 0u);
}

TEST(BchEccImx, AParityLengthOtherThan13Or26IsRefused)
{
    SimHost host;
    for (unsigned ecc_bytes : {0u, 12u, 14u, 25u, 27u}) {
        try {
            encode(host, sector_with(0, 1), ecc_bytes);
            ADD_FAILURE() << ecc_bytes;
        } catch (const HostError& e) {
            // A refused length gives the same code, line and message as a failed allocation of the
            // control record in the next test.
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.line(), 1276);
            EXPECT_EQ(e.file(), "..\\BCH_ECC_iMX");
            EXPECT_EQ(e.message(), "init_bch failed!.");
        }
    }
    EXPECT_EQ(host.live_allocations(), 0u);
    EXPECT_TRUE(host.memory_errors().empty());
}

TEST(BchEccImx, EveryRefusedAllocationIsAnError)
{
    // Allocations of one call, in order: the data copy, the control record, the working
    // remainder.
    const struct {
        u32 fail_at;
        u16 line;
        const char* message;
        const char* printed;
    } cases[] = {
        {1, 1259, "Malloc pDatBigEn failed!.", ""},
        {2, 1276, "init_bch failed!.", ""},
        {3, 1276, "encode_bch(): memory allocation failed.", "encode_bch(): memory allocation failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Settings s;
        // The setting has to be in place before the host is built from it, and a new host per case
        // keeps one case's allocations out of the next one's count.
        s.set_number("sim.alloc_fail_at", c.fail_at);
        SimHost host(s);
        testing::internal::CaptureStdout();
        try {
            encode(host, sector_with(0, 1), 13);
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.file(), "..\\BCH_ECC_iMX");
            EXPECT_EQ(e.message(), c.message);
        }
        // Reached after the catch as well, so the capture started above is closed before the next
        // case opens another. Only the third failure prints, and its text ends in a newline that
        // the error message lacks.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // For the second and third failures this shows that the blocks obtained earlier in the
        // call were released before the error left the codec.
        EXPECT_EQ(host.live_allocations(), 0u);
        EXPECT_TRUE(host.memory_errors().empty());
    }
}

} // namespace
