// The GMPF partition core: up to 16 partitions from the job's "QMP Partition N Start/End/Length"
// settings, checked in order at Initialize; program list 1 holds the partitions' data blocks
// only; in every socket an ordinary partition's logical blocks take its good blocks in
// ascending order. When the scheme writes the flash bad-block table, the last used partition
// is the table partition: its data is counted from its End down, its blocks map to
// themselves, and only its two top (table) blocks move onto the two highest good blocks of its
// top four. Every event-log line is formatted in the object's 100-character text buffer.
//
// The family's schemes differ in data (GmpfVariant: unit, banner, the setting read beside the
// debug level, how a level of 0 reads, the mapped-block lines) and in a few hooks: the table
// buffers and the table partition (GmpfTableScheme), partitions kept in place (DaVinci).
#pragma once

#include <array>
#include <span>

#include "core/HostBuffer.h"
#include "schemes/controller_ecc/gmpf_layout.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace gmpf {

// The build stamp the units' banners carry.
inline constexpr const char* kUnitBuildDate = "Jan 03 2023";
inline constexpr const char* kUnitBuildTime = "11:24:08";

// Source line of the refusals of a table partition that cannot hold its table.
inline constexpr u16 kLineTablePartition = 337;

inline constexpr u32 kMsgBufSize = 100;       // the text buffer; longer lines are cut at 99 characters
inline constexpr u32 kDescriptorEntries = 64; // special bad-block-mark descriptor

// How PrintMappedBlocks posts a listed bad block that its map does not move.
enum class UnmovedLine {
    NotUsed,        // "--> Not used"
    NotUsedLevel2,  // "--> Not used" at debug level 2 and above, else nothing
    Number,         // "--> %d" with the block itself
};

struct GmpfVariant {
    const char* file;          // the unit's source file, named in its errors
    const char* banner;        // build date, build time, the variant word, the debug level
    const char* word_key = nullptr;  // the setting read into the variant word
    u32 word_default = 0;            // the variant word when that setting is absent
    bool word_key_first = false;     // read before "Debug Messages in Eventlog"
    bool debug_zero_is_one = false;  // a level of 0 read counts as 1
    UnmovedLine unmoved;
    LayoutRules layout{};
    // The line of a partition short of good blocks (partition from 0, socket number).
    const char* short_text = "Not enough blocks in partition %d on DUT%d \n";
    const char* assert_end_text = "assert failed: endPart<m_dev_blocks";
    // The build stamp of the banner.
    const char* build_date = kUnitBuildDate;
    const char* build_time = kUnitBuildTime;
    // The lowest debug level at which BadBlocksReadNotify posts the partition tables and the
    // mapped blocks.
    u32 map_lines_level = 0;
};

class GmpfPartitionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Skip::BlockNumTranslate;

    template <class... Args>
    explicit GmpfPartitionScheme(const GmpfVariant& variant, Args... args)
        : BBMgr_Qualcomm(args...), m_special_bb_mark_p(m_prog_api_p),
          m_block_map_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                        HostBuffer<u32>(m_prog_api_p)},
          m_variant(variant)
    {
    }
    ~GmpfPartitionScheme() override;

    void Initialize() override;
    // Error 552 "Wrong Block # Passed In" for a block past the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The base evaluation; when it passes, the maps, the partition tables and the mapped blocks.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_special_bb_mark_p.get(); }

    bool IsPartitionUsed(u32 k) const { return k < kParts && m_part_start[k] != kUnused; }
    const HostBuffer<u32>& Map(int s) const { return m_block_map_p[static_cast<std::size_t>(s)]; }
    u32 DebugLevel() const { return m_debug_level; }
    int NumParts() const { return m_num_parts; }
    u32 PartBadCount(int s, u32 k) const { return m_part_bad_cnt[static_cast<std::size_t>(s)][k]; }
    // The blocks of partition k beyond its Length: none where the Length reaches or passes its
    // End (a layout whose checks let a Length past the End pass), so that a bad block among its
    // data leaves the socket short rather than push the data past the End.
    u32 SpareBlocks(u32 k) const
    {
        return m_part_size[k] > m_part_length[k] ? m_part_size[k] - m_part_length[k] : 0;
    }

protected:
    // Formats a line in the text buffer and posts it.
    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void Throw(u32 code, u16 line, const char* message) const;

    // The settings read before the banner: the variant word and the debug level.
    virtual void ReadLevels();
    virtual void PostBanner();
    // After the base Initialize, before the partition settings (the table buffers).
    virtual void InitializeTable() {}
    // After the partition settings are read and checked, before the program list is made.
    virtual void CheckPartitions() {}
    // Whether the last used partition is the table partition.
    virtual bool TablePartitionInUse() const { return false; }
    // Whether Initialize requires the table partition's data to cover the device's last block.
    virtual bool TablePartitionChecked() const { return TablePartitionInUse(); }
    // The fewest blocks the table partition needs for its table blocks on a device without bad
    // blocks; Initialize refuses a smaller one.
    virtual u32 TablePartitionBlocks() const { return 1; }
    // Whether the table has a mirror on logical block m_dev_blocks - 2 beside the main table on
    // m_dev_blocks - 1: where Initialize checks the table partition, its data must cover both.
    virtual bool MirrorTable() const { return false; }
    // Whether partition k keeps its blocks in place (a bad block is not skipped).
    virtual bool KeptInPlace(u32) const { return false; }
    // The blocks of partition k selected in the program list; `table` for the table partition.
    virtual std::vector<u32> PartitionDataBlocks(u32 k, bool table) const;
    // Blocks selected besides the partitions' (the table blocks of a scheme that keeps its
    // tables outside every partition).
    virtual std::vector<u32> ExtraDataBlocks() const { return {}; }
    // Maps the table partition k of socket s after its bad count and spare check (whose
    // failure `short_of_blocks` tells): the identity but for the two table blocks, which go to
    // the two highest good blocks of its top four.
    virtual void MapTablePartition(int s, u32 k, bool short_of_blocks);
    // After every partition of socket s is mapped (the table blocks outside the partitions).
    virtual void MapReservedBlocks(int) {}
    // Fails socket s for the table partition k: "Too many bad (%d) blocks in partition %d on
    // DUT%d" with its bad count, which is also the failure's address, and data 0x4444.
    void FailTablePartition(int s, u32 k, const char* text = "Too many bad (%d) blocks in partition %d on DUT%d");
    // Socket s's display number, 4 - s.
    int Dut(int s) const { return static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)); }

    void MapBlocks();
    void PrintPartitionTable(int s, int k);
    void PrintMappedBlocks(int s);

    std::array<u32, kParts> m_part_start{};
    std::array<u32, kParts> m_part_end{};
    std::array<u32, kParts> m_part_length{};
    std::array<u32, kParts> m_part_size{};
    std::array<std::array<u32, kParts>, 4> m_part_bad_cnt{};
    skip::MarkDescriptor m_special_bb_mark_p;
    std::array<HostBuffer<u32>, 4> m_block_map_p;
    std::array<const char*, kParts> m_part_length_key{};
    std::array<const char*, kParts> m_part_start_key{};
    std::array<const char*, kParts> m_part_end_key{};
    int m_num_parts = 0;
    // The variant's word: m_bbt_enabled (220), m_iecc_start_blk (257), m_kernel_block (284).
    u32 m_variant_word = 0;
    bool m_variant_word_set = false; // the job has the variant word's setting
    u32 m_debug_level = 1;
    std::array<char, kMsgBufSize> m_msg_buf{};
    const GmpfVariant& m_variant;

    // Builds the special bad-block-mark descriptor once per object.
    virtual void BuildDescriptor();
    // Throws 553 for a "Bad Block Marker Offset" whose entry (offset / bytes_per_entry) lies on
    // or past the descriptor's end code (the descriptor is let go first, and the event log names
    // the offset and its bound).
    void CheckMarkerEntry(u32 offset, u32 bytes_per_entry);

private:
    void ReadPartitions();
    // Refuses a table partition whose data blocks leave out the main table's block (where the
    // scheme checks it) or that has fewer blocks than its table takes.
    void CheckTablePartition() const;
    void SelectDataBlocks();
    void MapSocket(int s);
};

} // namespace gmpf
