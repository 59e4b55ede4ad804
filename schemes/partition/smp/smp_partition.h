// The SMP partition core: the job gives a count of partitions ("SMP Partition Number") and, for
// each, its first page, its last page and its data length in pages; these become whole blocks
// (Start and End rounded down, Length up). In every socket a partition's logical blocks
// Start .. End take the partition's good blocks from Start on, in ascending order; the blocks
// of a partition behind its data, and every block outside the partitions, leave program list 1;
// a socket whose partition lists more bad blocks than the partition has spare blocks is reported
// failed and mapped all the same. A job without partitions is refused: no image block would have
// a device block.
//
// The schemes of the line differ in data, one SmpVariant record each (smp_variants.h), and in a
// few hooks of SmpPartitionScheme: the special range of pairs (215) and the boot area that
// takes copies of image block 0 (120).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace partition::smp {

inline constexpr u32 kNoBlock = 0xFFFFFFFF; // a map entry without a device block

// What one scheme of the line is.
struct SmpVariant {
    const char* file;        // the unit's source file name, named in its errors
    u32 slots = 28;          // most partitions the job may name: 28 or 16
    bool descriptor = false; // the 64-entry mark descriptor from the mark settings
    u32 tails_from = 0;      // the partitions whose tails leave list 1: this one and those above it
    // End is the partition's bound rather than its last block: a converted End at or past the
    // device (but 0xFFFFFFFF) is refused at Initialize, the spare blocks are those of
    // [Start, End), bad blocks are counted there, and block End stays in list 1 where the image
    // holds data in it: a socket whose walk lays it past End (a bad block in the partition)
    // fails.
    bool end_exclusive = false;
    // A fourth key per partition, "GoodBlockNum": good blocks of [Start, End) the partition
    // must offer (more than the partition has is refused); with each partition's blocks on the
    // debug channel and a wait of a second after each partition and one more at the end.
    bool good_block_minimum = false;
    // At least one partition whatever the job does (the first is a boot area of the scheme's
    // own); the others take "SMP Partition Number" 0 where the job neither programs nor verifies.
    bool needs_partition = false;
};

// Where one partition's logical blocks land in a socket: logical blocks first_logical ..
// last_logical on the device blocks from `first_device` on, in ascending order, passing over
// the listed blocks of the socket's ascending list. Entries past the device's end are written
// as they come. Every logical block must index the map.
void WalkBlocks(std::span<const bbm::BadBlkTable> list, u32 first_device, u32 first_logical, u32 last_logical,
                std::span<u32> map);

// The shortage line `form` ("%d" partition, "%d" host socket number) in the event log and
// socket index s reported failed; the host's answer is not used.
void ReportShortage(FlashProgAPI& host, const char* form, u32 partition, int s);

// Listed blocks b with lo <= b <= hi.
u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi);

class SmpPartitionScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_variant.descriptor || BBMgr_Skip::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override
    {
        return m_variant.descriptor ? m_BBMarkDesc_p.get() : BBMgr_Skip::GetSpecialBBmark();
    }

    const SmpVariant& variant() const { return m_variant; }
    u32 PartCount() const { return m_PartCount; }
    const std::vector<u32>& PartStart() const { return m_PartStart; }
    const std::vector<u32>& PartEnd() const { return m_PartEnd; }
    const std::vector<u32>& PartLength() const { return m_PartLength; }
    const std::vector<u32>& PartTail() const { return m_PartTail; }
    const std::vector<u32>& PartBadCnt(int s) const { return m_PartBadCnt[Socket(s)]; }

protected:
    template <class... Args>
    explicit SmpPartitionScheme(const SmpVariant& variant, Args... args)
        : BBMgr_Skip(args...), m_PartStart(variant.slots), m_PartEnd(variant.slots), m_PartLength(variant.slots),
          m_PartSize(variant.slots), m_PartGood(variant.slots), m_PartTail(variant.slots), m_variant(variant),
          m_BBMarkDesc_p(m_prog_api_p),
          m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)}
    {
        for (auto& counts : m_PartBadCnt)
            counts.assign(variant.slots, 0);
    }
    ~SmpPartitionScheme() override;

    // Right after BadBlockMgr::Initialize, before the partition count is read.
    virtual void SettingsRead() {}
    // After the partitions are read, before their layout is checked and their tails leave
    // list 1.
    virtual void PartitionsRead() {}
    // After the maps are taken, at the end of Initialize.
    virtual void MapsTaken() {}
    // Partition i's logical blocks Start .. End in socket s's map.
    virtual void WalkPartition(u32 i, std::span<const bbm::BadBlkTable> list, std::span<u32> map);

    // The error of a job the scheme refuses, in the unit's name.
    [[noreturn]] void Refuse(u32 code, u16 line, const char* message) const;
    static std::size_t Socket(int s) { return static_cast<std::size_t>(s); }
    const HostBuffer<u32>& Map(int s) const { return m_dwBlockMap[Socket(s)]; }

    std::vector<u32> m_PartStart;
    std::vector<u32> m_PartEnd;
    std::vector<u32> m_PartLength;
    std::vector<u32> m_PartSize; // End - Start + 1 (End - Start where End is a bound), 32-bit
    std::vector<u32> m_PartGood; // the GoodBlockNum settings
    std::array<std::vector<u32>, 4> m_PartBadCnt;
    u32 m_PartCount = 0;
    std::vector<u32> m_PartTail; // blocks behind the data that left list 1

private:
    void ReadPartitions();
    void CheckLayout() const;
    void DeselectTails();
    void DeselectGaps();
    void TakeMaps();
    void MapBlocks();
    void MapSocket(int s);
    // Block End of partition i (End a bound) in socket s's map, once its walk is done; answers
    // whether it failed the socket.
    bool PlaceEndBlock(int s, u32 i, std::span<u32> map);
    // The End blocks (End a bound) whose image is erased leave program list 1.
    void DeselectErasedEnds();

    const SmpVariant& m_variant;
    skip::MarkDescriptor m_BBMarkDesc_p;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
};

} // namespace partition::smp
