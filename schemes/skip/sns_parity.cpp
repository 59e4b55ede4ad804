/*
 * Writes the spare chunks of a page, one unit at a time. SetSpareAreaValues resets each chunk and
 * passes it with its data to UnitParity, which encodes both into the chunk's parity bytes.
 */
#include "schemes/skip/sns_parity.h"

#include <algorithm>

#include "ecc/bch_engine.h"

namespace skip::sns {

namespace {
constexpr unsigned kM = 14;
constexpr u32 kPoly = 0x4443; // x^14 + x^10 + x^6 + x + 1
// 12 errors at 14 bits each give 168 parity bits, the 21 bytes of kParityBytes.
constexpr unsigned kT = 12;

constexpr ecc::BchLayout kLayout{
    .message = ecc::BitOrder::LsbFirst,
    .parity = ecc::BitOrder::LsbFirst,
    .parity_reversed = false,
    .align = ecc::Align::Left,
};
} // namespace

u32 UnitCount(u32 main_bytes) { return main_bytes / kDataBytes + (main_bytes % kDataBytes != 0 ? 1 : 0); }

bool LayoutFits(u32 main_bytes, u32 spare_bytes)
{
    // The product is 64-bit so it cannot wrap; 4096 main bytes need 4 * 32 = 128 spare bytes.
    return main_bytes != 0 && main_bytes % kDataBytes == 0 &&
           u64{spare_bytes} >= u64{kChunkBytes} * UnitCount(main_bytes);
}

void UnitParity(std::span<const u8, kDataBytes> data, std::span<const u8, kHeadBytes> head,
                std::span<u8, kParityBytes> parity)
{
    // The field and generator are built on the first call and kept.
    static const ecc::BchCode& code = *ecc::BchCode::get(kM, kT, kPoly);
    ecc::BchEncoder encoder(code);
    encoder.update(data, kLayout.message);
    // The head must follow the data, as the byte order fixes the parity.
    encoder.update(head, kLayout.message);
    encoder.store(parity, kLayout);
}

void SetSpareAreaValues(std::span<u8> page, u32 units)
{
    for (u32 u = 0; u < units; ++u) {
        const std::span<u8> unit = page.subspan(std::size_t{u} * kUnitBytes, kUnitBytes);
        const std::span<u8> chunk = unit.subspan(kDataBytes, kChunkBytes);
        // Must come before the parity, which covers the head bytes as filled here.
        std::ranges::fill(chunk, u8{0xFF});
        UnitParity(unit.first<kDataBytes>(), chunk.first<kHeadBytes>(), chunk.subspan<kHeadBytes, kParityBytes>());
    }
}

} // namespace skip::sns
