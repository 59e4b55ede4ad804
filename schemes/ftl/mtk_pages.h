// The pages the MTK flash-translation-layer schemes build from a socket's block map, and
// their spare layouts. Each writer fills its fields into a copy of the image page; bytes it
// does not name keep the image's values. Multi-byte fields are little-endian. The main area
// must hold at least 512 bytes.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "bbm/DeviceFields.h"
#include "platform/types.h"

namespace mtk {

// The partition settings, partition i = 0 .. 15.
struct Partitions {
    std::array<u32, 16> start{}; // first logical block; all ones: not used
    std::array<u32, 16> size{};
    std::array<u32, 16> code_flag{};
    std::array<u32, 16> mark_flag{}; // MFlag or MRFlag: 1 marks a partition with block tables
    std::array<u32, 16> max_blocks{};
};

using Map = std::span<const u32>;

// Eight copies of the list of the physical blocks of logical blocks 1 to 6 (the low 16 bits;
// 0 for a block j not below size0), at main byte 50 + stride * g, copy g = 0 .. 7.
void WriteBlock0Header(u8* main, Map map, u32 size0, u32 stride);

// The partition table: entry j = 1 .. 10 at byte 8j, the physical first block of partition j
// when j < n (else 0) and "ENFB" when its mark flag is 1; n - 1 at byte 88 (16 bits).
void WritePartitionTable(u8* main, Map map, const Partitions& parts, u32 n);

// A list page of the partitions first .. first + 9 at 16 bytes each: the physical first block
// at entry byte 8 when the partition lies below n (else 0), "ENFB" (mark 1) or "RESB" (mark 2)
// at entry byte 12; n - first at byte 160.
void WriteListPage(u8* main, Map map, const Partitions& parts, u32 n, u32 first);

// The space page: n - 2 at byte 4, partition slots 2 .. 11 from byte 8 and 12 .. 15 from byte
// 144, 0xFF at 128 .. 143, zeros at 192 .. 267, the sum of the words 0 .. 267 at byte 268.
void WriteSpacePage(u8* main, Map map, const Partitions& parts, u32 n);

// The space page in general: `count` at byte 4, the slots of partitions first .. first + 9
// from byte 8 and first + 10 .. first + 13 from byte 144 (12 zero bytes for a partition at or
// past `end`, and for `left_out`), the four words of `images` at 128 .. 143, zeros at
// 192 .. 267 and the sum of the words 0 .. 267 at byte 268.
struct SpaceForm {
    u32 first = 0, end = 0, count = 0;
    u32 left_out = 0xFFFFFFFF;
    std::array<u32, 4> images{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};
void WriteSpacePage(u8* main, Map map, const Partitions& parts, const SpaceForm& form);
// The space page's sum: the words 0 .. 267 summed at byte 268.
void StoreSpaceSum(u8* main);

// How a scheme builds one of its pages over the page's source (an image page), for laying it
// again from what a device holds there.
struct PageBuild {
    // Writes the page's fields into `buf` (the source) from the maps of set 0 or set 1: two sets
    // that differ in every value, so that a byte both write alike is one the format fixes, and a
    // byte they write apart one that changes from job to job with the bad blocks.
    std::function<void(u8* buf, int set)> fields;
    // Recomputes a sum the main area carries over its own bytes; may be empty.
    std::function<void(u8* buf)> sums;
    // Lays the spare area over the main area (an empty function: the page keeps the source's
    // spare area); with `written`, also sets each spare byte it writes there.
    std::function<void(u8* buf, std::vector<bool>* written)> spare;
};

// A page the scheme builds, laid for the mark judge from the device page: `built`, the page's
// source as an 8-bit bus carries it (with `pairs`, a 16-bit bus, byte i of `built` is byte
// i ^ 1 of the device page), gets the bytes the format fixes as its writer writes them; every
// other byte, the fields that change with the bad blocks and the source's own bytes alike, from
// the device page, each run of them named there as a field; then its sums and its spare layout
// over those bytes. A source byte that lies where the mark is read from keeps the source's
// value, for a mark made there reads as the byte a page held: the page laid proves a mark made
// over it, and, with another source than the device's, differs there.
void LayOverDevice(std::span<u8> built, bbm::DeviceFields& device, u32 main_bytes, bool pairs,
                   const PageBuild& build);

// "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at byte 0, without a terminating zero: bytes 0 to 30.
inline constexpr char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
inline constexpr u32 kFotaHeaderBytes = sizeof kFotaHeader - 1;
void WriteFotaHeader(u8* main);

// Page `page` of the block table of a partition whose first block is `start`: entries
// page * per_page onwards of the physical blocks of logical start + 1 .. start + size.
// Answers false, writing nothing, for a page past the table's last page.
bool WriteBlockTable(u8* main, Map map, u32 start, u32 size, u32 page, u32 per_page);
// Whether page `page` of a table of `size` entries, `per_page` a page, is built.
inline bool BlockTablePage(u32 size, u32 page, u32 per_page) { return u64{page} * per_page <= size; }

// The pattern page's count: the region's bad blocks plus this.
inline constexpr u32 kPatternCountBase = 12;

// The pattern page of a region: its count at bytes 64 and 320.
void WritePatternPage(u8* main, u32 count);

// How a layout treats a flagged page of a large main area, and whether it writes the value.
struct SpareForm {
    bool all_sectors_flagged = false; // false: ECC of the first two sectors only
    bool value_when_flagged = true;
};

// Spare layout 1: the GetECCVal bytes of each 512-byte sector and the 16-bit sum of the spare
// words but the last (flag clear), or the ECC of the first sectors and `value` (flag set).
// Large pages (2048 main words) have four sectors, two when flagged; other pages one.
// The spare area must hold 64 bytes on large pages, else 16. With `written` (one flag per spare
// byte), the spare bytes written are set there.
void SpareLayout1(const u8* main, u32 main_words, std::span<u8> spare, bool flag, u32 value, SpareForm form = {},
                  std::vector<bool>* written = nullptr);
// Spare layout 2: per sector a chunk of 16 spare bytes with the make_ecc_256_ECC2 bytes of the
// sector's two halves at 8 and 11 and, flagged, the make_ecc_8_ECC2 bytes of chunk bytes 0 .. 7
// at 14. No checksum.
void SpareLayout2(const u8* main, u32 main_words, std::span<u8> spare, bool flag, SpareForm form = {},
                  std::vector<bool>* written = nullptr);
// The spare bytes a layout needs.
u32 SpareLayoutBytes(u32 main_words);

} // namespace mtk
