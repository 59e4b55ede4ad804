/*
 * Both compute functions share encode, which cuts inverted page bytes into 9-bit symbols, divides
 * them and packs the remainder; they differ in the number of bits they pass. calc_spare skips the
 * division and packs registers its caller already has, so the parity layout is defined once, in
 * pack. Lengths are tested before any output is written.
 */
#include "ecc/NfcReedSolomon.h"

#include <array>

#include "ecc/reed_solomon.h"
#include "platform/debug.h"

namespace {

constexpr unsigned kSymbolBits = 9;
constexpr unsigned kParitySymbols = 8; // 2t, t = 4
constexpr std::size_t kDataSymbols = 462;
constexpr std::size_t kImx35Bits = kDataSymbols * kSymbolBits; // bytes 0 .. 518, bits 0 .. 5 of 519
constexpr std::size_t kImx25Bits = 519 * 8;                    // bytes 0 .. 518

using Registers = std::array<u16, kParitySymbols>;

const ecc::ReedSolomonEncoder& nfc_code()
{
    static const ecc::ReedSolomonEncoder* const code = ecc::ReedSolomonEncoder::get(9, 0x211, kParitySymbols);
    return *code;
}

// Registers r[7], r[6], .., r[0], inverted.
void pack(const Registers& regs, std::span<u8, kNfcParityBytes> out)
{
    // Eight registers of 9 bits make 72 bits, which fill the nine output bytes exactly.
    Registers highest_first;
    for (unsigned i = 0; i < kParitySymbols; ++i)
        highest_first[i] = regs[kParitySymbols - 1 - i];
    ecc::pack_symbols(highest_first, kSymbolBits, 0xFF, out);
}

// Parity of a chunk whose data symbols are its first `bits` stream bits; false when the page
// does not hold them.
bool encode(std::span<const u8> page, std::size_t offset, std::size_t bits, std::span<u8, kNfcParityBytes> parity)
{
    // 4158 bits round up to 520 bytes and 4152 bits to 519, so the i.MX25 form accepts a chunk
    // that ends just before byte 519.
    const std::size_t bytes = (bits + 7) / 8;
    if (offset > page.size() || page.size() - offset < bytes)
        return false;
    std::array<u16, kDataSymbols> symbols;
    // With 4152 bits, 461 symbols are full and the last gets three data bits. Its other six are 0,
    // just as inverted 0xFF bits would be.
    ecc::unpack_symbols(page.subspan(offset, bytes), bits, 0xFF, kSymbolBits, symbols);
    Registers regs;
    nfc_code().remainder(symbols, regs);
    pack(regs, parity);
    return true;
}

} // namespace

int ComputeNFC_ECC_IMX35(std::span<const u8> page, std::span<u8, kNfcParityBytes> parity, std::size_t offset)
{
    return encode(page, offset, kImx35Bits, parity) ? 0 : -1;
}

int ComputeNFC_ECC_IMX25(std::span<const u8> page, std::span<u8, kNfcParityBytes> parity, std::size_t offset)
{
    if (!encode(page, offset, kImx25Bits, parity))
        return -1;
    dbgputs("ECC : ");
    for (const u8 b : parity)
        dbgprintf("%2X ", b);
    dbgputs("\n");
    return 0;
}

int calc_spare(int t, std::span<const u32> regs, std::span<u8> chunk)
{
    if (t != 4 || regs.size() < kParitySymbols || chunk.size() < kNfcChunkBytes)
        return -1;
    Registers r;
    // Drops bits above the symbol width before packing: 0x3FF becomes 0x1FF.
    for (unsigned i = 0; i < kParitySymbols; ++i)
        r[i] = static_cast<u16>(regs[i] & 0x1FF);
    pack(r, chunk.subspan<kNfcParityOffset, kNfcParityBytes>());
    return 0;
}
