// The block-map page of the FlashFX Pro 3.0 flash translation layer: the page that tells the
// target's driver where its reserve area lies, how large it is and what each reserve block
// holds. Every FlashFX Pro 3.0 scheme writes it into page 0 of its two map blocks; the schemes
// differ in the values they put in the header and in how they fill the entry list.
//
// Layout (8-bit devices; multi-byte fields little-endian):
//    0  8  signature DB C0 95 77 7A 5C F7 2C
//    8  4  value A                  16  4  value A again
//   12  2  value B                  20  2  value B again
//   14  2  copy mark: 00 00 in copy 0, FF FF in copy 1
//   22  2  page-size class: 0x0200 up to 512 main bytes, else 0x0800
//   24  2  FF FF                    26  2  value C      28  2  value C again     30  2  FF FF
//   32     (main - 32) / 4 entries of 32 bits; entry i describes device block D - 1 - i
//   main   spare area, all 0xFF
// On 16-bit devices the two bytes of every pair of the whole page then exchange places.
#pragma once

#include <optional>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bbm/DeviceFields.h"
#include "platform/types.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace flashfx {

inline constexpr u8 kBmpSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
inline constexpr u32 kBmpHeaderBytes = 32;

// Entry values.
inline constexpr u32 BMP_ENTRY_FREE = 0xFFFFFFFF;     // good reserve block not in use
inline constexpr u32 BMP_ENTRY_BAD = 0x7FFFFFFE;      // bad reserve block
inline constexpr u32 BMP_ENTRY_MAP = 0x7FFFFFFF;      // carries a copy of the block-map page
inline constexpr u32 BMP_ENTRY_REPLACES = 0x80000000; // plus the bad block it replaces

// Entries of the list on a page of main_bytes main bytes (0 when not even the header fits).
constexpr u32 bmp_entries(u32 main_bytes)
{
    return main_bytes < kBmpHeaderBytes ? 0 : (main_bytes - kBmpHeaderBytes) / 4;
}

// Clears bit `position` of the low `width` bits of value and sets it so that those bits hold an
// odd number of ones (odd = 1) or an even number (any other odd). False, value unchanged, when
// the position lies outside the width.
bool insert_parity_bit(u32& value, int odd, int position, unsigned width);

// The block-size code of main_bytes bytes per block: 15 for 32 KiB up to 21 for 2 MiB (the
// base-2 logarithm); any other size is the byte count itself.
u32 block_size_code(u32 block_main_bytes);

// The page-size class of the header.
u16 bmp_page_size_class(u32 main_bytes);

// The most bad blocks a socket may list on a page of main_bytes: 118, 502 or 1014 on 512,
// 2048 or 4096 main bytes; none on other sizes.
std::optional<u32> map_table_limit(u32 main_bytes);

// The lines that fail a socket with `count` listed bad blocks before its map is built: more
// than the maximum or than the reserve area less the two map blocks ("Reserved block array too
// small"), more than the map page holds ("Map table is too small"). The socket is named DUT1 for
// socket index 0.
std::vector<std::string> socket_check_texts(u32 count, u32 blk_bad_max, u32 rba_blocks, u32 main_bytes, int socket);
// The first of them, also for a socket whose reserve area has no two adjacent good blocks.
std::string reserve_too_small_text(u32 count, int socket);

// The mark list of 16-bit devices: spare words 0 and 2 carry the mark (code 3), words 1 and 3
// to 5 are read and passed over, and entry 6 ends the list.
inline constexpr u32 kWideBusMarkCodes = 9;
inline constexpr skip::MarkRun kWideBusMarks[] = {
    {0, 1, skip::kMarkLowByteAnd}, {2, 1, skip::kMarkLowByteAnd}, {6, 1, skip::kMarkEnd}};

// The header values as stored, parity bits included.
struct BmpValues {
    u32 a;
    u16 b;
    u16 c;
};

// Writes copy `copy` (0 or 1) of the page: header, the entries (list slots the entries do not
// reach are free), the spare area 0xFF, then the pair exchange when `exchange_pairs`. A page
// smaller than main_bytes or than the header is left as it is.
void build_bmp_page(std::span<u8> page, u32 main_bytes, const BmpValues& values, int copy,
                    std::span<const u32> entries, bool exchange_pairs);

// Exchanges the two bytes of every pair (0 and 1, 2 and 3, ...); an odd last byte stays.
void exchange_byte_pairs(std::span<u8> bytes);

// The block-map pages a job lays at page `page` of device block `block`, whole, into `laid`:
// page 0 of a block of the reserve from `reserve_start` up, as copy 0 where the entries name
// the block and the one above it as the two map blocks, as copy 1 where they name it and the
// one below. The entries change from job to job with the bad blocks: they are the one field
// taken from `device` (the list's bytes of the main area); the header is `values`, the spare
// area erased, then `seal` completes each copy where the scheme does.
void lay_bmp_pages(u32 block, u32 page, u32 reserve_start, u32 dev_blocks, u32 main_bytes,
                   const BmpValues& values, bool exchange_pairs, bbm::DeviceFields& device,
                   std::vector<std::vector<u8>>& laid, const std::function<void(std::span<u8>)>& seal = {});

} // namespace flashfx
