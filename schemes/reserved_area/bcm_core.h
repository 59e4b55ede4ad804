// The reserved-area schemes whose table page is a header {magic, blocks used
// up, next reserve block} and {bad block, replacement} word pairs: bad blocks
// below a limit take good blocks from the top of the reserve downwards, image
// blocks are otherwise laid one to one, and the table page goes per socket into
// page 0 of the table blocks. A scheme gives its layout (SetLayout), the byte
// order of its words, how its table blocks are placed and how its page is
// coded; the walk, the maps, the stream, the checks and the page routing are
// shared.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"

namespace reserved_area {

class BcmCore : public BadBlockMgr {
public:
    // The three header words of a socket's table page.
    struct BadBlkInfo {
        u32 dwMagic = 0;
        u32 dwBadBlkCnt = 0; // reserve blocks used up
        u32 dwReDirectBlkIdx = 0; // the next block the reserve would hand out
    };
    enum class WordOrder { MostSignificantFirst, LeastSignificantFirst };
    // What differs between the schemes beyond their layout and hooks.
    struct Variant {
        const char* file; // the unit's source file, in its errors
        u32 magic;        // the header's first word
        WordOrder order;  // of every word of the table stream
        // 528-byte chunks from the page's start (the table fills 512 x S).
        bool chunked = false;
        // Replacements count into dwBadBlkCnt (else the listed blocks below m_count_below).
        bool count_handed_out = false;
        // A listed block 0 posts its line and fails the socket when mapped.
        bool report_block0 = false;
        // A device of no more blocks than m_usRBAStart is refused.
        bool needs_reserve = false;
    };
    // A logical block that has no device block in a socket.
    static constexpr u32 kNoBlock = 0xFFFFFFFF;

    void Initialize() override;
    // The layout's reserve and table blocks within the device (a device of no more blocks
    // than the reserve's start refused where the variant needs a reserve), else error 553
    // "RBA area exceeds device size." with `needs`.
    static bbm::DeviceFit ReserveNeeds(u32 dev_blocks, u32 rba_start, u32 rba_blocks, u32 map_blk1, u32 map_blk2,
                                       bool needs_reserve, const char* needs);
    // Entry `logical` of each socket's map; error 40 for a block past the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_usUBABlkAmount + 2; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    // The table page of a socket without bad blocks (page 0 of the table blocks)
    // and the blank table page (their other pages), where the scheme has one, as
    // they meet the job's bad-block mark.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // A page of the scheme's table blocks as BMPBufferGenerate lays it: page 0 the table page of
    // the magic, the header's counts and the pairs up to the first cleared one (fields, where
    // the stream lies in the page), 0x00 behind them, coded; any other page the blank table
    // page, where the scheme has one.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The image page for all sockets; page 0 of a table block is each socket's
    // table page, its other pages the image's or the blank table page. A socket
    // whose map gives a block no device block gets no data for it.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of a table block, and its other pages where the blank table page
    // stands in for them.
    bool ImagePageReplaced(u32 block, u32 page) override { return IsTableBlock(block) && (page == 0 || m_PBankpage); }
    // The evaluation; when it lets the power-up go on, the maps and table pages
    // of all sockets. True also when the host answered a socket failure of the
    // maps with stop.
    bool BadBlocksReadNotify() override;
    ~BcmCore() override = default;

    // The maps of all sockets; a socket that cannot be served fails there. True
    // when the host answered such a failure with stop.
    bool MapBlocks();
    void BMPBufferGenerate();

    u32 m_usRBAStart = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStart = 0;
    u32 m_usUBABlkAmount = 0;
    HostBuffer<u8> m_BMPPage_p[4]; // per socket: the table page, main and spare area
    BadBlkInfo m_stBadBlkInfo[4];
    HostBuffer<u32> m_dwBlockMap[4]; // per socket: device block of each logical block
    u32 m_usMapBlk1 = 0;
    u32 m_usMapBlk2 = 0;
    HostBuffer<u8> m_PBankpage; // pages 1 and up of the table blocks, when the
                                // scheme has one

protected:
    template <class... Args>
    BcmCore(const Variant& variant, Args... args) :
            BadBlockMgr(args...), m_BMPPage_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                                              HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)},
            m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                         HostBuffer<u32>(m_prog_api_p)},
            m_PBankpage(m_prog_api_p), m_variant(variant)
    {
    }

    // Sets the layout members and the limits below, and posts the device lines.
    virtual void SetLayout() = 0;
    // Error 553 for a device the layout does not fit, after the four shared
    // checks.
    virtual void CheckLayout() { }
    // Builds m_PBankpage, for a scheme that has one.
    virtual void BuildBankPage() { }
    // Arranges the program list.
    virtual void SelectProgramBlocks() = 0;
    // The evaluation of the lists; true when the host asked to stop.
    virtual bool EvaluateLists() { return EvaluateBadBlocks(true); }
    // Places socket s's table blocks in its map, after the replacements; a
    // socket without a block for a copy fails (ReportNoTableBlock). True when the
    // host answered that failure with stop.
    virtual bool PlaceTableBlocks(int s) = 0;
    // Whether `block` carries the table page in page 0.
    virtual bool IsTableBlock(u32 block) const { return block == m_usMapBlk1 || block == m_usMapBlk2; }
    // Whether device block `block` may hold a table copy as PlaceTableBlocks puts it: the table
    // blocks, or a good block between them that takes a copy in place of a bad one.
    virtual bool TableCopyMayLieOn(u32 block) const { return block >= m_usMapBlk1 && block <= m_usMapBlk2; }
    // Writes the stream into the cleared page buffer and codes the page.
    virtual void LayTablePage(std::span<u8> page, std::span<const u8> stream) = 0;

    // Sectors of 512 bytes in the main area.
    u32 Sectors() const { return (m_mainarea_sz_bytes + 511) / 512; }
    u32 PageBytes() const { return (m_page_size + m_spare_words) * m_dev_word_size; }
    // The 7-byte code of 521 bytes.
    using SectorParity = void (*)(const u8* data, u8* parity);
    // The stream from the page's start, the spare area 0xFF, and for each
    // 512-byte sector i the code of the sector followed by spare bytes 16i to 16i
    // + 8 at spare bytes 16i + 9 to 16i + 15.
    void LayMainAreaTable(std::span<u8> page, std::span<const u8> stream, SectorParity code) const;
    // Posts "Device Total Blocks=%d, Reserved Area Blocks = %d" (the device's and the reserve's
    // blocks) and "User Block Start=%d".
    void PostLayoutLines() const;
    // Posts "Not enough blocks for bad block table area %d on DUT%d \n" and fails
    // socket s; true when the host answered with stop.
    bool ReportNoTableBlock(int s);

    // Listed blocks below m_replace_below take a reserve block; the table lists
    // those below m_list_below; without count_handed_out dwBadBlkCnt starts at
    // those below m_count_below.
    u32 m_replace_below = 0;
    u32 m_list_below = 0;
    u32 m_count_below = 0;
    const Variant& m_variant;

private:
    // A word of the table stream in the variant's byte order.
    void PutWord(u8* at, u32 value) const;
    // The page byte that holds byte `i` of the table stream: the main area from its start, or
    // the data parts of the 528-byte chunks.
    u32 StreamByteAt(u32 i) const;
    void ReplaceBadBlocks(int s);
    // Fails socket s when a block of the program list that its map gives no
    // device block holds image data (a bad block of the table area, or one a
    // moved table copy took): that data would be written nowhere. Blank such
    // blocks leave the program list. True when the host answered with stop.
    bool CheckPlacedData(int s);
};

} // namespace reserved_area
