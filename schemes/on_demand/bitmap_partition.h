// The bad-block bitmap partition schemes (ids 379, 380, 382): up to 16 (or 256) partitions from
// the "QMP Partition %d ..." keys, only their data blocks programmed, and each device block
// counted on demand from the scan's bitmap, with no block maps. A partition whose End lies past
// the device, or two that share blocks, are refused at Initialize. The three ids differ only in
// the data of their variant record.
#pragma once

#include "bbm/BadBlockMgr.h"

namespace on_demand {

struct BitmapVariant {
    const char* cls;        // class name, written into the debug lines
    const char* file;       // "..\" and the unit's name
    u32 partitions;         // partition keys read at most (numbered 1 .. partitions)
    bool first_block_test = false; // a socket whose partition begins with a bad block fails
    bool length_check = false;     // a Length greater than End - Start + 1 is logged before its refusal
};

inline constexpr BitmapVariant kSkipMpfBch8_7B{
    .cls = "BBMgr_Skip_MPF_BCH8_7B",
    .file = "..\\BBMgr_Skip_MPF_BCH8_7B",
    .partitions = 256,
};
inline constexpr BitmapVariant kSkipMpfBch8Qsc{
    .cls = "BBMgr_Skip_MPF_BCH8_QSC",
    .file = "..\\BBMgr_Skip_MPF_BCH8_QSC",
    .partitions = 16,
    .first_block_test = true,
};
inline constexpr BitmapVariant kSkipMpfBlockOne{
    .cls = "BBMgr_Skip_MPF_BLOCK_ONE",
    .file = "..\\BBMgr_Skip_MPF_BLOCK_ONE",
    .partitions = 16,
    .first_block_test = true,
    .length_check = true,
};

class BitmapPartitionScheme : public BadBlockMgr {
public:
    static constexpr u32 kMaxPartitions = 256;

    void Initialize() override;
    // A block in no partition has no device block: 0xFFFFFFFF in every socket.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int ReportBackBadBlock(u8* info) override;
    bool BadBlocksReadNotify() override;
    ~BitmapPartitionScheme() override;

    // Bad blocks of socket index `socket` among blocks from .. to of the last scan.
    u32 GetRangeBadBlkCnt(int socket, int from, int to) const;
    // The first partition in use that holds `block`; -1 when none.
    int GetPartitionIndex(u32 block) const;

    u8* m_pBadBlockInfo = nullptr;
    u32 m_part_count = 0;
    u32 m_part_start[kMaxPartitions];
    u32 m_part_end[kMaxPartitions];
    u32 m_part_length[kMaxPartitions];
    u32 m_part_size[kMaxPartitions];
    u32 m_part_attribute[kMaxPartitions];

protected:
    template <class... Args>
    explicit BitmapPartitionScheme(const BitmapVariant& variant, Args... args) : BadBlockMgr(args...), m_variant(variant)
    {
        Construct();
    }

private:
    void Construct();
    // No block in two partitions in use, else error 553 naming both.
    void CheckOverlap() const;
    std::span<const u8> Bitmap() const;

    const BitmapVariant& m_variant;
};

} // namespace on_demand
