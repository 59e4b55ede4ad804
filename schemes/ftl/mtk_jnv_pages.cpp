/*
 * Patches page buffers in place with values from a socket's map or from the remap records. The
 * boot record, list page and Ex-Header writers look blocks up as they run, so the map must be
 * complete by then. PatchMappingTable works from the records PlaceFmd5Region appends and depends
 * on their order.
 */
#include "schemes/ftl/mtk_jnv_pages.h"

#include <cstring>

#include "platform/endian.h"

namespace mtk {

void XorBootRecords(u8* main, u32 xor_word)
{
    for (u32 k = 0; k < 8; ++k) {
        u8* word = main + 64 * k + kBootXorAt;
        // A second XOR with the same word restores the old value, so this must not be run again on
        // a page WriteJnvBootRecord has handled.
        store_le32(word, load_le32(word) ^ xor_word);
    }
}

void WriteJnvBootRecord(u8* main, Map x, u32 s0, u32 start1, u32 xor_word)
{
    XorBootRecords(main, xor_word);
    for (u32 k = 0; k < 8; ++k) {
        u8* record = main + 64 * k;
        for (u32 j = 1; j <= 6; ++j) {
            const u64 block = u64{s0} + j;
            // With s0 = 2 and start1 = 6, the slots name blocks 3, 4 and 5, and the other three
            // become 0.
            store_le16(record + 50 + 2 * (j - 1), block < start1 ? static_cast<u16>(MapAt(x, block)) : 0);
        }
    }
}

u32 ExHeaderXor(std::span<const u8, kExHeaderBytes> data)
{
    u32 v = 0;
    for (u32 w = 0; w < kExHeaderBytes / 4; ++w)
        v ^= load_le32(data.data() + 4 * w);
    return v;
}

void WriteExHeaderEntries(std::span<u8, kExHeaderBytes> data, Map x, u32 lo, u32 hi)
{
    // The tenth entry ends at byte 107, just before the field at 108.
    for (u32 j = 0; j < 10; ++j)
        if (u64{lo} + j <= hi)
            store_le32(data.data() + 32 + 8 * j, MapAt(x, u64{lo} + j));
    store_le32(data.data() + 108, MapAt(x, hi));
}

void WriteJnvListPage(u8* main, Map x, const Partitions& parts, const Attributes& attr, const ListForm& form)
{
    auto attribute = [&](u32 i) { return i < attr.size() ? attr[i] : 0; };
    auto first_block = [&](u32 i) { return MapAt(x, parts.start[i]); };
    for (u32 k = 0; k < 10; ++k) {
        const u32 i = form.first + k;
        if (i == form.left_out)
            continue;
        u8* entry = main + 16 * k;
        const bool zero = i >= form.end || i >= parts.start.size() || (form.first_zero && i == form.first);
        store_le32(entry + 8, zero ? 0 : first_block(i));
        if (attribute(i) & kAttrMFlash)
            std::memcpy(entry + 12, "ENFB", 4);
        else if (attribute(i) & kAttrReserved)
            std::memcpy(entry + 12, "RESB", 4);
    }
    // Runs after the entries because it overwrites entry 0's value. It also reaches partitions
    // beyond the ten listed, and the highest match wins.
    for (u32 i = form.first; i < form.end && i < parts.start.size(); ++i)
        if ((attribute(i) & kAttrListValue) && i != form.left_out && !(form.first_zero && i == form.first))
            store_le32(main + 8, first_block(i));
    store_le32(main + 160, form.count);
}

bool PatchMappingTable(std::span<u8> buf, u32 main_bytes, u32 page, u32 table_bytes,
                       std::span<const RemapRecord> records, u8 region)
{
    bool on_page = false;
    const u64 lo = u64{page} * main_bytes, hi = lo + main_bytes;
    auto put = [&](u64 at, u16 v) {
        // Set even when the write falls outside buf, so an empty buffer can be used to ask whether
        // the page needs patching.
        on_page = true;
        if (at + 2 <= buf.size())
            store_le16(buf.data() + at, v);
    };
    // 32-bit like the table's size field: a table under 16 bytes has its group slots nowhere.
    const u64 group_slots = u32{table_bytes - 16};
    for (const RemapRecord& r : records) {
        if (r.region != region)
            continue;
        // With 2048-byte pages, data block 1500 has its slot at byte 3000: page 1, offset 952.
        // Later records for the same block overwrite earlier ones, leaving the final replacement.
        const u64 q = 2 * u64{r.data_blk_idx};
        if (lo <= q && q < hi)
            put(q - lo, r.remap_data_idx);
        if (lo <= group_slots && group_slots < hi)
            put((group_slots + 2 * u64{r.group} - lo) % 65536, r.group_next);
    }
    return on_page;
}

} // namespace mtk
