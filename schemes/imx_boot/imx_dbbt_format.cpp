/*
 * Encodes and decodes the bad-block table pages and works out how many entries and pages they
 * need. Writers fill in fields on a page the caller has prepared and throw when it is too short;
 * readers answer nullopt for content that does not qualify. The list reader depends on the zero
 * word and count that put_list writes, so the two must change together.
 */
#include "schemes/imx_boot/imx_dbbt_format.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/endian.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace imx::dbbt {

namespace {
constexpr std::array<u8, 4> kFingerprint = {'D', 'B', 'B', 'T'};
constexpr std::array<u8, 4> kVersion = {0x00, 0x00, 0x00, 0x01};

bool holds(std::span<const u8> page, u32 at, std::span<const u8, 4> bytes)
{
    // Testing at first keeps the subtraction from wrapping when the offset lies past the page.
    return at <= page.size() && page.size() - at >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), page.begin() + at);
}
} // namespace

u32 listed_count(std::span<const bbm::BadBlkTable> list, u32 last_blk)
{
    // Zero means no limit. Otherwise blocks 5, 90 and 200 with last_blk 100 give 2; since the list
    // is ascending, a caller can take that many entries from its front.
    if (last_blk == 0)
        return static_cast<u32>(list.size());
    return static_cast<u32>(
        std::count_if(list.begin(), list.end(), [last_blk](const bbm::BadBlkTable& e) { return e.dwBadBlock <= last_blk; }));
}

u32 list_pages(u32 count, u32 main_bytes)
{
    const u32 bytes = 4 * count; // 32-bit, as the table counts it
    // With 2048 main bytes, 512 entries fill exactly 1 page, 513 need 2 and none need 0.
    // main_bytes must not be zero.
    return bytes / main_bytes + (bytes % main_bytes != 0 ? 1 : 0);
}

// Not a rounded-up division: 512 entries give 2 and an empty list still gives 1.
u32 list_pages_v2(u32 count) { return 4 * count / 2048 + 1; }

u32 list_capacity(u32 data_bytes, u32 meta)
{
    const u32 first = meta + kEntriesAt;
    // With meta 12 the entries start at byte 20, so 2048 data bytes hold (2048 - 20) / 4 = 507. An
    // area too short for any entry gives 0 instead of wrapping.
    return data_bytes > first ? (data_bytes - first) / 4 : 0;
}

void put_header(std::span<u8> page, u32 meta, u32 list_pages)
{
    if (page.size() < meta + kListPagesAt + 4)
        throw std::length_error("dbbt::put_header: page too short");
    std::copy(kFingerprint.begin(), kFingerprint.end(), page.begin() + meta + kFingerprintAt);
    std::copy(kVersion.begin(), kVersion.end(), page.begin() + meta + kVersionAt);
    store_le32(page.data() + meta + kListPagesAt, list_pages);
}

void put_header_v2(std::span<u8> page, u32 meta, u32 count)
{
    if (page.size() < meta + kListPagesAt + 4)
        throw std::length_error("dbbt::put_header_v2: page too short");
    // The fingerprint is not written here, so the page must already carry it for read_header to
    // accept the page.
    store_le32(page.data() + meta + kCountV2At, count);
    store_le32(page.data() + meta + kListPagesAt, list_pages_v2(count));
}

void fill_list_v2(std::span<u8> page, u32 meta, u32 marker_at)
{
    // Overwrites the whole page, so this has to run before put_list.
    std::fill(page.begin(), page.end(), u8{0x00});
    for (std::size_t i = 1; i < meta && i < page.size(); ++i)
        page[i] = 0xFF;
    if (marker_at < page.size())
        page[marker_at] = 0xFF;
}

void put_list(std::span<u8> page, u32 meta, std::span<const bbm::BadBlkTable> entries)
{
    // Dividing the remaining room by 4 avoids multiplying the entry count, and the first test
    // keeps that subtraction from wrapping.
    if (page.size() < meta + kEntriesAt || (page.size() - meta - kEntriesAt) / 4 < entries.size())
        throw std::length_error("dbbt::put_list: entries past the page");
    store_le32(page.data() + meta, 0);
    store_le32(page.data() + meta + kCountAt, static_cast<u32>(entries.size()));
    for (std::size_t j = 0; j < entries.size(); ++j)
        store_le32(page.data() + meta + kEntriesAt + 4 * j, entries[j].dwBadBlock);
}

std::optional<Header> read_header(std::span<const u8> page, u32 meta, Version version)
{
    if (!holds(page, meta + kFingerprintAt, kFingerprint))
        return std::nullopt;
    const u32 at = meta + (version == Version::V2 ? kCountV2At : kListPagesAt);
    // Widened to 64 bits so that adding 4 cannot wrap.
    if (page.size() < u64{at} + 4)
        return std::nullopt;
    return Header{at, load_le32(page.data() + at)};
}

std::optional<std::vector<Entry>> read_own_list(std::span<const u8> data, u32 meta, u32 dev_blocks)
{
    // An erased page fails here, because its first word reads 0xFFFFFFFF.
    if (data.size() < meta + kEntriesAt || load_le32(data.data() + meta) != 0)
        return std::nullopt;
    const u32 count = load_le32(data.data() + meta + kCountAt);
    // The capacity limit keeps the reads in the loop inside data. A count of 0 is refused too, so
    // an empty version-2 list reads as none.
    if (count == 0 || count > list_capacity(static_cast<u32>(data.size()), meta))
        return std::nullopt;
    std::vector<Entry> entries;
    for (u32 j = 0; j < count; ++j) {
        const u8* at = data.data() + meta + kEntriesAt + 4 * j;
        const u32 block = load_le32(at);
        // One block number out of range rejects the whole list, not just that entry.
        if (block >= dev_blocks)
            return std::nullopt;
        // Little-endian storage makes this the block number's low byte: 0x23 for block 0x0123.
        entries.push_back({block, at[0]});
    }
    return entries;
}

bool shows_mark(std::span<const u8> page, u32 spare_at, const u16* descriptor, u32 mark_offset)
{
    // Bytes past the page's end read as 0xFF, which counts as unmarked.
    const auto at = [&](u64 i) -> u32 { return i < page.size() ? page[i] : 0xFF; };
    const auto word = [&](u64 i) { return at(i) << 8 | at(i + 1); };
    if (!descriptor)
        return at(u64{spare_at} + mark_offset) != 0xFF;
    bool or_seen = false;
    // k indexes both the descriptor and the spare area, so each code tests the byte or word at its
    // own position, and the first deciding code ends the scan.
    for (u32 k = 0; descriptor[k] != skip::kMarkEnd; ++k) {
        const u64 q = u64{spare_at} + k;
        if (q >= page.size())
            break;
        switch (descriptor[k]) {
        case skip::kMarkWordAnd:
            if (word(q) == 0xFFFF)
                return false;
            break;
        case skip::kMarkLowByteAnd:
        case skip::kMarkHighByteAnd:
            if (at(q) == 0xFF)
                return false;
            break;
        case skip::kMarkWordOr:
            or_seen = true;
            if (word(q) != 0xFFFF)
                return true;
            break;
        case skip::kMarkLowByteOr:
        case skip::kMarkHighByteOr:
            or_seen = true;
            if (at(q) != 0xFF)
                return true;
            break;
        default: break;
        }
    }
    // Reached when no code decided. If only And codes were read, none found 0xFF and the page is
    // marked; if an Or code was read, it found only 0xFF and the page is not.
    return !or_seen;
}

} // namespace imx::dbbt
