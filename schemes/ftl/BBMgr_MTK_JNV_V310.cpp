/*
 * Prepares a programming job from an IM image: it reads the header, the image tables, the device
 * block list and the FS region headers, checks them against the device and selects the blocks to
 * program. Initialize drives this, GetImageData does the reading for every step, and a failed
 * check ends in Error. The image tables must be read first, because the code and FS counts come
 * from them, and InitCodeData must run before the code blocks are selected, because it changes the
 * first image's block count. NewDevicesNotify later clears the per-socket tables and keeps what
 * was parsed.
 */
#include "schemes/ftl/BBMgr_MTK_JNV_V310.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace mtk::v310;

namespace {

// Source lines of the unit's errors.
enum Line : u16 {
    kLineNotSupported = 228,
    kLineUnmatch = 240,
    kLineDummyBlk = 300,
    kLineBImage = 371,
    kLineUImage = 378,
    kLineNoFs = 402,
    kLineImError = 431,
    kLineInvalidRead = 512,
    kLineSizeUnmatch = 533,
};

constexpr const char* kImError = "IM File Error.\n";

} // namespace

// Callers go straight on after this call without a return, so it must not come back to them.
void BBMgr_MTK_JNV_V310::Error(u16 line, const char* message) const { ThrowError(553, line, kFile, message); }

// The raised error carries only the fixed text, so the particular reason goes to the event log
// first.
void BBMgr_MTK_JNV_V310::ImError(const std::string& why) const
{
    m_prog_api_p->EventLogPost((why + "\n").c_str());
    Error(kLineImError, kImError);
}

// Counts main and spare bytes of the whole device, in 64 bits because the product can pass 4 GB.
u64 BBMgr_MTK_JNV_V310::ImageBytes() const { return u64{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes; }

// Rounds up to whole blocks of main-area bytes. With 2048-byte main areas and 64 pages a block
// holds 131072 bytes, so 131073 data bytes take 2 blocks and 0 bytes take none.
u32 BBMgr_MTK_JNV_V310::DataBlocks(const RegionHeader& h) const
{
    const u64 block = u64{m_mainarea_sz_bytes} * m_pages_per_blk;
    return static_cast<u32>((u64{h.dataBytes} + block - 1) / block);
}

// The same rounding by page: 5000 data bytes on 2048-byte main areas take 3 pages.
u32 BBMgr_MTK_JNV_V310::DataPages(const RegionHeader& h) const
{
    return static_cast<u32>((u64{h.dataBytes} + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes);
}

// The offset counts raw image bytes, spare areas included, even with main_only. That flag makes
// the copy skip the spare areas, so dst receives main bytes without gaps; otherwise the raw bytes
// are copied in one piece. An empty dst is an error, so callers with nothing to read must not
// call.
void BBMgr_MTK_JNV_V310::GetImageData(u64 offset, std::span<u8> dst, bool main_only, bool swap16) const
{
    if (offset >= ImageBytes() || dst.empty()) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset), 0, static_cast<int>(dst.size()));
        Error(kLineInvalidRead, "Invalid parameter for GetImageData.\n");
    }
    auto fetch = [&](u64 at, std::span<u8> out) {
        if (at + out.size() > ImageBytes())
            Error(kLineSizeUnmatch, "Size unmatch.\n");
        // buf_last is the last byte of the buffer, not one past it; this needs a non-empty piece,
        // which both callers of fetch ensure.
        ImagePageInfo info;
        info.beg_data_p = out.data();
        info.buf_last = out.data() + out.size() - 1;
        if (m_prog_api_p->ImageBufGet(static_cast<u32>(at), &info, static_cast<u32>(out.size())) != out.size())
            Error(kLineSizeUnmatch, "Size unmatch.\n");
    };
    if (main_only) {
        std::size_t done = 0;
        while (done < dst.size()) {
            // With 2048 + 64 byte pages, 100 bytes from offset 2000 come as 48 bytes up to 2047,
            // then 52 bytes from 2000 + 48 + 64 = 2112. An offset that starts in the spare area,
            // such as 2100, copies nothing in its first round and also moves to 2112.
            const u64 in_page = offset % m_page_sz_bytes;
            u64 n = in_page < m_mainarea_sz_bytes ? m_mainarea_sz_bytes - in_page : 0;
            if (n > 0) {
                n = std::min<u64>(n, dst.size() - done);
                fetch(offset, dst.subspan(done, static_cast<std::size_t>(n)));
                done += static_cast<std::size_t>(n);
            }
            // Past the main area: on to the next page's main area.
            offset = in_page < m_mainarea_sz_bytes ? offset + n + m_spare_sz_bytes : offset - in_page + m_page_sz_bytes;
        }
    } else {
        fetch(offset, dst);
    }
    // Byte pairs are counted from the start of dst, not from the image offset, and an odd last
    // byte stays as it is.
    if (m_dev_word_size == 2 && swap16)
        for (std::size_t i = 0; i + 1 < dst.size(); i += 2)
            std::swap(dst[i], dst[i + 1]);
}

// On a 16-bit device the byte pairs are exchanged before the four bytes are taken as a
// little-endian number.
u32 BBMgr_MTK_JNV_V310::ReadWord(u64 offset, bool main_only) const
{
    std::array<u8, 4> b{};
    GetImageData(offset, b, main_only, true);
    return load_le32(b.data());
}

// The end block is excluded, and an empty range does nothing. The selection is committed once, at
// the end of the block selection in Initialize.
void BBMgr_MTK_JNV_V310::EnableBlocks(u32 from, u32 to)
{
    for (u32 b = from; b < to; ++b)
        m_prog_api_p->SectorSelectSet(SECTLIST_PROGRAM, b, 1);
}

void BBMgr_MTK_JNV_V310::DisableBlocks(u32 from, u32 to)
{
    for (u32 b = from; b < to; ++b)
        m_prog_api_p->SectorSelectSet(SECTLIST_PROGRAM, b, 0);
}

u32 BBMgr_MTK_JNV_V310::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

std::vector<tImage> BBMgr_MTK_JNV_V310::ReadImageTable(u32 offset, u32 count) const
{
    std::vector<u8> bytes(std::size_t{count} * kImageEntryBytes);
    GetImageData(offset, bytes, true, true);
    std::vector<tImage> table(count);
    for (u32 i = 0; i < count; ++i)
        table[i] = ParseImage(std::span<const u8>(bytes).subspan(std::size_t{i} * kImageEntryBytes).first<kImageEntryBytes>());
    return table;
}

// An image's blocks must lie on the device.
void BBMgr_MTK_JNV_V310::CheckImage(const tImage& image) const
{
    // The sum is made in 64 bits so that a huge start block cannot wrap to a small number. An
    // image may end exactly at the device's end; the reserved count is compared alone, without the
    // start block.
    if (u64{image.startBlock} + image.blockCount > m_dev_blocks || u64{image.reservedBlocks} > m_dev_blocks)
        ImError(strprintf("The image's table entry from block %u, %u blocks with %u reserved, reaches past the "
                          "device's last block %u",
                          image.startBlock, image.blockCount, image.reservedBlocks, m_dev_blocks - 1));
}

void BBMgr_MTK_JNV_V310::Initialize()
{
    BadBlockMgr::Initialize();
    m_goodBi = {0xFFFF, kRemarkMark};
    for (auto& r : m_biResult)
        r.assign(m_dev_blocks, 0);
    m_markResult.assign(m_dev_blocks, 0);
    m_writtenResult.assign(m_dev_blocks, 0);
    m_reprogrammed = 0;
    // Starts from an empty selection, so that blocks are programmed because the image names them
    // and not because the job had them selected.
    DisableBlocks(0, NumBlocksProgGet());

    std::array<u8, kImHeaderBytes> head{};
    GetImageData(0, head, true, true);
    m_imHeader = ParseImHeader(head);
    const ImHeader& h = m_imHeader;
    dbgprintf("BBMgr_MTK_JNV_V310::Initialize() pageSize %d fdmVer %d \n", h.pageSize, h.FDMVer);
    if (!ImSupported(h)) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", h.FeatureSet,
                  h.FDMVer, h.ECCVer, h.IMEXVer);
        Error(kLineNotSupported, "IM File is not supported");
    }
    // The header gives the block size in units of 1024 main-area bytes: 2048 bytes by 64 pages
    // must read 128. The page size is also without spare bytes.
    if (h.blockSize != (u64{m_mainarea_sz_bytes} * m_pages_per_blk) / 1024 || h.pageSize != m_mainarea_sz_bytes ||
        h.ioWidth != m_dev_width_bits) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", h.blockSize,
                  h.pageSize, h.ioWidth);
        Error(kLineUnmatch, "IM File is unmatch with device");
    }

    mBootImage = ReadImageTable(h.bootTableOffset, h.bootImageCount);
    mImage = ReadImageTable(h.codeTableOffset, h.imageCount);
    for (const tImage& image : mBootImage)
        CheckImage(image);
    for (const tImage& image : mImage)
        CheckImage(image);
    // The first image with the FS flag splits the table: those before it are code images, and it
    // and all after it count as FS images whatever their own flags. Without such a flag the whole
    // table is code.
    const auto fs = std::find_if(mImage.begin(), mImage.end(), [](const tImage& t) { return (t.flags & kFlagFs) != 0; });
    m_codeImageCnt = static_cast<u32>(fs - mImage.begin());
    m_fsImageCnt = static_cast<u32>(mImage.size()) - m_codeImageCnt;
    dbgprintf("BBMgr_MTK_JNV_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", m_codeImageCnt, m_fsImageCnt);

    // The list is a 32-bit count followed by that many 32-bit block numbers, starting 4 bytes
    // later.
    const u32 size = ReadWord(h.ctrlInfoOffset, true);
    dbgprintf("BBMgr_MTK_JNV_V310::Initialize() m_ctrlInfo.size %d \n", size);
    // The list names device blocks in order: never more of them than the device has.
    if (size > m_dev_blocks)
        ImError(strprintf("The image's device block list at byte 0x%X names %u blocks, more than the device's last "
                          "block %u",
                          h.ctrlInfoOffset, size, m_dev_blocks - 1));
    m_phyBlkIdx.assign(size, 0);
    // GetImageData refuses an empty buffer, so a list of no blocks is not read.
    if (size != 0) {
        std::vector<u8> bytes(std::size_t{size} * 4);
        GetImageData(u64{h.ctrlInfoOffset} + 4, bytes, true, true);
        // Each device block once: a block named twice would take two image blocks.
        std::vector<bool> named(m_dev_blocks, false);
        for (u32 i = 0; i < size; ++i) {
            m_phyBlkIdx[i] = load_le32(&bytes[std::size_t{i} * 4]);
            // The range test stands first because it guards the index into named.
            if (m_phyBlkIdx[i] >= m_dev_blocks || named[m_phyBlkIdx[i]])
                ImError(strprintf("The image's device block list names block %u %s", m_phyBlkIdx[i],
                                  m_phyBlkIdx[i] >= m_dev_blocks ? "past the device's end" : "twice"));
            named[m_phyBlkIdx[i]] = true;
        }
    }

    // Must come before the code blocks are enabled below, since it replaces the first code image's
    // block count. InitFSData enables its own blocks while it walks the regions.
    if (m_codeImageCnt != 0)
        InitCodeData(m_codeImageCnt);
    if (m_fsImageCnt != 0)
        InitFSData(m_fsImageCnt);

    for (int s = 0; s < 4; ++s) {
        m_blockMap[s].assign(m_dev_blocks, 0xFFFFFFFF);
        m_blockIndex[s].assign(m_dev_blocks, 0xFFFFFFFF);
        m_outPage[s].assign(m_page_sz_bytes, 0xFF);
        m_blockUsed[s].assign(m_dev_blocks, 0);
        // At least one element is kept, so index 0 exists even when there are no such images.
        m_bootRegion[s].assign(std::max<std::size_t>(mBootImage.size(), 1), {});
        m_codeRegion[s].assign(std::max<u32>(m_codeImageCnt, 1), {});
        // Kept across jobs on the same object: set entries only ever serve fresh copies.
        if (m_fsDataBytes[s].size() != m_dev_blocks)
            m_fsDataBytes[s].assign(m_dev_blocks, 0);
    }

    for (const tImage& image : mBootImage)
        EnableBlocks(image.startBlock, image.startBlock + image.blockCount);
    for (u32 i = 0; i < m_codeImageCnt; ++i)
        EnableBlocks(mImage[i].startBlock, mImage[i].startBlock + mImage[i].blockCount);
    // Tested after the images' blocks are enabled and before block 0 is selected on the next step:
    // if it is already selected here, an image or FS region covers it.
    if (m_prog_api_p->SectorSelectGet(SECTLIST_PROGRAM, 0) != 0)
        Error(kLineDummyBlk, "DummyBlk shouldn't be programmed!");
    EnableBlocks(0, 1);
    m_prog_api_p->SectorSelectCommit();

    m_pageBuf.assign(m_page_sz_bytes, 0xFF);

    void* text = nullptr;
    // The text is read up to its terminator or kRemarkTextMax characters, whichever comes first. A
    // text that is present but empty gives an empty pattern, not the default.
    if (m_prog_api_p->SFDataGet("MTK: Rmark pattern", &text) && text != nullptr) {
        const char* chars = static_cast<const char*>(text);
        std::size_t n = 0;
        while (n < kRemarkTextMax && chars[n] != '\0')
            ++n;
        m_remarkPattern.assign(chars, n);
        dbgprintf("MTK: Rmark pattern: %s\n", m_remarkPattern.c_str());
    } else {
        m_remarkPattern = REMARK_PATTERN;
    }
    u32 bi = 0;
    if (m_prog_api_p->SFValueGet("MTK: Rmark pattern BI", &bi)) {
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", bi);
        // Only the low 16 bits are kept, and only the second mark is replaced; the first stays
        // 0xFFFF.
        m_goodBi[1] = static_cast<u16>(bi);
    }
}

// Checks the order of the code images and then resizes the first one. A B-Image may only stand
// last. A U-Image is accepted only when the last code image is a B-Image; m_uImageIdx keeps its
// index, or -1 when there is none.
void BBMgr_MTK_JNV_V310::InitCodeData(u32 n)
{
    m_uImageIdx = -1;
    for (u32 i = 0; i < n; ++i) {
        if ((mImage[i].flags & kFlagBImage) && i != m_codeImageCnt - 1)
            Error(kLineBImage, "B-Image is not the last code image");
        if (mImage[i].flags & kFlagUImage) {
            if (mImage[n - 1].flags & kFlagBImage)
                m_uImageIdx = static_cast<int>(i);
            else
                Error(kLineUImage, "U-Image is not the last code image");
        }
    }
    m_normalCBRBlockCount = ReadWord(u64{mImage[0].startBlock} * m_pages_per_blk * m_dev_page_sz_bytes + 20, true);
    dbgprintf("BBMgr_MTK_JNV_V310::InitCodeData() m_normalCBRBlockCount %d\n", m_normalCBRBlockCount);
    // Passing this check also means that the doubled count fits the 32-bit blockCount.
    if (2 * u64{m_normalCBRBlockCount} + mImage[0].startBlock > m_dev_blocks)
        ImError(strprintf("The first code image at block %u asks for twice %u blocks, past the device's last block %u",
                          mImage[0].startBlock, m_normalCBRBlockCount, m_dev_blocks - 1));
    // The table's own count is saved before it is overwritten. If the word read is 10, the image
    // then covers 20 blocks from its start block. A second run without reading the table again
    // would save the doubled count.
    mImage[0].reservedBlocks = mImage[0].blockCount;
    mImage[0].blockCount = 2 * m_normalCBRBlockCount;
}

// Walks each FS image as a chain of regions, where each header gives the distance to the next one,
// and then makes the data buffers for every socket.
void BBMgr_MTK_JNV_V310::InitFSData(u32 n)
{
    dbgprintf("BBMgr_MTK_JNV_V310::InitFSData() Start\n");
    if (n == 0 || m_codeImageCnt + n > mImage.size())
        Error(kLineNoFs, "There is no need to make FS.\n");
    const u64 block_bytes = u64{m_pages_per_blk} * m_page_sz_bytes;
    m_fsRegions.assign(n, {});
    for (u32 d = 0; d < n; ++d) {
        const tImage& image = mImage[m_codeImageCnt + d];
        const u64 end = u64{image.startBlock} + image.blockCount;
        u64 c = image.startBlock;
        while (c < end) {
            FsRegion region;
            region.start = static_cast<u32>(c);
            std::array<u8, kRegionHeaderBytes> hb{};
            // Header and entry list are read as raw consecutive bytes, unlike the image tables,
            // which skip the spare areas.
            GetImageData(c * block_bytes, hb, false, true);
            region.hdr = ParseRegionHeader(hb);
            const RegionHeader& rh = region.hdr;
            // A region at block 100 with 1 leading block, 10 data blocks and 2 in reserve ends
            // before block 113; blocks 101 to 112 are then enabled, the leading block is not.
            const u64 next = c + rh.leading + DataBlocks(rh) + rh.reserve;
            // A region must advance and stay inside its image; its entry list inside the image.
            if (next > end || next == c || rh.slots == 0 ||
                c * block_bytes + kRegionHeaderBytes + u64{rh.entries} * 4 > ImageBytes())
                ImError(strprintf("The FS region header at image block %u does not fit its image (blocks %u-%llu)",
                                  static_cast<u32>(c), image.startBlock, static_cast<unsigned long long>(end - 1)));
            region.entries.resize(rh.entries);
            if (rh.entries != 0) {
                std::vector<u8> bytes(std::size_t{rh.entries} * 4);
                GetImageData(c * block_bytes + kRegionHeaderBytes, bytes, false, true);
                for (u32 e = 0; e < rh.entries; ++e) {
                    // An entry holds the block number above its low 8 bits and the slot in them:
                    // 0x00012C03 is block 300, slot 3.
                    region.entries[e] = load_le32(&bytes[std::size_t{e} * 4]);
                    if ((region.entries[e] >> 8) >= m_dev_blocks || (region.entries[e] & 0xFF) >= rh.slots)
                        ImError(strprintf("The FS region at image block %u names block %u slot %u, past the device or "
                                          "its %u slots",
                                          static_cast<u32>(c), region.entries[e] >> 8, region.entries[e] & 0xFF,
                                          rh.slots));
                }
            }
            EnableBlocks(static_cast<u32>(c + rh.leading), static_cast<u32>(next));
            // rh refers into region, so it must not be read after this move; the step to the next
            // region uses the value computed before.
            m_fsRegions[d].push_back(std::move(region));
            c = next;
        }
    }
    for (int s = 0; s < 4; ++s) {
        m_fsRegionData[s].assign(n, {});
        // The buffers follow the order of m_fsRegions, so the same image and region index finds
        // both. Each holds whole pages with their spare bytes: 3 pages of 2112 bytes make 6336,
        // all zero at first.
        for (u32 d = 0; d < n; ++d)
            for (const FsRegion& region : m_fsRegions[d])
                m_fsRegionData[s][d].emplace_back(std::size_t{DataPages(region.hdr)} * m_page_sz_bytes, 0);
    }
}

// Refills the tables with the values Initialize gave them, without resizing. Image tables, FS
// regions and their data buffers are not touched here.
void BBMgr_MTK_JNV_V310::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < 4; ++s) {
        std::fill(m_blockMap[s].begin(), m_blockMap[s].end(), 0xFFFFFFFF);
        std::fill(m_blockIndex[s].begin(), m_blockIndex[s].end(), 0xFFFFFFFF);
        std::fill(m_outPage[s].begin(), m_outPage[s].end(), 0xFF);
        std::fill(m_blockUsed[s].begin(), m_blockUsed[s].end(), 0);
    }
}

BBMgr_MTK_JNV_V310::~BBMgr_MTK_JNV_V310() = default;

BB_SCHEME_UNIT(BBMgr_MTK_JNV_V310, "MTK JNV/RU7/TZ8 Style V310", "..\\BBMgr_MTK_JNV_V310", 232)
