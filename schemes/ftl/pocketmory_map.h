// The layout of the PocketMory file system on a device: seven partitions given per bank (start,
// end, length and option of each), one, two or four equal banks, and per socket and bank the
// VFL context record that tells the file system which bad blocks of partitions 4 and 7 the
// reserved area (partition 6) replaces. The record lies in memory exactly as the context page
// carries it: every field least significant byte first at its offset.
//
// Everything here is a pure function over a socket's bad-block list; the scheme unit makes the
// host calls.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace pocketmory {

constexpr u32 kParts = 7;
constexpr u32 kMaxBanks = 4;

// Partition k (1 .. 7) at index k - 1; block numbers count from a bank's first block.
struct Partitions {
    std::array<u32, kParts> start{};
    std::array<u32, kParts> end{};
    std::array<u32, kParts> length{};
    std::array<u32, kParts> option{};

    u32 S(u32 k) const { return start[k - 1]; }
    u32 E(u32 k) const { return end[k - 1]; }
    u32 L(u32 k) const { return length[k - 1]; }
};

// O1 bits 31-28 nonzero double the banks, bits 27-24 nonzero double them again.
u32 BankCount(u32 option1);
// O1 bits 19-16 nonzero: partition 5's slots and partition 3 go by block pairs.
bool PairMode(u32 option1);

struct Layout {
    Partitions parts;
    u32 banks = 1;          // 1, 2 or 4
    u32 bank_blocks = 0;    // B: device blocks / banks
    u32 pair = 1;           // P: 2 in pair mode
    std::array<u32, kMaxBanks> dev_start{}; // b * B
    std::array<u32, kMaxBanks> img_start{}; // b * (E7 + 1)
};

Layout MakeLayout(const Partitions& parts, u32 dev_blocks);

// The blocks left out of the program list in front of partition k (index k - 1; index 6: the
// blocks of partition 7 behind its data).
std::array<u32, kParts> Pads(const Partitions& parts);

// Whether the banks can hold the partitions: no partition's data runs into the next one,
// partition 7 ends inside the bank, the reserved area fits the record's list, partition 5
// fits the four slot flags, every bank block has a bit of the group bitmap and every image
// block a map entry.
bool LayoutFits(const Layout& layout, u32 dev_blocks, u32 img_blocks);

// The VFL context record.
constexpr std::size_t kCxtBytes = 2012;
constexpr u32 kFirstBlocks = 65;   // entries of the first-block array; the first 10 are used
constexpr u32 kListEntries = 800;  // replacement list entries
constexpr u32 kSlots = 4;          // slots of partition 5
constexpr u16 kBadReserved = 0xFFFF;

namespace cxt {
constexpr std::size_t kBank = 0;
constexpr std::size_t kFirst = 4;
constexpr std::size_t kReserved134 = 134;
constexpr std::size_t kReserved136 = 136;
constexpr std::size_t kRing = 140;
constexpr std::size_t kBadCount = 144;
constexpr std::size_t kReserved146 = 146;
constexpr std::size_t kReserved148 = 148;
constexpr std::size_t kUnits = 150;
constexpr std::size_t kList = 152;
constexpr std::size_t kBitmap = 1752;
constexpr std::size_t kBitmapBytes = 256;
constexpr std::size_t kFlags = 2008;
} // namespace cxt

// A record's fields over its 2012 bytes.
class CxtRecord {
public:
    explicit CxtRecord(std::span<u8, kCxtBytes> bytes) : m_bytes(bytes) {}

    u32 bank() const;
    u32 ring() const;
    void set_ring(u32 v);
    u16 bad_count() const;
    u16 units() const;
    u16 entry(u32 i) const;
    u8 flag(u32 k) const { return m_bytes[cxt::kFlags + k]; }
    // Whether the group of 8 blocks that holds bank block x has no bad block.
    bool group_clear(u32 x) const;

    // Rebuilds the record of bank `bank` from the bad blocks `bad` (bank-relative block
    // numbers tested as bad), the slot flags of blocks of partition 5 that are scanned
    // rewritten, the others kept. False when partitions 4 and 7 hold more bad blocks than the
    // list has entries: those past the list get none.
    template <class IsBad>
    bool Build(const Layout& layout, u32 bank, IsBad&& bad);

private:
    void Clear(const Layout& layout, u32 bank);
    void set16(std::size_t at, u16 v);
    void set_entry(u32 i, u16 v) { set16(cxt::kList + 2 * std::size_t{i}, v); }
    void set_flag(u32 k, u8 v) { m_bytes[cxt::kFlags + k] = v; }
    void mark_group(u32 x);

    std::span<u8, kCxtBytes> m_bytes;
};

template <class IsBad>
bool CxtRecord::Build(const Layout& layout, u32 bank, IsBad&& bad)
{
    const Partitions& p = layout.parts;
    Clear(layout, bank);
    u32 n_bad = 0;
    for (u32 x = p.S(6); x < p.S(7); ++x) {
        const bool b = bad(x);
        n_bad += b;
        set_entry(x - p.S(6), b ? kBadReserved : 0);
    }
    // Bad blocks of partitions 4 and 7 take the list's entries from 0 upward, passing over
    // bad reserved blocks.
    u32 next = 0;
    bool fits = true;
    const auto replace = [&](u32 x) {
        ++n_bad;
        mark_group(x);
        while (next < kListEntries && entry(next) == kBadReserved)
            ++next;
        if (next == kListEntries) {
            fits = false;
            return;
        }
        set_entry(next++, static_cast<u16>(x));
    };
    for (u32 x = p.S(4); x < p.S(5); ++x)
        if (bad(x))
            replace(x);
    for (u32 x = p.S(5); x < p.S(6); x += layout.pair) {
        const bool b = bad(x);
        n_bad += b;
        set_flag((x - p.S(5)) >> 1, b ? 1 : 0);
    }
    for (u32 x = p.S(7); x < layout.bank_blocks; ++x)
        if (bad(x))
            replace(x);
    set16(cxt::kBadCount, static_cast<u16>(n_bad));
    set16(cxt::kUnits, static_cast<u16>(layout.pair == 2 ? (n_bad + 1) / 2 : n_bad));
    return fits;
}

// Why a socket cannot take the image, in the order they are found.
struct Shortage {
    enum Kind { Toc, Reserve, Partition } kind;
    // Partition: the partition whose image block stays on a bad block or on a block another
    // image block took
    u32 partition = 0;
};

// One socket's block map (indexed by image block, m_dev_blocks entries) from its bad-block
// list and its records (one per bank, built); moves the ring index of each bank whose context
// block goes to a slot. `fits[b]`: whether bank b's record listed every bad block of
// partitions 4 and 7. Answers the socket's shortages: the TOC and reserve tests, then (when
// neither failed) the first partition, 1 to 5 or 7, of which an image block would stay on a
// listed bad block or share its device block with another image block.
std::vector<Shortage> MapSocket(std::span<u32> map, const Layout& layout, std::span<const bbm::BadBlkTable> list,
                                std::span<const std::span<u8, kCxtBytes>> records, std::span<const bool> fits);

// The image blocks of the banks' reserves (partition 6) that a socket cannot receive where the
// map puts them: their device block is listed bad, or an image block of another partition that
// the job programs (`programmed`) was placed there in its stead. Indexed by image block, the
// map's size (device blocks below `dev_blocks`); such a block's pages are left out in that
// socket.
template <class Programmed>
std::vector<bool> ReserveBlocksTaken(std::span<const u32> map, u32 dev_blocks, const Layout& layout,
                                     std::span<const bbm::BadBlkTable> list, Programmed&& programmed)
{
    const Partitions& p = layout.parts;
    std::vector<bool> reserve(map.size(), false), taken(map.size(), false);
    for (u32 b = 0; b < layout.banks; ++b)
        for (u64 x = u64{layout.img_start[b]} + p.S(6); x < u64{layout.img_start[b]} + p.S(7) && x < map.size(); ++x)
            reserve[x] = true;
    std::vector<bool> used(dev_blocks, false);
    for (u32 y = 0; y < map.size(); ++y)
        if (!reserve[y] && map[y] < used.size() && programmed(y))
            used[map[y]] = true;
    for (u32 x = 0; x < map.size(); ++x)
        taken[x] = reserve[x] && map[x] < used.size() && (used[map[x]] || bbm::listed(list, map[x]));
    return taken;
}

} // namespace pocketmory
