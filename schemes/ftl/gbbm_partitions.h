// The partition records of the GBBM 2.2 and XSR layouts: the partition list of the job settings
// ("Partition N ID", "Attribute", "Start", "Length" for N = 1 to 31), the count the partition
// page carries, the records in blocks, and the partition page itself. The schemes differ in a
// few choices (how the count is formed, the page's signature, version and fill), which are data.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace gbbm {

inline constexpr u32 kMaxPartitions = 31; // 16 + 31 x 16 bytes fill a 512-byte sector

// One entry: as read from the settings, or as a record of the partition page.
struct PartitionEntry {
    u32 id = 0;
    u32 attr = 0;
    u32 start = 0;
    u32 length = 0;
};

// The entries read; entries from `read` on are zero.
struct PartitionList {
    std::array<PartitionEntry, kMaxPartitions> entries{};
    u32 read = 0;
};

enum class PartitionField : u8 { Id, Attribute, Start, Length };

// "Partition n ID", "Partition n Attribute", "Partition n Start" or "Partition n Length".
std::string PartitionKey(u32 n, PartitionField field);

// Reads the entries of partitions 1, 2, ... in the order ID, Attribute, Start, Length until the
// first key the host lacks; the entry it belongs to does not count (values of it read before
// stay out of the list). When a key was missing, posts "Partition info number is %d \n" and the
// last entry read (zeros when none was).
PartitionList ReadPartitionList(FlashProgAPI& host);

// How a scheme counts the records of its partition page.
enum class PartitionCountRule : u8 {
    // 1 + the entries read with a nonzero start, at most the entries read.
    StartedCappedAtRead,
    // 1 + the entries read with a nonzero start, at most the table's 31.
    StartedCappedAtTable,
    // The entries read.
    EntriesRead,
};
u32 PartitionCount(const PartitionList& list, PartitionCountRule rule);

// An entry as its record: start and length divided by `block_bytes` (the remainder dropped) when
// it is not 0 (they are byte counts), else as they are.
PartitionEntry PartitionRecord(const PartitionEntry& entry, u32 block_bytes);

// The partition page of a scheme.
struct PartitionPageFormat {
    std::string_view signature; // 8 bytes; shorter texts are padded with 0x00
    u32 version;
    u8 fill; // from the end of the records to the end of the main area
};
inline constexpr PartitionPageFormat kXsrPartiPage{
    .signature = "XSRPARTI",
    .version = 0x00011000,
    .fill = 0xFF,
};

// The signature, the version and the record count (LE32), the records (four LE32 words each:
// ID, attribute, first block, number of blocks), the fill to the end of `main`. At most
// kMaxPartitions records, and no more than `main` holds, are written.
void WritePartitionPage(std::span<u8> main, const PartitionPageFormat& format, std::span<const PartitionEntry> records);

} // namespace gbbm
