// Skip_iMX51_2Kpage: the image on each socket's good blocks by the skip from block 0; job
// settings of up to 16 partitions, in bytes, that only choose which blocks are programmed (a
// partition's data blocks, not the rest of it); and per socket a flash bad-block table in the
// device's two top good blocks: the main table page in page 0 of logical block N - 1, its mirror
// in page 0 of logical block N - 2, both of the socket's own bad blocks. A socket whose bad
// blocks carry a partition's image data past the partition's last block fails at power-up.
#pragma once

#include <array>
#include <vector>

#include "bbm/DeviceFields.h"
#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
public:
    BBMgr_Skip_iMX51_2Kpage(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                            u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                            u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                            u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    using BBMgr_Skip::BlockNumTranslate;

    static constexpr u32 kMaxParts = 16;
    static constexpr u32 kMaxTableBlocks = 2048; // what the table's 512 bytes describe

    // Partitions, program list, maps and the empty table pages.
    void Initialize() override;
    // The socket's map entries; 0xFFFFFFFF for a block past the maps.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Page 0 of logical block N - 2: each socket's mirror table page; of N - 1: its main table
    // page; anything else the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of the two table blocks is each socket's own table page, which the scheme composes:
    // the mass-storage engine's stream cannot carry it, and every job writes it.
    bool StreamedImageSupported() override { return false; }
    void NewDevicesNotify() override;
    // The maps and each socket's table pages from the lists of this power-up.
    bool BadBlocksReadNotify() override;
    // Page 0 of a block the table blocks may take (the top two good blocks, as many bad blocks
    // as the job allows below the top): the main and the mirror table page, their table bytes an
    // earlier job's, taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    // Table byte of a block and the mask that clears its two bits.
    void ParseBlockNum(u32 block, u32& byte_index, u32& mask) const;

    u32 PartCount() const { return m_num_parts; }
    u32 PartStart(u32 i) const { return m_part_start[i]; }
    u32 PartEnd(u32 i) const { return m_part_end[i]; }
    u32 PartLength(u32 i) const { return m_part_length[i]; }
    // Socket s's table pages, m_page_sz_bytes each.
    std::span<const u8> MirrorPage(int s) const;
    std::span<const u8> MainPage(int s) const;

private:
    std::span<u8> TablePage(int s, bool main) const;
    void ReadPartitions();
    // Every partition's data below the blocks the skip maps, and within the partition.
    void CheckPartitionData() const;
    void SelectBlocks();
    // Fails socket s when one of its programmed image blocks lands on one of its table blocks.
    void FailImageOnTable(int s);
    // Fails socket s when its bad blocks push a programmed partition block that holds image data
    // past the partition's last block; a blank block pushed out is left out of the socket. A
    // socket that failed already is left alone.
    void FailDataPastPartition(int s);

    u32 m_page_main_bytes;
    u32 m_page_spare_bytes;
    u32 m_page_bytes;
    u32 m_block_bytes;
    std::array<HostBuffer<u32>, 4> m_block_map_p;
    // Per socket two device pages: the mirror table page, then the main one.
    HostBuffer<u8> m_bbt_buf_p;
    std::array<u32, kMaxParts> m_part_start{};
    std::array<u32, kMaxParts> m_part_end{};
    std::array<u32, kMaxParts> m_part_length{};
    u32 m_num_parts = 0;
};
