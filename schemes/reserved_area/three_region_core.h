// The three-region layout with a BCH-protected bad-block table, for one fixed device: 1024
// blocks of 2048 + 128 bus words, at most 20 bad blocks. Boot region 0-31 laid one to one (a
// bad boot block stays unwritten in its socket and is marked in the table); program region
// from block 32, each bad block replaced from the top of the reserve 1004-1023; table blocks
// 1002 and 1003 (the first two good blocks from 1002 up) carry each socket's table page in
// pages 0 and 1. The schemes "Three Region With BBT and ECC" and "RBA with BBT and ECC" are
// this layout under two names.
#pragma once

#include <span>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"
#include "schemes/reserved_area/bb_info_record.h"

namespace reserved_area {

class ThreeRegionCore : public BadBlockMgr {
public:
    void Initialize() override;
    // Entry `logical` of each socket's map; error 40 for a block past the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - bad-block maximum): at most 1004.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Own evaluation (count and boot-region runs), then each passing socket's map and table.
    bool BadBlocksReadNotify() override;
    // Clears each socket's table page and map; error 553 for a buffer the host refused.
    void ResetVariantBeforeBBScan() override;
    // The blank check asks PageDataGet which sockets receive each block.
    int BBMDisturbBlankCheck() override { return 1; }
    ~ThreeRegionCore() override = default;

    // Socket s's map and relocation entries, in the order the table lists them.
    void MapBlocks(int s, BmInfoData& record);
    // ORs the table code's 28 parity bytes of data[0..1023] into parity.
    static void ECC_Calculate(const u8* data, u8* parity);
    // 8-bit 2048 + 128-byte pages, 1024 blocks with at most 20 bad.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);

    u32 m_prog_region_blocks = 0;     // blocks of the program region, from block 32
    HostBuffer<u8> m_table_page_p[4]; // per socket: the table page, main and spare area
    HostBuffer<u32> m_block_map_p[4]; // per socket: device block of each logical block
    u32 m_next_reserve_blk[4] = {};   // per socket: the next reserve block to give out

    static constexpr u32 kBootBlocks = 32;
    static constexpr u32 kTableBlock1 = 1002;
    static constexpr u32 kTableBlock2 = 1003;

protected:
    template <class... Args>
    ThreeRegionCore(const char* file, Args... args)
        : BadBlockMgr(args...),
          m_table_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                         HostBuffer<u8>(m_prog_api_p)},
          m_block_map_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                        HostBuffer<u32>(m_prog_api_p)},
          m_file(file)
    {
    }

private:
    bool listed(int s, u32 block) const;
    // The failure text of socket s, empty when it passes.
    bool FailsEvaluation(int s, char* text, std::size_t size);

    const char* m_file; // the unit's source file, in its errors
};

} // namespace reserved_area
