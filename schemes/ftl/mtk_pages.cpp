/*
 * Builds the main-area pages that record where partitions and blocks lie on the device, and the
 * spare bytes that go with them. The writers look logical blocks up in the map and store the
 * results at fixed offsets. The spare layouts compute ECC from the main area, so they must run
 * once it is final. LayOverDevice probes a page's writer on dummy buffers to learn which bytes it
 * sets, then merges device bytes into the built page and redoes sums and spare.
 */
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

// Marks other than 1 and 2 leave the four bytes at p as they were.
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
        // Unlike the list page, this table tags mark 1 alone; a partition with mark 2 keeps the
        // source bytes.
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
        // The mark is read even for a partition at or past n, so first must not exceed 6 for the
        // 16-entry arrays.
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
        // The last block is looked up by itself because bad blocks may lie between: blocks 10 to
        // 13 mapped to 12, 13, 15 and 16 give 12 and 16. The 64-bit sum keeps an unused start of
        // all ones from wrapping back into the map.
        const u32 last = MapAt(map, u64{parts.start[j]} + parts.size[j] - 1);
        store_le32(p, first);
        store_le32(p + 4, last);
        // The limit counts device blocks from the first: first 12 with a maximum of 8 gives 19.
        store_le32(p + 8, parts.max_blocks[j] != 0 ? first + parts.max_blocks[j] - 1 : last);
    };
    store_le32(main + 4, form.count);
    for (u32 k = 0; k < 10; ++k)
        slot(main + 8 + 12 * k, form.first + k);
    for (u32 k = 0; k < 4; ++k)
        store_le32(main + 128 + 4 * k, form.images[k]);
    for (u32 k = 0; k < 4; ++k)
        slot(main + 144 + 12 * k, form.first + 10 + k);
    // Must precede the sum, which covers these bytes too.
    std::fill(main + 192, main + 268, u8{0});
    StoreSpaceSum(main);
}

void StoreSpaceSum(u8* main)
{
    u32 sum = 0;
    // 67 words are bytes 0 to 267; the sum wraps at 32 bits and leaves out its own word, so it can
    // be redone at will.
    for (u32 w = 0; w < 67; ++w)
        sum += load_le32(main + 4 * w);
    store_le32(main + 268, sum);
}

void WriteFotaHeader(u8* main) { std::memcpy(main, kFotaHeader, kFotaHeaderBytes); }

bool WriteBlockTable(u8* main, Map map, u32 start, u32 size, u32 page, u32 per_page)
{
    if (!BlockTablePage(size, page, per_page))
        return false;
    const u32 first = page * per_page;
    // When size is an exact multiple of per_page, one more page is accepted with no entries: size
    // 256 at 128 a page gives page 2 zero entries and still true. The check above also keeps this
    // subtraction from going below zero.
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

namespace {
// Sets `count` bytes from `at` in `written`, where one is given.
void Written(std::vector<bool>* written, std::size_t at, std::size_t count)
{
    if (written)
        for (std::size_t i = at; i < at + count && i < written->size(); ++i)
            (*written)[i] = true;
}
} // namespace

void SpareLayout1(const u8* main, u32 main_words, std::span<u8> spare, bool flag, u32 value, SpareForm form,
                  std::vector<bool>* written)
{
    const bool large = main_words == kLargePageWords;
    for (u32 i = 0; i < Sectors(main_words, flag, form); ++i) {
        // On large pages the flagged ECC sits at 8, 24, 40 and 56, the unflagged at 44 to 59; on
        // small pages at 0 or 8. The value at 4 or 12 stays clear of the flagged ECC.
        const u32 at = flag ? (large ? 8 + 16 * i : 0) : (large ? 44 + 4 * i : 8);
        ecc::GetECCVal(main + kSector * i, &spare[at]);
        Written(written, at, 4);
    }
    if (flag) {
        if (form.value_when_flagged) {
            store_le32(&spare[large ? 4 : 12], value);
            Written(written, large ? 4 : 12, 4);
        }
        return;
    }
    // Runs after the ECC is stored, since the sum includes it. For 64 spare bytes it adds words 0
    // to 30 and lands at byte 62.
    const std::size_t words = spare.size() / 2;
    u16 sum = 0;
    for (std::size_t w = 0; w + 1 < words; ++w)
        sum = static_cast<u16>(sum + load_le16(&spare[2 * w]));
    store_le16(&spare[spare.size() - 2], sum);
    Written(written, spare.size() - 2, 2);
}

void SpareLayout2(const u8* main, u32 main_words, std::span<u8> spare, bool flag, SpareForm form,
                  std::vector<bool>* written)
{
    const bool large = main_words == kLargePageWords;
    for (u32 i = 0; i < Sectors(main_words, flag, form); ++i) {
        const u32 at = large ? 16 * i : 0;
        u8* chunk = &spare[at];
        ecc::make_ecc_256_ECC2(chunk + 8, main + kSector * i);
        ecc::make_ecc_256_ECC2(chunk + 11, main + kSector * i + kSector / 2);
        Written(written, at + 8, 6);
        if (flag) {
            // Covers the chunk's leading bytes as they stand, so these must be in place before the
            // call.
            ecc::make_ecc_8_ECC2(chunk + 14, chunk);
            Written(written, at + 14, 2);
        }
    }
}

void LayOverDevice(std::span<u8> built, bbm::DeviceFields& device, u32 main_bytes, bool pairs, const PageBuild& build)
{
    const std::size_t n = built.size();
    // Keeps the spare size n - main_bytes from wrapping when the page is shorter than its main
    // area.
    main_bytes = static_cast<u32>(std::min<std::size_t>(main_bytes, n));
    // The fields over an erased and a zeroed source, and over an erased one from the other maps.
    std::vector<u8> erased(n, 0xFF), zeroed(n, 0x00), moved(n, 0xFF);
    // A byte the writer leaves alone stays 0xFF in one buffer and 0x00 in the other, so equal
    // bytes were written. A written byte that also matches in moved does not depend on the maps.
    build.fields(erased.data(), 0);
    build.fields(zeroed.data(), 0);
    build.fields(moved.data(), 1);
    std::vector<bool> spare_written(n - main_bytes, false);
    if (build.spare) {
        // The trial run works on a copy, since only its record of written spare bytes is wanted
        // here.
        std::vector<u8> scratch(built.begin(), built.end());
        build.spare(scratch.data(), &spare_written);
    }
    // Swapping neighbours undoes itself, so the same function maps page to device and back.
    const auto other = [pairs](std::size_t i) { return pairs ? i ^ 1u : i; };
    // The bytes taken from the device, by their place on the device page.
    std::vector<bool> taken(device.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
        const bool main = i < main_bytes;
        const bool written = main ? erased[i] == zeroed[i] : spare_written[i - main_bytes];
        if (main && written && erased[i] == moved[i]) {
            built[i] = erased[i]; // the format fixes it
            continue;
        }
        if (!main && written)
            continue; // the spare layout computes it
        const std::size_t d = other(i);
        // The mark test applies to unwritten bytes alone; a map-dependent field at the mark is
        // still taken from the device.
        if (d >= taken.size() || (!written && device.ZeroAtMark(d)))
            continue; // the source's byte: 0x00 at the mark is not taken as a field
        taken[d] = true;
    }
    // Joins neighbouring taken bytes in device order, so each unbroken run makes one Take call:
    // places 4, 5, 6 and 9 give runs of 3 and 1.
    for (std::size_t at = 0; at < taken.size();) {
        if (!taken[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < taken.size() && taken[end])
            ++end;
        const std::span<const u8> bytes = device.Take(at, end - at);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            if (other(at + k) < n)
                built[other(at + k)] = bytes[k];
        at = end;
    }
    // Sums come before spare because they change main bytes that the spare ECC covers.
    if (build.sums)
        build.sums(built.data());
    if (build.spare)
        build.spare(built.data(), nullptr);
}

} // namespace mtk
