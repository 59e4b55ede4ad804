// MTK JNV/RU7/TZ8 V310: the image is an IM file whose block 0 describes the target's boot,
// code and file-system images. Each socket's images are placed around its bad blocks (the
// first boot image on the first good blocks, the others in the order of the file's control
// information, FS regions on the blocks their entry lists name), the boot and FDM control
// pages are rewritten with each socket's positions, every page goes out in 528-byte sectors
// with BCH parity, and the last good block of each device carries a remark page by which a
// later power-up recognises a device programmed before.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bbm/image_data.h"
#include "schemes/ftl/mtk_v310_im.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTK_JNV_V310 final : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override;
    // Every page leaves in the target's sector layout from the scheme's own buffers: the
    // Stratoflux engine streams only the image's pages as they are.
    bool StreamedImageSupported() override { return false; }
    // The sector layout puts a byte of the image page's own on each device spare byte of the
    // whole sectors (main byte 2000 on spare byte 0 of a page of 2048 + 128 bytes): that byte,
    // where no page builder writes a field over it. Logical block 0 carries the remark page.
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override;
    int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int n, int block, u16* words) override;
    int BB_MarkGetNumPages(int block) override;
    bool BB_GetBadBlockInfo(u8* info) override;
    // The factory marks count on every device, except on a reprogrammed device's blocks whose
    // page 0 this scheme wrote: there the sector layout can put data on the mark.
    u8 BB_MarkScanSockets(u32 block) override;
    // A page builder's field on the mark byte of a mark page (a control or mapping table page
    // long enough to reach it). An image byte there is the image's (ImageSpareByte).
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // The pages the scheme lays there: the remark page (page 0 of a block logical block 0 may
    // lie on), the image's pages in the sector layout whose main area the device page shows,
    // and the pages it builds over an image page (control and mapping table pages, FS region
    // pages with their patched words) in the sector layout with their parity: the fields those
    // builders write change from job to job with the bad blocks, and the image's bytes around
    // them with the image, so both are taken from the device page; the parity is computed over
    // them. The images and regions take device blocks from the control list anywhere on the
    // device.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_MTK_JNV_V310() override;

    static constexpr int SECTLIST_PROGRAM = 1; // the host's program list
    static constexpr u8 kSocketBits = 0x0F;     // bit i: socket index i
    static constexpr const char* kFile = "..\\BBMgr_MTK_JNV_V310";
    static constexpr const char* REMARK_PATTERN = "REMARKED BLOCK";
    static constexpr u32 BI_OFFSET[2] = {512, 512};
    static constexpr u16 kRemarkMark = 0x1234;
    // The remark text is copied up to the BI word, which follows it in page 0.
    static constexpr std::size_t kRemarkTextMax = 512;

    // A region's page range in placement positions.
    struct RegionPages {
        u32 first = 0;
        u32 end = 0;
        u32 last = 0;
    };
    struct FsRegion {
        mtk::v310::RegionHeader hdr;
        std::vector<u32> entries;
        u32 start = 0; // first image block
    };

    // What Initialize read.
    const mtk::v310::ImHeader& Header() const { return m_imHeader; }
    const std::vector<mtk::v310::tImage>& BootImages() const { return mBootImage; }
    const std::vector<mtk::v310::tImage>& Images() const { return mImage; }
    u32 CodeImageCount() const { return m_codeImageCnt; }
    u32 FsImageCount() const { return m_fsImageCnt; }
    int UImageIndex() const { return m_uImageIdx; }
    u32 NormalCbrBlockCount() const { return m_normalCBRBlockCount; }
    const std::vector<u32>& PhyBlkIdx() const { return m_phyBlkIdx; }
    const std::string& RemarkPattern() const { return m_remarkPattern; }
    u16 GoodBi(int k) const { return m_goodBi[k]; }

    // Image bytes from `offset`: main areas only (continuing in the next page's main area), or
    // consecutive image bytes; pair-exchanged on a 16-bit bus when `swap16`.
    void GetImageData(u64 offset, std::span<u8> dst, bool main_only, bool swap16) const;

private:
    [[noreturn]] void Error(u16 line, const char* message) const;
    // The image fault `why` (naming the image block or entry it lies in) to the event log, then
    // the scheme's own "IM File Error.".
    [[noreturn]] void ImError(const std::string& why) const;
    u32 ReadWord(u64 offset, bool main_only) const;
    void EnableBlocks(u32 from, u32 to);
    void DisableBlocks(u32 from, u32 to);
    std::vector<mtk::v310::tImage> ReadImageTable(u32 offset, u32 count) const;
    void CheckImage(const mtk::v310::tImage& image) const;
    void InitCodeData(u32 n);
    void InitFSData(u32 n);
    u64 ImageBytes() const;
    u32 DataBlocks(const mtk::v310::RegionHeader& h) const;
    u32 DataPages(const mtk::v310::RegionHeader& h) const;

    // Block maps of one socket (each answers 1, or the host's answer to the socket's failure).
    int FailSocket(int s, bool with_line);
    int FailSocket(int s, const std::string& line);
    // An image whose blocks, with the bad blocks between them, run past the end of its region
    // (`end`: the first placement position behind it) fails the socket with a line naming it
    // and the block; 1 when it fits.
    int FitsRegion(int s, const char* kind, u32 i, u64 cursor, u64 end, u32 block);
    // Two programmed logical blocks on one device block fail the socket with a line naming
    // them; 1 when none.
    int OneBlockEach(int s, std::span<const u32> map);
    // The logical blocks of the images in the program list, in runs: boot and code images, the
    // data and reserve blocks of each FS region (not the remark block).
    std::vector<std::pair<u64, u64>> ImageRuns() const;
    bool Used(int s, u32 block) const { return m_blockUsed[s][block] != 0; }
    bool BadBlockOverNum(int s, const mtk::v310::tImage& image);
    int MakeLastGoodBlockTable(int s, std::span<u32> map);
    int MakeBootRemapTable(int s, std::span<u32> map);
    int MakeCodeRemapTable(int s, std::span<u32> map);
    int MakeFSRemapTable(int s, std::span<u32> map);
    int MakeFSRegion(int s, std::span<u32> map, const FsRegion& region, std::vector<u8>& copy);
    void PatchRegionWord(std::vector<u8>& copy, u64 data_byte, u16 value, u32 region_start) const;

    // The bus word of a page read that holds the device's bad-block mark (the first spare word
    // unless the scheme's mark offset moves it).
    u32 MarkWord() const { return m_page_size + m_bb_mark_offset; }
    // The image page byte that the sector layout puts on the device's spare byte `spare_byte`,
    // or none when it falls past the last whole sector (the layout leaves it 0xFF).
    std::optional<u32> ImageByteAt(u32 spare_byte) const;
    // Bytes of a page's main area from the start that the page's builder may write for some
    // socket; 0 when no builder takes the page.
    u32 BuiltBytes(u32 block, u32 page) const;

    // Control pages: 32-bit fields in the device's byte order into a page's main area.
    void PutField(std::span<u8> page, u32 offset, u32 value) const;
    u32 GetField(std::span<const u8> page, u32 offset) const;
    bool BuildPage(int s, u32 block, u32 page, const u8* image_page);
    // A page as a builder lays it, in the sector layout with its parity: every byte the parity
    // covers or leaves (the image's bytes and the builder's fields) taken from `device`, so that
    // it is told whatever image an earlier job laid; the parity this job's over them. A byte of
    // a sector's message at the mark takes each value the device's parity there asks for.
    void LayBuiltPages(bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) const;
    // Whether a builder writes page `page` of some image block: a control or mapping table
    // page, or the page of an FS region's data that a socket's replacements patch.
    bool BuiltAtPage(u32 page) const;
    // The image's pages in the sector layout whose main area is `main`, at page `page`.
    void LayImagePages(u32 page, std::span<const u8> main, std::vector<std::vector<u8>>& laid);
    void ConvertWithParity(int s);
    // `image` (an image page) into `out` in the sector layout with its parity.
    void ConvertWithParity(std::vector<u8>& out, std::span<const u8> image) const;
    // New parity for every whole sector of `out`, a page in the sector layout as the device
    // takes it.
    void RenewParity(std::vector<u8>& out) const;
    // On a 16-bit bus, the bytes of each pair of `page` exchanged: a page in the device's byte
    // order into the order its parity is worked out in, and back.
    void Exchange(std::vector<u8>& page) const;
    void FillRemarkPage(u32 page);

public:
    void MakeBRLYTPage(std::span<u8> page, int s) const;
    void MakeCBRPage(std::span<u8> page, int s) const;
    void MakeListPage(std::span<u8> page, int s) const;
    void MakeSpacePage(std::span<u8> page, int s) const;
    // 0 when page p of code image j's first block is a mapping table page (written), else 1.
    u8 MakeMappingTablePage(std::span<u8> page, int s, u32 j, u32 p) const;
    const RegionPages& BootRegion(int s, u32 i) const { return m_bootRegion[s][i]; }
    const RegionPages& CodeRegion(int s, u32 i) const { return m_codeRegion[s][i]; }
    u32 Map(int s, u32 logical) const { return m_blockMap[s][logical]; }
    u32 Index(int s, u32 logical) const { return m_blockIndex[s][logical]; }
    u32 CbrStart(int s) const { return m_cbrStartBlock[s]; }

private:

    std::array<std::vector<u8>, 2> m_biResult;
    // Per device block, bit i set when socket index i's factory mark in page 0 shows a bad block.
    std::vector<u8> m_markResult;
    // Per device block, bit i set when socket index i's page 0 holds data in its first sector: a
    // block this scheme wrote (image sectors, control pages, the remark text).
    std::vector<u8> m_writtenResult;
    u8 m_reprogrammed = 0; // sockets whose device this scheme programmed before (bit i: index i)
    u32 m_failed = 0; // sockets this power-up's maps failed (bit i: socket index i)
    std::string m_remarkPattern;
    std::array<u16, 2> m_goodBi{0xFFFF, kRemarkMark};
    std::array<std::vector<u32>, 4> m_blockMap;
    std::array<std::vector<u32>, 4> m_blockIndex;
    std::array<std::vector<u8>, 4> m_blockUsed;
    std::array<std::vector<u8>, 4> m_outPage;
    std::vector<u8> m_pageBuf;
    std::vector<u8> m_imageOut;  // the image page in the sector layout
    std::vector<u8> m_remarkOut; // page of the remark block
    // The image's pages in the sector layout with data, by a hash of their main area: (hash,
    // row); read once.
    std::vector<std::pair<std::size_t, u32>> m_laidMains;
    bool m_laidMainsRead = false;
    mtk::v310::ImHeader m_imHeader;
    std::vector<mtk::v310::tImage> mBootImage;
    std::vector<mtk::v310::tImage> mImage; // code images, then FS images
    u32 m_codeImageCnt = 0;
    int m_uImageIdx = -1;
    u32 m_fsImageCnt = 0;
    std::vector<u32> m_phyBlkIdx; // control information
    std::array<std::vector<RegionPages>, 4> m_bootRegion;
    std::array<std::vector<RegionPages>, 4> m_codeRegion;
    std::array<u32, 4> m_brlytStart{};
    std::array<u32, 4> m_bootAreaEnd{};
    std::array<u32, 4> m_cbrPrevBlock{};
    std::array<u32, 4> m_cbrStartBlock{};
    std::array<u32, 4> m_cbrEndBlock{};
    u32 m_normalCBRBlockCount = 0;
    std::vector<std::vector<FsRegion>> m_fsRegions; // per FS image
    // Per socket, FS image and region: the socket's copy of the region's data pages.
    std::array<std::vector<std::vector<std::vector<u8>>>, 4> m_fsRegionData;
    std::array<std::vector<u32>, 4> m_fsDataBytes;
};
