/*
 * Builds flash page images in buffers the caller owns, mostly writing through raw pointers without
 * checking their size. Entries picked by MapEntries can go to WriteMapSector once their
 * replacement blocks are set. For pages of 2048 main bytes, ComposeLargePage must run before
 * PlaceSectorCodesGenM, since the codes are computed from the main bytes then in the page and put
 * into its spare groups. Only SetSpareAreaValues takes its code from shared state, the ecc_gen
 * bytes.
 */
#include "schemes/ftl/gbbm_pages.h"

#include <algorithm>
#include <utility>

#include "ecc/Hamming512.h"
#include "ecc/hamming.h"
#include "ecc/xsr_ecc.h"
#include "platform/endian.h"

namespace gbbm {

void WriteControlPage(u8* main, std::string_view signature, u32 block)
{
    // Reads eight characters whatever the view's length, so a shorter signature must not be
    // passed.
    std::copy_n(signature.begin(), 8, main);
    store_le16(main + 8, 1);
    store_le16(main + 10, static_cast<u16>(block));
    std::fill_n(main + 12, 8, u8{0x00});
}

std::vector<bbm::BadBlkTable> MapEntries(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi)
{
    std::vector<bbm::BadBlkTable> out;
    // The half-open range lets neighbouring areas share a boundary without listing a block twice;
    // lo >= hi selects nothing.
    std::ranges::copy_if(list, std::back_inserter(out),
                         [lo, hi](const bbm::BadBlkTable& e) { return e.dwBadBlock >= lo && e.dwBadBlock < hi; });
    return out;
}

void WriteMapSector(u8* sector, std::span<const bbm::BadBlkTable> entries, u32 rba_start, u8 flag)
{
    const u8 header[4] = {0xFE, 0xFC, flag, 0x00};
    std::ranges::copy(header, sector);
    u8* at = sector + sizeof header;
    // The cap keeps writes inside the sector. Entries past the 127th are dropped silently, so a
    // longer map must be split by the caller.
    for (const bbm::BadBlkTable& e : entries.first(std::min<std::size_t>(entries.size(), kMapEntriesPerSector))) {
        store_le16(at, static_cast<u16>(e.dwBadBlock));
        // With rba_start 1000, replacement 1003 is stored as 3, bytes 03 00. A replacement below
        // rba_start would wrap in the unsigned subtraction.
        store_le16(at + 2, static_cast<u16>(e.dwReplaceBlock - rba_start));
        at += 4;
    }
}

void SetSpareAreaValues(const u8* page, u8* spare, u8 kind, const SpareNumbers& n)
{
    // Runs even for kind 1, which leaves the spare untouched but still updates the shared code
    // bytes.
    EccGen3(page, false);
    if (kind == 1)
        return;
    u8* at = spare;
    auto page_number = [&](u32 value) {
        store_le16(at, static_cast<u16>(value));
        at[2] = static_cast<u8>(value >> 16);
        at += 3;
    };
    // Page numbers keep 24 bits: RBA start 1000 with 32 pages per block gives 32000 (0x7D00),
    // stored 00 7D 00.
    if (kind == 0)
        page_number(n.rba_start * n.pages_per_blk);
    else if (kind == 2)
        page_number((n.dev_blocks - 1) * n.pages_per_blk);
    else if (kind == 3)
        page_number(n.rba_start * n.pages_per_blk + 2);
    const u8 fields[] = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00, 0x00};
    at = std::ranges::copy(fields, at).out;
    std::fill(at, spare + kSpareValueBytes, u8{0xFF});
}

void SetSpareAreaValuesLargeDW(u8* spare, const u8* code)
{
    static constexpr u8 kPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::ranges::copy(kPattern, spare);
    if (!code)
        return;
    std::copy_n(code, 4, spare + 8);
    std::fill_n(spare + 12, 4, u8{0xFF});
}

void SetSpareMarks16(u8* spare)
{
    std::fill_n(spare, kSpareMarks16Bytes, u8{0xFF});
    spare[5] = 0xFE;
    spare[21] = 0xFE;
}

void GetECC(const u8* data, u8* ecc)
{
    // 512 bytes need 9 address bits; lines 9 and 10 are formed too, over indexes that never
    // have those bits set.
    const ecc::LineColumnParity p = ecc::line_column_parity_bits(std::span<const u8>(data, kSectorBytes), 11);
    ecc[0] = static_cast<u8>(~ecc::interleave_lines(p, 0));
    ecc[1] = static_cast<u8>(~ecc::interleave_lines(p, 4));
    ecc[2] = static_cast<u8>(~((ecc::column_parities(p.column) << 2) | (ecc::interleave_lines(p, 8) & 0x03)));
    // All 512 bytes have address bits 9 and 10 clear, so those lines' clear halves carry the
    // parity of the whole data and the set halves are empty. Odd data gives 0x5, shifted to 0x50,
    // complemented and masked to 0xA0.
    ecc[3] = static_cast<u8>(~(ecc::interleave_lines(p, 9) << 4) & 0xF0);
}

void ComposeLargePage(std::span<u8> page, const LargePageParts& parts)
{
    for (u32 i = 0; i < 4; ++i) {
        if (parts.sector[i])
            std::copy_n(parts.sector[i], kSectorBytes, page.subspan(i * kSectorBytes, kSectorBytes).begin());
        if (parts.group[i])
            std::copy_n(parts.group[i], kSpareGroupBytes,
                        page.subspan(kLargeMainBytes + i * kSpareGroupBytes, kSpareGroupBytes).begin());
    }
}

void PlaceSectorCodesGenM(std::span<u8> page)
{
    // The reordering is done on a copy so that the page's main bytes stay as they are.
    std::array<u8, kLargeMainBytes> copy;
    std::copy_n(page.begin(), kLargeMainBytes, copy.begin());
    for (std::size_t i = 0; i < copy.size(); i += 4) {
        std::swap(copy[i], copy[i + 2]);
        std::swap(copy[i + 1], copy[i + 3]);
    }
    for (u32 k = 0; k < 4; ++k) {
        const std::span<u8> group = page.subspan(kLargeMainBytes + k * kSpareGroupBytes, kSpareGroupBytes);
        ecc::xsr::ECC_GenM(&group[8], &copy[k * kSectorBytes]);
        std::swap(group[8], group[9]);
        // The third code byte ends up at byte 11, and what byte 11 held moves to byte 10. The
        // group's other contents must therefore be in place first.
        std::swap(group[10], group[11]);
    }
}

void SwapEndianBuff(std::span<u8> buffer)
{
    // Testing i + 1 avoids an unsigned wrap on an empty buffer and leaves an odd last byte alone.
    // A second call restores the original order.
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

} // namespace gbbm
