/*
 * Builds the block-map page in memory and, in the other direction, recognises the map blocks of a
 * programmed device from the entry list read from it. Both directions share one layout and one
 * byte-pair exchange, so a change to either must hold for writing and reading alike. The small
 * helpers supply header codes, parity bits and the per-socket limit checks with their texts.
 */
#include "schemes/ftl/flashfx_bmp.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace flashfx {

bool insert_parity_bit(u32& value, int odd, int position, unsigned width)
{
    if (position < 0 || static_cast<unsigned>(position) >= width || width > 32)
        return false;
    const u32 bit = u32{1} << position;
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
    const u32 mask = width == 32 ? ~u32{0} : (u32{1} << width) - 1;
    const bool even_count = std::popcount(value & mask & ~bit) % 2 == 0;
    value &= ~bit;
    // The count leaves the target bit out, so an old value there has no effect. For value 3 with
    // odd 1, two ones are an even count and the bit is set.
    if ((odd == 1) == even_count)
        value |= bit;
    return true;
}

u32 block_size_code(u32 block_main_bytes)
{
    constexpr u32 kSmallest = 15, kLargest = 21;
    // Zero has no single bit set and is returned as 0. A block of 64 pages of 2048 bytes is 131072
    // bytes and gives 17, while 49152 comes back unchanged.
    if (std::has_single_bit(block_main_bytes)) {
        const u32 log2 = static_cast<u32>(std::countr_zero(block_main_bytes));
        if (log2 >= kSmallest && log2 <= kLargest)
            return log2;
    }
    return block_main_bytes;
}

u16 bmp_page_size_class(u32 main_bytes) { return main_bytes <= 512 ? 0x0200 : 0x0800; }

std::optional<u32> map_table_limit(u32 main_bytes)
{
    // Each limit is bmp_entries less the two map entries: (2048 - 32) / 4 = 504 slots leave 502.
    switch (main_bytes) {
    case 512: return 118;
    case 2048: return 502;
    case 4096: return 1014;
    default: return std::nullopt;
    }
}

std::string reserve_too_small_text(u32 count, int socket)
{
    return strprintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(count), socket_number(socket));
}

// The reserve text comes first and the table text last; FlashFx3Area::BMPBufferGenerate relies on
// that order when it looks at the front and back for duplicates. With a maximum and a reserve of
// 24, a count of 23 already fails, as two blocks go to the map.
std::vector<std::string> socket_check_texts(u32 count, u32 blk_bad_max, u32 rba_blocks, u32 main_bytes, int socket)
{
    std::vector<std::string> texts;
    if (count > blk_bad_max || count > rba_blocks - 2)
        texts.push_back(reserve_too_small_text(count, socket));
    const std::optional<u32> limit = map_table_limit(main_bytes);
    if (limit && count > *limit)
        texts.push_back(
            strprintf("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(count), socket_number(socket)));
    return texts;
}

void build_bmp_page(std::span<u8> page, u32 main_bytes, const BmpValues& values, int copy,
                    std::span<const u32> entries, bool exchange_pairs)
{
    if (page.size() < std::max(main_bytes, kBmpHeaderBytes))
        return; // no page of this layout: nothing to build into
    // This fill also supplies the header gaps, the spare area and the unused slots, because
    // 0xFFFFFFFF is BMP_ENTRY_FREE.
    std::fill(page.begin(), page.end(), u8{0xFF});
    u8* h = page.data();
    std::copy(std::begin(kBmpSignature), std::end(kBmpSignature), h);
    store_le32(h + 8, values.a);
    store_le16(h + 12, values.b);
    store_le16(h + 14, copy == 0 ? 0x0000 : 0xFFFF);
    store_le32(h + 16, values.a);
    store_le16(h + 20, values.b);
    store_le16(h + 22, bmp_page_size_class(main_bytes));
    store_le16(h + 26, values.c);
    store_le16(h + 28, values.c);
    // Entries beyond the page's slots are dropped without notice.
    const std::size_t slots = std::min<std::size_t>(bmp_entries(main_bytes), entries.size());
    for (std::size_t i = 0; i < slots; ++i)
        store_le32(h + kBmpHeaderBytes + 4 * i, entries[i]);
    // Has to come last, since the fields above are stored at their unexchanged offsets.
    if (exchange_pairs)
        exchange_byte_pairs(page);
}

// Applying it twice restores the bytes, so the same call serves to build a page and to read a list
// back.
void exchange_byte_pairs(std::span<u8> bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

void lay_bmp_pages(u32 block, u32 page, u32 reserve_start, u32 dev_blocks, u32 main_bytes,
                   const BmpValues& values, bool exchange_pairs, bbm::DeviceFields& device,
                   std::vector<std::vector<u8>>& laid, const std::function<void(std::span<u8>)>& seal)
{
    const std::size_t page_bytes = device.size();
    // Together the size tests guarantee that build_bmp_page has room and does not return early
    // with a zeroed page.
    if (page != 0 || block < reserve_start || block >= dev_blocks || main_bytes < kBmpHeaderBytes ||
        page_bytes < main_bytes)
        return;
    // The list as the device holds it; on 16-bit devices its pairs are exchanged in place, so
    // the field keeps its offsets.
    const u32 count = bmp_entries(main_bytes);
    const std::span<const u8> field = device.Take(kBmpHeaderBytes, std::size_t{count} * 4);
    if (field.size() != std::size_t{count} * 4)
        return;
    std::vector<u8> list(field.begin(), field.end());
    if (exchange_pairs)
        exchange_byte_pairs(list);
    std::vector<u32> entries(count);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = load_le32(list.data() + 4 * i);
    // Entry i describes device block dev_blocks - 1 - i; copy 0 lies on the lower map block.
    const auto map_block = [&](u32 b) {
        // For b at or past dev_blocks this wraps, but the range test below rejects b before e is
        // used.
        const u32 e = dev_blocks - 1 - b;
        return b >= reserve_start && b < dev_blocks && e < entries.size() && entries[e] == BMP_ENTRY_MAP;
    };
    for (const int copy : {0, 1}) {
        // With map entries for blocks 1021 and 1020, block 1020 gets copy 0 and block 1021 gets
        // copy 1. For block 0 the lower neighbour wraps, so the next test rules that case out
        // first.
        const u32 lower = copy == 0 ? block : block - 1;
        if ((copy == 1 && block == 0) || !map_block(lower) || !map_block(lower + 1))
            continue;
        std::vector<u8> built(page_bytes);
        build_bmp_page(built, main_bytes, values, copy, entries, exchange_pairs);
        // An empty std::function throws when called, and the default argument is empty.
        if (seal)
            seal(built);
        laid.push_back(std::move(built));
    }
}

} // namespace flashfx
