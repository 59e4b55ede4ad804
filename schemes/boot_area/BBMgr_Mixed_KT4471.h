// "BBM Mixed KT4471" (id 287): devices with three bootloader blocks (1, 2 and 3), each starting
// with a generated boot header, and a per-socket information page that records where the RAW,
// RSC and ARM DSP partitions lie on that device. The RAW window of three blocks slides past bad
// blocks, RSC and ARM DSP partitions skip bad blocks inside areas of 25 and 80 blocks, every
// other block goes one to one, and a tail of reserved blocks stays out of programming.
#pragma once

#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"
#include "schemes/boot_area/kt4471_pages.h"
#include "schemes/boot_area/kt4471_partitions.h"

class BBMgr_Mixed_KT4471 final : public BadBlockMgr {
public:
    using Partition = boot_area::kt4471::Partition;
    using CompanionRecord = boot_area::kt4471::CompanionRecord;

    BBMgr_Mixed_KT4471(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_words, FlashProgAPI* api, u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                       u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // 64 spare bytes, and a main area that holds the information page's marker.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);

    // The partition table, the socket limit and header settings, the reserved tail out of the
    // program list, and the buffers.
    void Initialize() override;
    // Entry [logical] of each socket's block map.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - reserved blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image, the information page in block 0's last page and in page 0 of the RAW's
    // configured start block, the boot header before the image's pages in blocks 1 to 3.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Reads land one to one in the image window.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    // The socket checks, the block maps, then the boot header and information pages.
    bool BadBlocksReadNotify() override;
    // Device blocks 1 to 3, the bootloader blocks: page 0 the boot header page, any other page
    // the image's page before it in the same block.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The blank check asks PageDataGet which sockets take part.
    int BBMDisturbBlankCheck() override { return 1; }
    ~BBMgr_Mixed_KT4471() override = default;

    u32 m_rsv_blocks = 16; // reserved tail, and the bad blocks a socket may have
    HostBuffer<u32> m_boot_hdr_p[boot_area::kt4471::kBootBlocks];  // header words of bootloader partition k
    HostBuffer<u8> m_boot_page_p[boot_area::kt4471::kBootBlocks];  // page 0 of boot block k + 1
    HostBuffer<u32> m_dwBlockMap[4]; // per socket: the device block of each logical block
    u32 m_bootHeaderVersion = 0;
    u32 m_StartBootAddr = 0;
    u32 m_startRaw[4] = {}; // per socket: the RAW window, first and last block
    u32 m_endRaw[4] = {};
    u32 m_startRest[4] = {}; // per socket: the block after the last ARM DSP area, and the device end
    u32 m_endRest[4] = {};
    std::unique_ptr<u32[]> m_part_attr; // the 256 attributes
    boot_area::kt4471::ClassCounts m_class_count{};
    HostBuffer<Partition> m_boot_part;
    HostBuffer<Partition> m_rsc_part;
    HostBuffer<Partition> m_dsp_part;
    HostBuffer<Partition> m_dsp2_part;
    HostBuffer<CompanionRecord> m_rsc_companion; // the 50 RSC companion records
    HostBuffer<u32> m_dwDSPChecksum;             // "ARMDSP Checksum %d " of each ARM DSP partition
    HostBuffer<u32> m_RSCInfo_p[4];  // per socket: 8 words per RSC partition
    HostBuffer<u32> m_DSPInfo_p[4];  // per socket: 4 words per ARM DSP partition
    HostBuffer<u32> m_DSP2Info_p[4]; // per socket: 6 words per ARM DSP index (its companion)
    HostBuffer<u8> m_InfoPage_p[4];  // per socket: the information page
    u32 m_RawCfgStartBlk = 0;

private:
    u32 Count(boot_area::kt4471::PartClass c) const { return boot_area::kt4471::count_of(m_class_count, c); }
    void ReadAttributes();
    void AllocateTables();
    void ReadPartitions();
    void ReadPartition(u32 n, Partition& p, const char* over_device);
    void ReadReserve();
    void AllocateMapsAndPages();
    void MapBlocks();
    void MapSocket(int s);
    void MapArea(int s, u32 start, u32 area_blocks);
    void BuildPages();
    // Bootloader partition k's header page into `page`: 0xFF, then its header words.
    void LayBootPage(u32 k, std::span<u8> page);
    void BuildInfoPage(int s);
    // Socket s's device block of `block`; a block past the map stays as it is.
    u32 Physical(int s, u32 block) const;
    template <class T>
    void Allocate(HostBuffer<T>& buffer, u32 count);
};
