/*
 * Builds, converts and checks bad-block table pages in caller buffers. A page bound for the device
 * gets its table bits, then Seal, then LogicalToPhysical; one read back passes PhysicalToLogical
 * before HasMagic or InForm can judge it. Renew leaves magic and parity blank, so its result needs
 * Seal again once the bits are final.
 */
#include "schemes/partition/mbbs_table.h"

#include <algorithm>
#include <vector>

#include "bbm/two_bit_table.h"
#include "ecc/bch4_m13.h"
#include "schemes/controller_ecc/flash_bbt.h"

namespace mbbs_table {

void Seal(std::span<u8> page, Table t)
{
    std::copy(kMagic[t].begin(), kMagic[t].end(), page.subspan(kMagicOffset, 4).begin());
    // Parity covers only the 2048 table bytes: a table bit changed later needs a new Seal, a new
    // version does not.
    for (u32 k = 0; k < kSectors; ++k)
        ecc::BCH_4bits_m13(page.subspan(k * kSectorBytes, kSectorBytes),
                           page.subspan(kParityOffset + k * kParityBytes, kParityBytes));
}

void LogicalToPhysical(std::span<u8> dst, std::span<const u8> src)
{
    // The buffers must not overlap: sector 0's parity lands on bytes 512..519, where the source
    // still holds the start of sector 1.
    for (u32 k = 0; k < kSectors; ++k) {
        const auto sector = dst.begin() + k * (kSectorBytes + kParityBytes);
        std::copy_n(src.begin() + k * kSectorBytes, kSectorBytes, sector);
        std::copy_n(src.begin() + kParityOffset + k * kParityBytes, kParityBytes, sector + kSectorBytes);
    }
    std::copy(src.begin() + kTailOffset, src.end(), dst.begin() + kTailOffset);
}

void PhysicalToLogical(std::span<u8> dst, std::span<const u8> src)
{
    // Not possible in place either: parity 0 goes to 2048, inside physical sector 3 (1560..2071).
    for (u32 k = 0; k < kSectors; ++k) {
        const auto sector = src.begin() + k * (kSectorBytes + kParityBytes);
        std::copy_n(sector, kSectorBytes, dst.begin() + k * kSectorBytes);
        std::copy_n(sector + kSectorBytes, kParityBytes, dst.begin() + kParityOffset + k * kParityBytes);
    }
    std::copy(src.begin() + kTailOffset, src.end(), dst.begin() + kTailOffset);
}

bool HasMagic(std::span<const u8> page)
{
    if (page.size() < kMagicOffset + 4)
        return false;
    const auto at = page.subspan(kMagicOffset, 4);
    return std::equal(at.begin(), at.end(), kMagic[kMain].begin()) ||
           std::equal(at.begin(), at.end(), kMagic[kMirror].begin());
}

bool InForm(std::span<const u8> page, u32 dev_blocks)
{
    if (page.size() < kMinPageBytes || !HasMagic(page) ||
        !bbm::TwoBitTableInForm(page.first(kTableBytes), dev_blocks, 0))
        return false;
    for (u32 i = kTailOffset; i < page.size(); ++i)
        if (page[i] != 0xFF && (i < kMagicOffset || i > kVersionOffset))
            return false;
    // Parity is compared, not used to correct, so a single flipped bit refuses the page.
    for (u32 k = 0; k < kSectors; ++k) {
        std::array<u8, kParityBytes> parity{};
        ecc::BCH_4bits_m13(page.subspan(k * kSectorBytes, kSectorBytes), parity);
        if (!std::equal(parity.begin(), parity.end(), page.begin() + kParityOffset + k * kParityBytes))
            return false;
    }
    return true;
}

void Renew(std::span<u8> page, u32 dev_blocks)
{
    // The page is both source and target, so its bytes are saved before the fill wipes them.
    const std::vector<u8> read(page.begin(), page.end());
    std::fill(page.begin(), page.end(), u8{0xFF});
    flashbbt::ForEachBadBlock(read, kTableBytes, dev_blocks, flashbbt::Layout::Contiguous, [page](u32 block, u32) {
        flashbbt::MarkBlockBad(page, block, flashbbt::Layout::Contiguous, kTableBytes);
    });
    if (read.size() > kVersionOffset)
        page[kVersionOffset] = read[kVersionOffset];
}

} // namespace mbbs_table
