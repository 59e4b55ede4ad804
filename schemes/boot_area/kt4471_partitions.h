// The partition table of the KT4471 mixed scheme: up to 256 attribute words, each classified by
// its top byte (bootloader copies, the RAW persistence partition, RSC partitions and their
// companion records, ARM DSP partitions and their companions), and the sizes derived from a
// partition's settings. Pure functions; the scheme reads the settings.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/types.h"

namespace boot_area::kt4471 {

inline constexpr u32 kPartitionKeys = 256;     // "KT4471 Partition 1 Attribute" .. 256
inline constexpr u32 kEndOfTable = 0xFFFFFFFF; // the attribute that ends the list
inline constexpr u32 kBootBlocks = 3;          // blocks 1, 2 and 3 carry the bootloader copies
inline constexpr u32 kMaxDspInstances = 2;     // the information page holds two ARM DSP instances
inline constexpr u32 kRscCompanionRecords = 50;
inline constexpr u32 kRscAreaBlocks = 25;
inline constexpr u32 kDspAreaBlocks = 80;
inline constexpr u32 kRawWindowBlocks = 3;

enum class PartClass : std::size_t { boot, raw, rsc, rsc_companion, dsp, dsp_companion, none };
inline constexpr std::size_t kClassCount = 6; // the classes counted (not `none`)

struct Classified {
    PartClass cls;
    u32 index; // the partition's index within its class
};

// The class of an attribute by its top byte, and the index within the class.
Classified classify(u32 attribute);

// Number of attributes of each class among all of `attributes`.
using ClassCounts = std::array<u32, kClassCount>;
ClassCounts count_classes(std::span<const u32> attributes);
inline u32 count_of(const ClassCounts& c, PartClass cls) { return c[static_cast<std::size_t>(cls)]; }

// Whether the table fits the scheme's model: within each class every index is below the class
// count and used once (indices from 0 without gaps), exactly one RAW partition, at least one
// RSC partition, at most three bootloader partitions, at most two ARM DSP partitions each with
// a companion of its index, and no classified attribute after the terminating 0xFFFFFFFF.
bool table_valid(std::span<const u32> attributes);

// One partition's settings and the sizes derived from them.
struct Partition {
    u32 start_blk = 0;
    u32 start_page = 0;
    u32 size_bytes = 0;
    u32 size_pages = 0; // size_bytes / main-area bytes, rounded up
    u32 end_blk = 0;    // start_blk + size_pages / pages per block rounded up: the block after the data
    u32 attr_low = 0;   // low 24 bits of the attribute (reported for RSC partitions)
};

// An RSC companion record: start block, start page and size in bytes (16 bytes a record).
struct CompanionRecord {
    u32 start_blk = 0;
    u32 start_page = 0;
    u32 size_bytes = 0;
    u32 unused = 0;
};

// Fills the derived sizes of `p` from its settings.
void derive_sizes(Partition& p, u32 main_bytes, u32 pages_per_blk);

} // namespace boot_area::kt4471
