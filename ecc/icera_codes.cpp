/*
 * Computes a folded sum, a BCH parity through the shared encoder and an XOR code over byte
 * positions and columns, each call independent of the others.
 */
#include "ecc/icera_codes.h"

#include <bit>

#include "ecc/bch_engine.h"
#include "platform/endian.h"

namespace ecc {

u32 icera_checksum(std::span<const u8> bytes)
{
    u32 sum = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        sum += u32{bytes[i]} * 256u + u32{bytes[i + 1]} * 65536u + bytes[i + 2];
    if (sum > 0xFFFF)
        sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

void icera_bch4_parity(std::span<const u8> bytes, std::span<u8, 8> out)
{
    constexpr u32 kPoly = 0x25AF;      // x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1
    constexpr std::size_t kBits = 8139; // the longest message the code takes
    static const BchCode* const code = BchCode::get(13, 4, kPoly);
    BchEncoder enc(*code);
    const std::size_t whole = std::min(bytes.size(), kBits / 8);
    enc.update(bytes.first(whole), BitOrder::LsbFirst);
    // 8139 bits are 1017 whole bytes and three bits, so a longer buffer adds only the low three
    // bits of byte 1017.
    if (bytes.size() > whole)
        for (unsigned k = 0; k < kBits % 8; ++k)
            enc.update_bit((bytes[whole] >> k) & 1);
    enc.store(out, BchLayout{BitOrder::LsbFirst, BitOrder::LsbFirst, false, Align::Left});
}

u16 icera_fragment_code(std::span<const u8> bytes)
{
    u32 position = 0;
    u8 column = 0;
    for (std::size_t i = 0; i < bytes.size() / 4 * 4; ++i) {
        if (std::popcount(bytes[i]) % 2 != 0)
            position ^= static_cast<u32>(i);
        column ^= bytes[i];
    }
    const auto c = [column](unsigned k) { return (column >> k) & 1u; };
    // Each column bit flips its own nonzero pattern (13, 7, 12, 10, 6, 9, 5, 3 for bits 0 to 7),
    // so the nibble's change tells which single bit flipped.
    const u32 nibble = (c(0) ^ c(1) ^ c(5) ^ c(6) ^ c(7)) | (c(1) ^ c(3) ^ c(4) ^ c(7)) << 1 |
                       (c(0) ^ c(1) ^ c(2) ^ c(4) ^ c(6)) << 2 | (c(0) ^ c(2) ^ c(3) ^ c(5)) << 3;
    // The cast keeps twelve position bits, so byte 4096 counts like byte 0.
    return static_cast<u16>(position * 16 + nibble);
}

} // namespace ecc
