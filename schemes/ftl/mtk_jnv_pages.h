// The pages the MTK JNV schemes build from a socket's map: the boot record, the list page,
// the Ex-Header entries and the FMD 5 mapping-table pages. X is the value a page names for a
// logical block: the device block with FMD 4.x, the block-table index with FMD 5. Every writer
// keeps the bytes it does not name; multi-byte fields are little-endian.
#pragma once

#include <array>
#include <span>

#include "schemes/ftl/mtk_jnv_fs.h"
#include "schemes/ftl/mtk_pages.h"

namespace mtk {

inline constexpr u32 kExHeaderBytes = 128;

// Partition attribute bits.
inline constexpr u32 kAttrMFlash = 0x1;
inline constexpr u32 kAttrReserved = 0x2;
inline constexpr u32 kAttrFirstFs = 0x4;
inline constexpr u32 kAttrListValue = 0x8;
inline constexpr u32 kAttrUImage = 0x10;
inline constexpr u32 kAttrTableFromPage1 = 0x20;
inline constexpr u32 kAttrRotated = 0x40;
inline constexpr u32 kAttrBImage = 0x80;

using Attributes = std::array<u32, 16>;

// The boot record page: eight records of 64 bytes; in each, the word at 24 XORed with
// `xor_word`, and at 50 + 2(j - 1), j = 1 .. 6, the low 16 bits of X[s0 + j] while s0 + j lies
// below `start1`, else 0.
inline constexpr u32 kBootXorAt = 24;
void WriteJnvBootRecord(u8* main, Map x, u32 s0, u32 start1, u32 xor_word);
// The word at 24 of each of the eight records XORed with `xor_word` (little-endian).
void XorBootRecords(u8* main, u32 xor_word);

// The XOR of the 32 little-endian words of an Ex-Header.
u32 ExHeaderXor(std::span<const u8, kExHeaderBytes> data);

// The Ex-Header entries: X[lo + j] at 32 + 8j while lo + j <= hi (j < 10), X[hi] at 108.
void WriteExHeaderEntries(std::span<u8, kExHeaderBytes> data, Map x, u32 lo, u32 hi);

// The list page of partitions first .. first + 9 at 16 bytes each: X of the first block at
// entry byte 8 (0 at or past `end`, and for `first` itself when `first_zero`), "ENFB"
// (attribute bit 0) or "RESB" (bit 1) at entry byte 12; then X of the last partition in
// first .. end - 1 with bit 3 over entry 0's value; `count` at byte 160. The entry of
// `left_out` keeps the image's bytes and its bit 3 is passed over.
struct ListForm {
    u32 first = 0, end = 0, count = 0;
    bool first_zero = false;
    u32 left_out = 0xFFFFFFFF;
};
void WriteJnvListPage(u8* main, Map x, const Partitions& parts, const Attributes& attr, const ListForm& form);

// Patches page `page` (of `main_bytes` main bytes) of a region's mapping table of
// `table_bytes` bytes with the region's records, in the order given: a data slot per data
// block from the table's start, eight group slots in its last 16 bytes. Writes nothing
// outside `buf` (an empty `buf`: nothing at all). Answers whether a record has a slot on the
// page.
bool PatchMappingTable(std::span<u8> buf, u32 main_bytes, u32 page, u32 table_bytes,
                       std::span<const RemapRecord> records, u8 region);

} // namespace mtk
