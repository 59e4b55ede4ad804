/*
 * Encodes up to 1015 data bytes in three steps: the bytes are inverted and widened to one symbol
 * each, the shared encoder leaves the division's remainder in registers, and these are reversed,
 * complemented and packed into ten bytes.
 */
#include "ecc/JovuReedSolomon.h"

#include <array>
#include <stdexcept>

#include "ecc/reed_solomon.h"

namespace jovu {

namespace {

constexpr unsigned kM = 10;
constexpr u32 kPoly = 0x409; // x^10 + x^3 + 1

const ecc::ReedSolomonEncoder& code()
{
    static const ecc::ReedSolomonEncoder* const c = ecc::ReedSolomonEncoder::get(kM, kPoly, kParitySymbols);
    return *c;
}

} // namespace

void encode_rs(std::span<const u16> message, std::span<u16, kParitySymbols> r)
{
    code().remainder(message, r);
}

void CalculateECC(std::span<u8, kParityBytes> parity, std::span<const u8> data, u32 length)
{
    // The second bound keeps the message inside the fixed symbols array. Both tests come before
    // parity is touched.
    if (length > data.size() || length > kMaxDataBytes)
        throw std::length_error("CalculateECC: length past the data or the code word");
    std::array<u16, kMaxDataBytes> symbols;
    const std::span<u16> message = std::span<u16>(symbols).first(length);
    // A width of 8 makes each byte one symbol, so data 0x00 enters as 0x0FF and the top two bits
    // of a 10-bit symbol stay 0.
    ecc::unpack_symbols(data.first(length), 8 * std::size_t{length}, 0xFF, 8, message);
    std::array<u16, kParitySymbols> r;
    encode_rs(message, r);
    // r_7 first; complementing every symbol is complementing all 80 stream bits.
    std::array<u16, kParitySymbols> highest_first;
    for (std::size_t i = 0; i < kParitySymbols; ++i)
        highest_first[i] = r[kParitySymbols - 1 - i];
    ecc::pack_symbols(highest_first, kM, 0xFF, parity);
}

} // namespace jovu
