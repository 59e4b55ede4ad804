/*
 * Takes partition settings from the host to the bytes of a partition page. ReadPartitionList
 * builds its keys with PartitionKey and yields a zero-padded list; PartitionCount and
 * PartitionRecord derive the count and the block-based records from such data. WritePartitionPage
 * stores the number of records it is handed, after clamping, and does not consult PartitionCount.
 */
#include "schemes/ftl/gbbm_partitions.h"

#include <algorithm>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace gbbm {

namespace {
constexpr u32 kHeaderBytes = 16;
constexpr u32 kRecordBytes = 16;
} // namespace

std::string PartitionKey(u32 n, PartitionField field)
{
    // Indexed by the enum value, so the order must match PartitionField.
    static constexpr const char* kNames[] = {"ID", "Attribute", "Start", "Length"};
    return strprintf("Partition %u %s", static_cast<unsigned>(n), kNames[static_cast<u8>(field)]);
}

PartitionList ReadPartitionList(FlashProgAPI& host)
{
    PartitionList list;
    for (u32 i = 0; i < kMaxPartitions; ++i) {
        PartitionEntry e;
        u32* const fields[] = {&e.id, &e.attr, &e.start, &e.length};
        bool complete = true;
        // Stops at the first missing key; values already read sit in the local entry and are
        // discarded with it.
        for (u8 f = 0; f < 4 && complete; ++f)
            complete = host.SFValueGet(PartitionKey(i + 1, static_cast<PartitionField>(f)).c_str(), fields[f]) != 0;
        if (!complete) {
            const PartitionEntry last = i > 0 ? list.entries[i - 1] : PartitionEntry{};
            host.EventLogPost(strprintf("Partition info number is %d \n", static_cast<int>(i)).c_str());
            host.EventLogPost(
                strprintf("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                          static_cast<int>(i), last.id, last.attr, last.start, last.length)
                    .c_str());
            return list;
        }
        list.entries[i] = e;
        list.read = i + 1;
    }
    // Reached only when all 31 entries were complete, in which case nothing is logged.
    return list;
}

u32 PartitionCount(const PartitionList& list, PartitionCountRule rule)
{
    if (rule == PartitionCountRule::EntriesRead)
        return list.read;
    const auto read = std::span(list.entries).first(list.read);
    const u32 started = 1 + static_cast<u32>(std::ranges::count_if(read, [](const PartitionEntry& e) { return e.start != 0; }));
    // Three entries read, all with nonzero starts, give 1 + 3 = 4: capped at read it is 3, capped
    // at the table it stays 4. With none read the results are 0 and 1.
    return std::min(started, rule == PartitionCountRule::StartedCappedAtRead ? list.read : kMaxPartitions);
}

PartitionEntry PartitionRecord(const PartitionEntry& entry, u32 block_bytes)
{
    PartitionEntry r = entry;
    if (block_bytes != 0) {
        r.start = entry.start / block_bytes;
        r.length = entry.length / block_bytes;
    }
    return r;
}

void WritePartitionPage(std::span<u8> main, const PartitionPageFormat& format, std::span<const PartitionEntry> records)
{
    // Leaves a too small buffer untouched and keeps the subtraction below from wrapping.
    if (main.size() < kHeaderBytes)
        return;
    const std::size_t room = (main.size() - kHeaderBytes) / kRecordBytes;
    records = records.first(std::min<std::size_t>({records.size(), kMaxPartitions, room}));
    // The fill comes first because header and records overwrite it; zeroing the signature field
    // next pads a short signature.
    std::ranges::fill(main, format.fill);
    std::fill_n(main.begin(), 8, u8{0x00});
    std::ranges::copy(format.signature.substr(0, 8), main.begin());
    store_le32(&main[8], format.version);
    store_le32(&main[12], static_cast<u32>(records.size()));
    u8* at = &main[kHeaderBytes];
    for (const PartitionEntry& e : records) {
        for (u32 word : {e.id, e.attr, e.start, e.length}) {
            store_le32(at, word);
            at += 4;
        }
    }
}

} // namespace gbbm
