// ST Skip Bad Blocks: the image by plain skipping from block 0, and per socket a two-bit table
// (bbm/two_bit_table.h) in two copies on the two highest good blocks: the main table and, below
// it, the mirror. Page 0 of each holds the table with its BCH-18 parity per 1 KB, the last page a
// fixed signature page ("Bbt0" or "1tbB", version 1) with stored parity. At power-up page 0 and
// the last page of the last four blocks are read; a socket whose main signature stands behind a
// table takes its bad blocks from it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/HostBuffer.h"
#include "bbm/placement_check.h"
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
public:
    BBMgr_ST_SKIP_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                      u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                      u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The table blocks' pages per socket; an image block left out of a socket gives it none.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Every page of the two table blocks: the table, the signature, the others not written.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The table page's second BCH-18 parity run, in the spare area.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // In the last four blocks, where the tables lie: page 0 the table of the bad blocks its
    // fields read 00 (a field), with the parity of both its halves; the last page either
    // signature page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return 8; }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_ST_SKIP_BBT() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override;

    // Socket s's table page and the physical blocks of its main table and mirror.
    void MapBlocks();
    // The table page of `list` as the devices receive it: two bits a block, the parity of both
    // halves, the bus words swapped on a 16-bit bus; `traced` names the steps in the debug log.
    void BuildTablePage(std::span<u8> page, std::span<const BadBlkTable> list, bool traced);
    void MakeSpare(std::span<u8> page);
    void CalculateECC(std::span<u8> page);
    // Each 1 KB half of the page's main area followed by its BCH-18 parity, 0xFF behind them.
    void CodeHalves(std::span<u8> page) const;
    static void SwapEndianBuff(u8* buf, u32 length);
    void Flexmemcpy(u8* dst, const be16* src, u32 count, u32 width);

    // The signature text and the stored parity of the signature pages.
    static constexpr char kSignatureText[] = "STMicroelectronics U-Boot (stm24_0120)";
    static const std::array<u8, 32> kParityA, kParityA2, kParityB;

    u32 MainLogical() const { return m_main_logical; }
    u32 MirrorLogical() const { return m_mirror_logical; }
    u32 LocationMain(int s) const { return m_location_main[static_cast<std::size_t>(s)]; }
    u32 LocationMirror(int s) const { return m_location_mirror[static_cast<std::size_t>(s)]; }
    std::span<const u8> TablePage(int s) const { return m_table[static_cast<std::size_t>(s)]; }
    std::span<const u8> Signature(bool main) const { return main ? m_bBBT_main_sig : m_bBBT_mirror_sig; }
    bool FoundTable(int s) const { return m_FoundTableInDevice[static_cast<std::size_t>(s)] != 0; }

private:
    void BuildSignature(std::vector<u8>& page, bool main) const;
    bool Active(int s) const;
    bool IsTableBlock(u32 logical) const { return logical == m_main_logical || logical == m_mirror_logical; }
    // Fails socket s where an image block that holds data would share a device block with a table
    // or another image block, or have none; a blank one is left out of the socket. Answers the
    // host's answer to the failure report, 1 without one.
    int FailMisplacedImage(int s);

    std::vector<u8> m_bBBT_main_sig, m_bBBT_mirror_sig;
    std::array<std::vector<u8>, 4> m_table;
    std::array<HostBuffer<u8>, 4> m_readback;
    HostBuffer<u8> m_bb_info;
    std::array<u8, 4> m_FoundTableInDevice{};
    std::array<u32, 4> m_location_main{}, m_location_mirror{};
    u32 m_mirror_logical = 0, m_main_logical = 0;
    bbm::LeftOut m_left_out;
};
