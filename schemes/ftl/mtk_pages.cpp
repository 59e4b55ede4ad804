#include "schemes/ftl/mtk_pages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ecc/mtk_ecc.h"
#include "platform/endian.h"
#include "schemes/ftl/mtk_map.h"

namespace mtk {

namespace {
constexpr u32 kLargePageWords = 2048;
constexpr u32 kSector = 512;

void StoreTag(u8* p, u32 mark)
{
    if (mark == 1)
        std::memcpy(p, "ENFB", 4);
    else if (mark == 2)
        std::memcpy(p, "RESB", 4);
}
} // namespace

void WriteBlock0Header(u8* main, Map map, u32 size0, u32 stride)
{
    for (u32 g = 0; g < 8; ++g)
        for (u32 j = 1; j <= 6; ++j)
            store_le16(main + 50 + stride * g + 2 * (j - 1), j < size0 ? static_cast<u16>(MapAt(map, j)) : 0);
}

void WritePartitionTable(u8* main, Map map, const Partitions& parts, u32 n)
{
    for (u32 j = 1; j <= 10; ++j) {
        store_le32(main + 8 * j, j < n ? MapAt(map, parts.start[j]) : 0);
        if (parts.mark_flag[j] == 1)
            StoreTag(main + 8 * j + 4, 1);
    }
    store_le16(main + 88, static_cast<u16>(n - 1));
}

void WriteListPage(u8* main, Map map, const Partitions& parts, u32 n, u32 first)
{
    for (u32 k = 0; k < 10; ++k) {
        const u32 j = first + k;
        store_le32(main + 16 * k + 8, j < n ? MapAt(map, parts.start[j]) : 0);
        StoreTag(main + 16 * k + 12, parts.mark_flag[j]);
    }
    store_le32(main + 160, n - first);
}

void WriteSpacePage(u8* main, Map map, const Partitions& parts, u32 n)
{
    WriteSpacePage(main, map, parts, SpaceForm{.first = 2, .end = n, .count = n - 2});
}

void WriteSpacePage(u8* main, Map map, const Partitions& parts, const SpaceForm& form)
{
    auto slot = [&](u8* p, u32 j) {
        if (j >= form.end || j >= parts.start.size() || j == form.left_out) {
            std::fill_n(p, 12, u8{0});
            return;
        }
        const u32 first = MapAt(map, parts.start[j]);
        const u32 last = MapAt(map, u64{parts.start[j]} + parts.size[j] - 1);
        store_le32(p, first);
        store_le32(p + 4, last);
        store_le32(p + 8, parts.max_blocks[j] != 0 ? first + parts.max_blocks[j] - 1 : last);
    };
    store_le32(main + 4, form.count);
    for (u32 k = 0; k < 10; ++k)
        slot(main + 8 + 12 * k, form.first + k);
    for (u32 k = 0; k < 4; ++k)
        store_le32(main + 128 + 4 * k, form.images[k]);
    for (u32 k = 0; k < 4; ++k)
        slot(main + 144 + 12 * k, form.first + 10 + k);
    std::fill(main + 192, main + 268, u8{0});
    StoreSpaceSum(main);
}

void StoreSpaceSum(u8* main)
{
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w)
        sum += load_le32(main + 4 * w);
    store_le32(main + 268, sum);
}

void WriteFotaHeader(u8* main)
{
    static constexpr char kHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::memcpy(main, kHeader, sizeof kHeader - 1);
}

bool WriteBlockTable(u8* main, Map map, u32 start, u32 size, u32 page, u32 per_page)
{
    if (!BlockTablePage(size, page, per_page))
        return false;
    const u32 first = page * per_page;
    const u32 entries = std::min(per_page, size - first);
    for (u32 k = 0; k < entries; ++k)
        store_le32(main + 4 * k, MapAt(map, u64{start} + 1 + first + k));
    return true;
}

void WritePatternPage(u8* main, u32 count)
{
    store_le32(main + 64, count);
    store_le32(main + 320, count);
}

namespace {
u32 Sectors(u32 main_words, bool flag, SpareForm form)
{
    if (main_words != kLargePageWords)
        return 1;
    return flag && !form.all_sectors_flagged ? 2 : 4;
}
} // namespace

u32 SpareLayoutBytes(u32 main_words) { return main_words == kLargePageWords ? 64 : 16; }

void SpareLayout1(const u8* main, u32 main_words, std::span<u8> spare, bool flag, u32 value, SpareForm form)
{
    const bool large = main_words == kLargePageWords;
    for (u32 i = 0; i < Sectors(main_words, flag, form); ++i) {
        const u32 at = flag ? (large ? 8 + 16 * i : 0) : (large ? 44 + 4 * i : 8);
        ecc::GetECCVal(main + kSector * i, &spare[at]);
    }
    if (flag) {
        if (form.value_when_flagged)
            store_le32(&spare[large ? 4 : 12], value);
        return;
    }
    const std::size_t words = spare.size() / 2;
    u16 sum = 0;
    for (std::size_t w = 0; w + 1 < words; ++w)
        sum = static_cast<u16>(sum + load_le16(&spare[2 * w]));
    store_le16(&spare[spare.size() - 2], sum);
}

void SpareLayout2(const u8* main, u32 main_words, std::span<u8> spare, bool flag, SpareForm form)
{
    const bool large = main_words == kLargePageWords;
    for (u32 i = 0; i < Sectors(main_words, flag, form); ++i) {
        u8* chunk = &spare[large ? 16 * i : 0];
        ecc::make_ecc_256_ECC2(chunk + 8, main + kSector * i);
        ecc::make_ecc_256_ECC2(chunk + 11, main + kSector * i + kSector / 2);
        if (flag)
            ecc::make_ecc_8_ECC2(chunk + 14, chunk);
    }
}

void TakeWrittenFields(std::span<u8> built, bbm::DeviceFields& device, u32 main_bytes, bool pairs,
                       const std::function<void(u8*)>& write)
{
    std::vector<u8> erased(built.size(), 0xFF), zeroed(built.size(), 0x00);
    write(erased.data());
    write(zeroed.data());
    const auto other = [pairs](std::size_t i) { return pairs ? i ^ 1u : i; };
    // The written bytes by their place on the device page.
    std::vector<bool> field(std::min(built.size(), device.size()), false);
    for (std::size_t i = 0; i < main_bytes && i < built.size(); ++i)
        if (erased[i] == zeroed[i] && other(i) < field.size())
            field[other(i)] = true;
    for (std::size_t at = 0; at < field.size();) {
        if (!field[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < field.size() && field[end])
            ++end;
        const std::span<const u8> bytes = device.Take(at, end - at);
        for (std::size_t d = 0; d < bytes.size(); ++d)
            built[other(at + d)] = bytes[d];
        at = end;
    }
}

} // namespace mtk
