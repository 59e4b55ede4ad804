// The ICERA layout, shared by both forms of the scheme: header blocks 0 .. H - 1, each holding a
// header page (page 0: device size, copy number, where the boot-code copies begin on this
// socket) and the socket's bad-block bitmap (page 1), both protected by codes in the spare area;
// the boot-code copies skip-laid from block H; up to five file-system partitions, each
// skip-laid from its own start. At power-up the bitmaps are read back from page 1 of every
// header block and taken when every copy passes its check.
//
// The two forms differ in the codes of the header and bitmap pages and in how a read-back copy
// is checked (the hooks below), and in whether the header names the last block of copy 4.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "core/HostBuffer.h"
#include "bbm/socket_pages.h"

namespace icera {

struct Variant {
    const char* cls;       // the class name the debug lines carry
    const char* file;      // the unit's file name in its errors
    bool header_last_copy = false; // bytes 56 .. 59 of the header name the last block of copy 4
};

inline constexpr u32 kPartitions = 5;

class IceraCore : public BadBlockMgr {
public:
    IceraCore(const Variant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
              u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
              u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Pages 0 and 1 of a header block: the header page and the bitmap page, codes included.
    // The image's bytes under the header (main and spare), where the boot-code copies begin on
    // the socket and the bitmap's bits are those of the job that wrote them: they come from the
    // device page, and the checksum, the device size, the copy number and the codes are computed
    // over them; where the device reads 0x00 at a byte the mark is read from, the header page
    // takes this job's image byte there instead.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // In a header block, socket by socket: every page left out where the socket lists the block
    // bad; elsewhere the bitmap page, and the header page's fields and codes, where they take the
    // place of image data.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* info) override;
    // The sockets with more header copies that are no copy of the table than the settings allow:
    // their marks tell.
    u8 BB_MarkScanSockets(u32) override { return m_unverified; }
    using BadBlockMgr::BBTable_Flexmemcpy;

    // The index (0 .. 4) of the first used partition holding `block`; -1 when none.
    int FindFSPartition(u32 block) const;

    // What Initialize settled, for the tests.
    struct Partition {
        u32 start, used;
        s64 spare; // bad blocks the partition's room absorbs
    };
    Partition partition(u32 k) const { return {m_start[k], m_used[k], m_spare[k]}; }
    bool used(u32 k) const;
    u32 boot_spare() const { return m_boot_spare; }

protected:
    // Writes the codes of a header or bitmap page, given in the target's view, into its spare.
    virtual void ProtectPage(std::span<u8> page) = 0;
    // Whether the read page of socket index s (the target's view) passes its codes; the page
    // may be changed.
    virtual bool CopyPasses(int s, int index, std::span<u8> page) = 0;
    // The bytes of chunk q's code, from CodeAt(q).
    virtual u32 CodeBytes() const = 0;

    // Chunks (fragments) of a page and where the code of chunk q lies.
    u32 Chunks() const { return m_page_sz_bytes / kChunk; }
    u32 CodeAt(u32 q) const { return m_mainarea_sz_bytes + 16 * q + 8; }
    static constexpr u32 kChunk = 528;

    // Both rearrangements between the buffer handed to the algorithm and the target's view
    // exchange the two bytes of each 16-bit unit on a 16-bit bus.
    void ToTargetView(std::span<u8> page);

private:
    u32 NumBlocksProgGetConst() const;
    void BuildHeader(u32 block, const u8* image);
    // The header's fields over `page` (the image's page in the target's view): the device size,
    // the copy number `block`, where the four named boot-code copies begin (`first`) and, where
    // the form names it, the last block of copy 4; then its checksum.
    void StampHeader(std::span<u8> page, u32 block, const std::array<u32, 4>& first, u32 last) const;
    void BuildBitmap();
    // `built` (the target's view) with its codes, in the device's view, into `out`.
    void Protect(std::span<const u8> built, std::span<u8> out);
    // Socket index s's bad-block list holds `block`.
    bool Listed(int s, u32 block) const;
    // Byte `at` of a header or bitmap page lies in a chunk's code.
    bool InCode(u32 at) const;
    // Whether `page` (the target's view), which passes its codes, is the bitmap page the scheme
    // writes on header block `block`: its spare area erased but for the codes, and its own block
    // not called bad (the scheme writes no copy onto a header block it holds bad).
    bool WrittenBitmap(std::span<const u8> page, u32 block) const;
    // Header block `block` of socket index s holds no copy of the table: the block is bad there,
    // and one more such block than the settings allow leaves the socket without a table.
    void NoCopy(int s, u32 block);
    // The sockets that get nothing of header block `block`: those that list it bad, where the
    // settings allow bad header blocks.
    u8 LeftOut(u32 block) const;

    const Variant& m_variant;
    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    std::array<u32, kPartitions> m_start{}, m_used{};
    std::array<s64, kPartitions> m_spare{};
    u32 m_boot_spare = 0;
    bbm::SocketPages m_header, m_bitmap, m_parity;
    HostBuffer<u8> m_BadBlockInfo_p;
    int m_last_verified = -1;
    u8 m_unverified = 0; // sockets left without a table by their header copies (bit i: index i)
    std::array<std::vector<u32>, 4> m_no_copy; // per socket: header blocks read back that hold no copy
};

} // namespace icera
