// The MBBS partition layer: up to 16 partitions from the job's "ALG_MBBS: Partition %d ..." keys
// (Start, Length, Size; a slot is in use only with all three), split into consecutive groups by
// the "ALG_MBBS: BBS %d partition" bounds. The leading groups keep every block on its own number
// and give a bad block no device block at all (block by block, in aligned pairs, or in fixed
// chunks of blocks); the last group lays its partitions onto their good blocks with the
// slot-partition core's skip walk. Per socket a flag per device block (listed bad) and a
// logical -> physical map, both in host memory; a page of a block without a device block in a
// socket goes to no device of that socket.
#pragma once

#include <array>
#include <span>

#include "bbm/BadBlockMgr.h"
#include "core/HostBuffer.h"

namespace partition {

inline constexpr u32 kMbbsSlots = 16;
inline constexpr const char* kMbbsNoMemory = "Malloc is not successful.";

// How an in-place group maps a slot: `unit` neighbouring blocks get their own numbers together
// when none of them is flagged, else none of them gets a block; every `chunk` blocks of the slot
// (0: the whole slot) must map at least one unit or the slot fails in that socket. A chunk is
// cut at the slot's End. With `copies` the blocks of a chunk hold copies of the same data (a
// boot loader's redundant copies): a block left out is no loss where a mapped block of its chunk
// holds the same image data.
struct InPlaceRule {
    u32 unit;
    u32 chunk;
    bool copies = false;
};

class MbbsPartitions {
public:
    MbbsPartitions(FlashProgAPI* host, const char* file);

    // Slots 0..15 from the optional keys: Length above Size and a slot k >= 2 starting below
    // the 32-bit sum Start + Size of slot k - 1 (an unused one counting 0xFFFFFFFE) are refused;
    // an unused slot has Start, End, Length and Size 0xFFFFFFFF; a job without a used slot is
    // refused. `traced` writes each slot's values to the debug channel.
    void ReadSlots(FlashProgAPI& host, bool traced);
    // Group bound `index` ("ALG_MBBS: BBS %d partition", `fallback` without the key), then a
    // commit of the program lists. A bound above the last slot is refused.
    u32 ReadBound(FlashProgAPI& host, u32 index, u32 fallback);
    // The used slots of a group, first .. last: refused when they end behind the device (their
    // maps would reach past it) or, for an in-place group of pairs, hold an odd number of blocks.
    void CheckInPlace(FlashProgAPI& host, u32 dev_blocks, u32 first, u32 last, u32 unit) const;
    // Slots below `skip_first` keep their blocks in place, the others are skip-walked: a used
    // slot of each kind sharing a block is refused, with a line that names both (the walk would
    // lay the shared blocks' data onto blocks the other keeps in place). Slots laid in place may
    // lie in any order and overlap.
    void CheckSkipApart(FlashProgAPI& host, u32 skip_first) const;
    // Program list 1 without the blocks that carry no partition data, one commit per slot; a
    // block within some used slot's data stays, whatever order the slots come in.
    void Deselect(FlashProgAPI& host, u32 dev_blocks);
    // Each socket's map and flag array, where it has none yet.
    void AllocateSocketMemory(FlashProgAPI& host, u32 dev_blocks);
    // Returns each socket's map and flag array to the host.
    void Release();

    // Socket s's map all kNoBlock, and its flags from its list.
    void FlagSocket(int s, std::span<const bbm::BadBlkTable> list);
    // Slots first .. last of an in-place group in socket s; a failing slot is reported (its
    // index and the host's socket number) and ends the group in this socket. False after a
    // failure.
    bool MapInPlace(FlashProgAPI& host, int s, u32 first, u32 last, InPlaceRule rule);
    // The used slots from `first` on by the skip walk of the slot-partition core, with its
    // shortage report and assertions.
    void MapSkip(FlashProgAPI& host, int s, u32 first, std::span<const bbm::BadBlkTable> list);
    // An in-place group keeps a data block (a block of program list 1) of slots first .. last off
    // socket s where the block, or another of its unit, is bad. Where the image holds data in
    // such a block (`pages` pages of `page_bytes` bytes a block) the socket fails at power-up,
    // before its device is erased, with a line that names the first such block, its slot and the
    // bad block; an erased block may stay unwritten. Under a rule of copies, a block whose data a
    // mapped block of its chunk holds as well is left out with a line that names it and the
    // copies left, and the socket goes on. A socket that has failed already, or is not in use,
    // is left alone.
    void FailDroppedData(FlashProgAPI& host, int s, u32 first, u32 last, InPlaceRule rule, u32 pages,
                         u32 page_bytes) const;

    bool IsPartitionUsed(u32 k) const { return k < kMbbsSlots && m_part_start[k] != 0xFFFFFFFF; }
    // Whether a used slot's blocks (Size blocks from Start) hold `block`: a block of no slot has a device
    // block in no socket.
    bool Covers(u32 block) const;
    // Whether a used slot's data (Length blocks from Start) holds `block`.
    bool HoldsData(u32 block) const;
    bool Flagged(int s, u32 block) const;
    // Device block of `logical` in socket s (kNoBlock past the map).
    u32 At(int s, u32 logical) const;
    void Translate(u32 logical, u32 physical[4]) const;
    void SetMap(int s, u32 logical, u32 physical);
    // Leaves every socket without a device block for `block` out of the page.
    void WithholdUnmapped(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const;

    std::array<u32, kMbbsSlots> m_part_start{};
    std::array<u32, kMbbsSlots> m_part_end{};
    std::array<u32, kMbbsSlots> m_part_length{};
    std::array<u32, kMbbsSlots> m_part_size{};
    std::array<u32, kMbbsSlots> m_part_gap{};

private:
    void FailSlot(FlashProgAPI& host, int s, u32 k) const;
    // Under a rule of copies: where mapped blocks of the chunk of `block` (slot k) in socket s
    // hold its image data, the line that names it and them; answers whether there are any.
    bool LeaveOutCopy(FlashProgAPI& host, int s, u32 k, u32 block, InPlaceRule rule, u32 pages, u32 page_bytes) const;

    const char* m_file;
    std::array<HostBuffer<u8>, 4> m_bad_flag_p;
    std::array<HostBuffer<u32>, 4> m_block_map_p;
};

} // namespace partition
