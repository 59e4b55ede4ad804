// The flash bad-block table page that an i.MX51 boot reads from the top of a 2K-page device: two
// bits per block in bytes 0 .. 511 (bbm/two_bit_table.h: 11 good, 00 bad), a signature at bytes
// 512 .. 519, the controller's t = 4 BCH code of bytes 0 .. 519 at 520 .. 527, 0xFF behind. The
// main table page carries "Bbt0", its mirror "1tbB", each followed by 01 FF FF FF.
#pragma once

#include <array>
#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace patched_boot {

inline constexpr u32 kImx51BbtBytes = 512; // 2048 blocks
inline constexpr u32 kImx51BbtSignature = 512;
inline constexpr u32 kImx51BbtCode = 520;
inline constexpr u32 kImx51BbtPageBytes = 528; // what a page holds before its 0xFF tail
inline constexpr std::array<u8, 8> kImx51MainSignature = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF};
inline constexpr std::array<u8, 8> kImx51MirrorSignature = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};

// Writes a whole table page (at least kImx51BbtPageBytes bytes): every block good but the listed
// ones (a block beyond the table's 2048 changes nothing), the signature, the code, 0xFF behind.
void write_imx51_bbt_page(std::span<u8> page, std::span<const bbm::BadBlkTable> list,
                          const std::array<u8, 8>& signature);

// The same page from its table bytes as they stand (kImx51BbtBytes of them: an earlier job's
// table read from a device, whatever its entries hold).
void write_imx51_bbt_page(std::span<u8> page, std::span<const u8, kImx51BbtBytes> table,
                          const std::array<u8, 8>& signature);

} // namespace patched_boot
