// The layer every iMX DBBT scheme shares on BBMgr_Qualcomm: the partition table
// of 16 partitions with its checks, the boot-area settings, the per-socket page
// buffers and block maps, and the steps of Initialize and of the power-up that
// work on them. A scheme's class derives from it and adds its own steps and
// answers; this layer writes no line of its own beyond the lines its steps post
// for the scheme.
#pragma once

#include <array>

#include "core/HostBuffer.h"
#include "schemes/imx_boot/imx_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace imx {

inline constexpr u32 kPartitions = 16;
inline constexpr u32 kUnused = 0xFFFFFFFF; // a Start or End of a partition not
                                           // in use; a map word without a block

class DbbtScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    int GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // What the core's read loop reaches: as far as its program loop.
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool IsPartitionUsed(u32 index) const { return index < kPartitions && m_part_start[index] != kUnused; }
    const Variant& variant() const { return m_variant; }
    // The last line formatted for the event log.
    const char* msg_buf() const { return m_msg_buf.data(); }

    using PartitionWords = std::array<u32, kPartitions>;
    PartitionWords m_part_start{};
    PartitionWords m_part_end{};
    PartitionWords m_part_length{};
    PartitionWords m_part_size{}; // End - Start + 1, 32-bit
    PartitionWords m_part_attribute{};
    std::array<PartitionWords, 4> m_part_bad_cnt{};
    PartitionWords m_part_gap{};
    std::array<HostBuffer<u32>, 4> m_BlockMap_p;
    std::array<HostBuffer<u8>, 4> m_page_data;
    std::array<HostBuffer<u8>, 4> m_DBBT_page;
    std::array<HostBuffer<u8>, 4> m_DBBT_BB_page;
    HostBuffer<u8> m_DBBT_ImagePage0;
    s32 m_DBBT_found = -1;
    HostBuffer<u8> m_DBBT_bb_info;
    std::array<u32, 4> m_DBBT_bb_cnt{};
    u32 m_num_partitions = 0;
    u32 m_last_part_start = kUnused;
    u32 m_FW_start_blk = 0;
    u32 m_FCB_copies = 0;
    u32 m_DBBT_create = 0;
    u32 m_DBBT_copies = 0;
    u32 m_DBBT_last_part = 0;
    u32 m_DBBT_last_blk = 0;
    u32 m_debug_level = 0;

protected:
    template <class... Args>
    explicit DbbtScheme(const Variant& variant, Args... args)
        : BBMgr_Qualcomm(args...), m_BlockMap_p{Buffer<u32>(), Buffer<u32>(), Buffer<u32>(), Buffer<u32>()},
          m_page_data{Buffer<u8>(), Buffer<u8>(), Buffer<u8>(), Buffer<u8>()}, m_DBBT_page{Buffer<u8>(), Buffer<u8>(),
                                                                                           Buffer<u8>(), Buffer<u8>()},
          m_DBBT_BB_page{Buffer<u8>(), Buffer<u8>(), Buffer<u8>(), Buffer<u8>()}, m_DBBT_ImagePage0(m_prog_api_p),
          m_DBBT_bb_info(m_prog_api_p), m_variant(variant)
    {
    }

    // Formats a line into m_msg_buf, cut at its 99th character, and posts it.
    void PostLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Error 553 of the scheme's unit; does not return.
    [[noreturn]] void Fail(u16 line, const char* message) const;
    // An optional setting: the host's value when it has the key, else `fallback`.
    u32 Optional(const char* key, u32 fallback) const;
    // "iMX FW Starting Block #", "iMX FCB Copies" and "iMX DBBT Copies (if
    // enabled)" with the scheme's defaults.
    void ReadBootArea();
    // "iMX DBBT last partition included in DBBT" (0 by default); m_DBBT_last_blk
    // starts at 0.
    void ReadDbbtLastPart();

    // Each socket's read-back buffer and DBBT pages, one device page each, taken
    // while missing; `message` when the host has no memory for one of them.
    void AllocateSocketPages(const char* message);
    // `buffer`, of `count` elements, taken while missing; the texts' no-memory
    // error otherwise.
    template <class T> void Require(HostBuffer<T>& buffer, u32 count, const char* message)
    {
        if (!buffer && !buffer.allocate(count))
            Fail(kLineNoMemory, message);
    }
    // One page of the image at `offset` into `page`; error "ImageBufGet failed"
    // unless the host delivers exactly one device page.
    void ReadImagePage(u32 offset, HostBuffer<u8>& page);

    // The 16 partitions from the job, read and checked; then m_num_partitions,
    // m_last_part_start and m_DBBT_last_blk.
    void ReadPartitionTable();
    // The per-socket block maps, taken while missing; each holds the identity
    // until the first power-up builds it.
    void AllocateMaps();
    // Socket s's map and counts from its bad-block list: partition index 0 (and 1 with
    // one_to_one_second) laid block for block, the others skipping; indexes 0 and 1 fall short
    // only without a good block; last_exempt spares the last used partition from index 2 on the
    // shortage test; none_past_device makes walked blocks past the device the no-block value.
    void MapSocket(int s, bool one_to_one_second, bool last_exempt, bool none_past_device,
                   const partition::WalkTrace& trace = {});
    // The four maps' words of `logical`; the no-block value past a map.
    void Translate(u32 logical, u32 physical[4]) const;
    // Returns each socket's map and pages to the host, socket by socket.
    void ReleaseSocketBuffers();

    partition::SlotTable Table() const { return {m_part_start, m_part_end, m_part_length, m_part_size}; }

    static constexpr u16 kLineNoMemory = 120;

    const Variant& m_variant;
    std::array<char, 100> m_msg_buf{};

private:
    template <class T> HostBuffer<T> Buffer() const { return HostBuffer<T>(m_prog_api_p); }
    void CheckEnd(u32 k);
};

} // namespace imx
