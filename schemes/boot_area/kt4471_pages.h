// The pages the KT4471 mixed scheme generates: the boot header of a bootloader partition (128
// words, by header version) and the records of a socket's information page, which tells the
// target where its RAW, RSC and ARM DSP partitions lie on that device. Every word goes to the
// page as a little-endian 32-bit word, byte by byte, whatever the bus width. Pure functions.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"
#include "schemes/boot_area/kt4471_partitions.h"

namespace boot_area::kt4471 {

inline constexpr u32 kBootHeaderWords = 128;
using BootHeader = std::span<u32, kBootHeaderWords>;

// Writes the header words of bootloader partition `p` for header version 0, 1 or 2; false, and
// nothing written, for any other version.
bool fill_boot_header(BootHeader words, u32 version, u32 start_boot_addr, const Partition& p);

// Information-page offsets.
inline constexpr std::size_t kDspRecordStride = 200;   // ARM DSP instance k at 200k
inline constexpr std::size_t kDspCompanionOffset = 100; // its companion at 200k + 100
inline constexpr std::size_t kRawWordsOffset = 400;     // RAW window and rest area
inline constexpr std::size_t kRscCountOffset = 416;
inline constexpr std::size_t kRscRecordOffset = 420; // RSC partition k at 420 + 32k
inline constexpr std::size_t kRscRecordBytes = 32;
inline constexpr std::size_t kMarkerOffset = 2044; // 34 12 55 AA when an ARM DSP partition exists
inline constexpr std::array<u8, 4> kMarker = {0x34, 0x12, 0x55, 0xAA};
inline constexpr u32 kInfoPageMinBytes = kMarkerOffset + kMarker.size();

using RscRecord = std::array<u32, 8>;
using DspRecord = std::array<u32, 4>;
using DspCompanionRecord = std::array<u32, 6>;

// The RSC record: attribute's low 24 bits, the companion record's start block, start page and
// size, then the partition's physical start block, start page, size in pages and in bytes.
RscRecord rsc_record(const Partition& rsc, const CompanionRecord& companion, u32 physical_start);
// The ARM DSP record: physical start block, size in pages, size in bytes, checksum.
DspRecord dsp_record(const Partition& dsp, u32 physical_start, u32 checksum);
// The companion record: physical start block, 0, size in pages, size in bytes, 1, 1.
DspCompanionRecord dsp_companion_record(const Partition& companion, u32 physical_start);

// `words` as little-endian 32-bit words into `page` from byte `at` on.
void put_le_words(std::span<u8> page, std::size_t at, std::span<const u32> words);

} // namespace boot_area::kt4471
