// The v2.1 partition core: the job names how many partitions there are ("QMP Max Partitions",
// keys numbered from 0) and where the partition data begins in the image ("QMP Data Offset", a
// whole number k of blocks: image block b + k holds the data meant for device block b). In every
// socket a partition's data blocks take the partition's good blocks in ascending order; blocks
// that carry no partition data are taken out of program list 1; a socket whose partition lists
// more bad blocks than the partition has spare blocks is reported failed. The scheme hands the
// algorithm a mark descriptor of 64 entries built from "BB Mark position".
//
// The schemes of the family differ in data, one Variant record each (v21_variants.h), and one
// of them in how it maps a socket (the MapSocket hook).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace partition::v21 {

// Where the configured mark position lands on a 16-bit bus.
enum class MarkEntry16 {
    Halved,   // entry position / 2 (the position counts bytes)
    Position, // entry position itself
};

inline constexpr const char* kShortageDut = "Not enough blocks in partition %d on DUT%d \n";
inline constexpr u32 kWholeLength = 0xFFFFFFFF;

// What one scheme of the family is.
struct Variant {
    const char* file;                    // the unit's source file name, named in its errors
    const char* shortage = kShortageDut; // "%d" partition index, "%d" host socket number
    // Blocks the data offset k is less than the offset in whole blocks.
    u32 k_less = 0;
    // Event-log lines of the partition count, the offset and each Length.
    bool post_settings = false;
    u32 length_mask = kWholeLength; // applied to each Length as it is read
    MarkEntry16 mark16 = MarkEntry16::Halved;
    u32 limit_areas = 0; // bad-block limit areas, area i paired with partition i
    // How a partition's End is checked against the device at Initialize.
    EndCheck end_check = EndCheck::PastDevice;
    bool attribute = false;   // a fourth key per partition caps its listed bad blocks
    bool active_only = false; // only the sockets in use are mapped and tested
};

inline constexpr u32 kUnused = 0xFFFFFFFF; // a Start that marks the partition as not in use
inline constexpr u32 kNoBlock = 0xFFFFFFFF;
inline constexpr u32 kDescriptorEntries = 64;

class V21PartitionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_BBMarkDesc_p.get(); }

    const Variant& variant() const { return m_variant; }
    u32 NumPartitions() const { return m_num_partitions; }
    u32 DataOffsetBlocks() const { return m_data_offset_blks; }
    const std::vector<u32>& PartLength() const { return m_PartLength; }
    const std::vector<u32>& PartBadCnt(int s) const { return m_PartBadCnt[Socket(s)]; }
    const std::vector<u32>& BBLBadCnt(int s) const { return m_BBLBadCnt[Socket(s)]; }
    bool IsPartitionUsed(u32 i) const { return i < m_num_partitions && m_PartStart[i] != kUnused; }
    // The first and last image block partition i's pass lays, for a partition in use whose pass
    // maps blocks; nothing otherwise.
    std::optional<std::pair<u32, u32>> PassRange(u32 i) const;

protected:
    template <class... Args>
    explicit V21PartitionScheme(const Variant& variant, Args... args)
        : BBMgr_Qualcomm(args...), m_variant(variant), m_BBMarkDesc_p(m_prog_api_p),
          m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)}
    {
    }

    // Socket s's map and counts from its bad-block list: the failure tests of each partition in
    // use and its pass.
    virtual void MapSocket(int s, std::span<const bbm::BadBlkTable> list);

    // Steps of MapSocket that a scheme's own mapping shares.
    void ClearSocket(int s);
    u32 CountPartition(int s, u32 i, std::span<const bbm::BadBlkTable> list);
    // The event-log line and the socket's failure report.
    void FailSocket(int s, const std::string& line);
    // The socket's number on the host, as the lines name it.
    static int HostSocket(int s) { return static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)); }
    // The last image block partition i's pass maps: its End.
    virtual u32 LastPassBlock(u32 i) const { return m_PartEnd[i]; }
    // Whether partition i's End is asserted to lie on the device when its pass runs.
    virtual bool EndAsserted(u32) const { return true; }
    // End within the device and Start not negative, else error 32.
    void AssertPartition(u32 i) const;
    void AssertStart(u32 i) const;
    std::span<u32> MapOf(int s) { return m_dwBlockMap[Socket(s)].span(); }

    static std::size_t Socket(int s) { return static_cast<std::size_t>(s); }

    std::vector<u32> m_PartStart;
    std::vector<u32> m_PartEnd;
    std::vector<u32> m_PartLength;
    std::vector<u32> m_PartAttribute; // only with the attribute key
    std::vector<u32> m_PartSize;      // End - Start + 1, 32-bit
    std::array<std::vector<u32>, 4> m_PartBadCnt;
    std::vector<u32> m_BBLStart; // limit area i: first and last device block, most listed blocks
    std::vector<u32> m_BBLEnd;
    std::vector<u32> m_BBLMaxBB;
    std::array<std::vector<u32>, 4> m_BBLBadCnt;
    u32 m_num_partitions = 0;
    u32 m_data_offset = 0;
    u32 m_data_offset_blks = 0; // k

private:
    [[noreturn]] void Refuse(u16 line, const char* message) const;
    void ReadLimitAreas();
    void ReadPartitions();
    // No two partitions in use whose passes cover a common block.
    void CheckOverlap() const;
    void SelectDataBlocks();
    void BuildDescriptor();
    void MapBlocks();

    const Variant& m_variant;
    skip::MarkDescriptor m_BBMarkDesc_p;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
};

} // namespace partition::v21
