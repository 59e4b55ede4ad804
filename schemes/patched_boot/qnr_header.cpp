/*
 * Moves the block numbers in a QNR header page past a socket's bad blocks and recomputes the chunk
 * codes over the result. The field list and the patch both derive the participating entries from
 * the image's values, so they cover the same bytes. Laying a page from a device uses that list to
 * copy fields in, and it stamps codes last as the patch does.
 */
#include "schemes/patched_boot/qnr_header.h"

#include <algorithm>
#include <array>

#include "ecc/NfcHamming.h"
#include "platform/endian.h"

namespace patched_boot {

u32 qnr_load(std::span<const u8> page, u32 logical, u32 gap)
{
    return load_le32(page.subspan(qnr_byte(logical, gap), 4).data());
}

void qnr_store(std::span<u8> page, u32 logical, u32 value, u32 gap)
{
    store_le32(page.subspan(qnr_byte(logical, gap), 4).data(), value);
}

u32 top_down_block(std::span<const bbm::BadBlkTable> list, u32 start)
{
    u32 phys = start;
    // With bad blocks 97 and 99, start 99 gives 98, and start 98 drops to 97, then 96.
    for (std::size_t k = list.size(); k-- > 0 && list[k].dwBadBlock >= phys;)
        --phys;
    return phys;
}

u32 forward_block(std::span<const bbm::BadBlkTable> list, u32 e)
{
    u32 h = e;
    // Needs an ascending list, since the first entry above h ends the walk. For e = 5 and bad
    // blocks 2, 6, 9, h goes 6, then 7, and stops at 9.
    for (u32 j = 0; j < list.size() && list[j].dwBadBlock <= h;)
        h = e + ++j;
    return h;
}

namespace {
// The entries from 0 that rise strictly take part, at most 14 of them (never entry 14).
u32 rising_entries(const std::array<u32, kQnrEntries>& e)
{
    // Entry 0 counts whatever it holds; blocks 0, 4, 8, 8 give 3, because an equal value ends the
    // run.
    u32 n = 1;
    while (n < 14 && e[n] > e[n - 1])
        ++n;
    return n;
}

std::array<u32, kQnrEntries> entry_blocks(std::span<const u8> page)
{
    std::array<u32, kQnrEntries> e{};
    for (u32 j = 0; j < kQnrEntries; ++j)
        e[j] = qnr_load(page, qnr_entry_field(j, kQnrEntryBlock));
    return e;
}
} // namespace

std::vector<std::pair<u32, u32>> qnr_patched_bytes(std::span<const u8> page)
{
    std::vector<std::pair<u32, u32>> bytes;
    const auto field = [&bytes](u32 logical) {
        const auto at = static_cast<u32>(qnr_byte(logical));
        bytes.emplace_back(at, at + 3);
    };
    field(kQnrBlockField);
    field(kQnrBadCountField);
    const u32 n = rising_entries(entry_blocks(page));
    for (u32 i = 0; i < n; ++i)
        field(qnr_entry_field(i, kQnrEntryBlock));
    field(qnr_entry_field(15, kQnrEntryBlock));
    for (u32 c = 0; c < kQnrChunks; ++c)
        bytes.emplace_back(c * kChunkBytes + kChunkCode, c * kChunkBytes + kChunkCode + 2);
    // The first chunk's code at byte 518 falls between entry 8 (byte 488) and entry 9 (byte 552),
    // so the fields need sorting.
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

void patch_qnr_page(std::span<u8> page, std::span<const bbm::BadBlkTable> list, u32 dev_blocks)
{
    qnr_store(page, kQnrBlockField, forward_block(list, qnr_load(page, kQnrBlockField)));
    qnr_store(page, kQnrBadCountField, static_cast<u32>(list.size()));

    std::array<u32, kQnrEntries> e = entry_blocks(page);
    const u32 n = rising_entries(e);
    std::array<bool, kQnrEntries> on_device{};
    // Decided before any shift, so an entry pushed past the device's end keeps shifting.
    for (u32 i = 0; i < kQnrEntries; ++i)
        on_device[i] = e[i] < dev_blocks;
    for (const bbm::BadBlkTable& b : list)
        for (u32 i = 0; i < n; ++i)
            if (on_device[i] && b.dwBadBlock <= e[i])
                ++e[i];
    // Entry 15 is counted from the top.
    if (on_device[15])
        for (std::size_t k = list.size(); k-- > 0;)
            if (list[k].dwBadBlock >= e[15])
                --e[15];
    for (u32 i = 0; i < n; ++i)
        qnr_store(page, qnr_entry_field(i, kQnrEntryBlock), e[i]);
    qnr_store(page, qnr_entry_field(15, kQnrEntryBlock), e[15]);

    // Codes come last because they cover the fields stored above; bytes 521 and 522 of each chunk
    // stay as they were.
    for (u32 c = 0; c < kQnrChunks; ++c)
        stamp_chunk_codes(page.subspan(std::size_t{c} * kChunkBytes).first<kChunkBytes>(), false);
}

bool lay_qnr_page(std::span<u8> page, const std::function<std::span<const u8>(u32, u32)>& field)
{
    // The list is complete before the first copy, so overwritten entries can't change which fields
    // take part.
    for (const auto& [first, last] : qnr_patched_bytes(page)) {
        if (first % kChunkBytes == kChunkCode)
            continue; // a chunk's code, stamped below
        const u32 count = last - first + 1;
        const std::span<const u8> bytes = field(first, count);
        // Fields copied earlier stay in the page, with its codes not yet restamped, so a caller
        // should discard it on false.
        if (bytes.size() != count)
            return false;
        std::copy(bytes.begin(), bytes.end(), page.begin() + first);
    }
    for (u32 c = 0; c < kQnrChunks; ++c)
        stamp_chunk_codes(page.subspan(std::size_t{c} * kChunkBytes).first<kChunkBytes>(), false);
    return true;
}

void stamp_chunk_codes(std::span<u8, kChunkBytes> chunk, bool spare_code)
{
    // Only the 512 data bytes enter this code, so writing it into the spare bytes doesn't alter
    // it.
    const u32 code = static_cast<u32>(make_ecc_512byte(chunk.first<kChunkData>()));
    chunk[kChunkCode] = static_cast<u8>(code);
    chunk[kChunkCode + 1] = static_cast<u8>(code >> 8);
    chunk[kChunkCode + 2] = static_cast<u8>(code >> 16);
    if (spare_code) {
        const u32 spare = static_cast<u32>(make_ecc_3byte(chunk.subspan<kChunkData, 3>()));
        store_le16(chunk.subspan<kChunkSpareCode, 2>().data(), static_cast<u16>(spare));
    }
}

} // namespace patched_boot
