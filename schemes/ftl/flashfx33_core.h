// The FlashFX Pro 3.3 layout: every image block goes to the device block of its own number; the
// top M blocks of the device are a reserved area from which each bad block below it is replaced,
// downward from the top; two good blocks at the top are header blocks, and one of them receives
// the logical header block of the image with the header page ("dBBM5.00", serial number,
// geometry, a map entry for every reserved block in use, CRC-32) in place of its first page(s).
//
// The schemes of the family differ in data (Ffx33Variant: the reserved-area size, which image
// block is the header block, which of the two header blocks is the higher) and in the spare
// bytes they add to the header pages.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace flashfx33 {

struct Ffx33Variant {
    const char* file;          // the unit's source file, named in its errors
    u32 reserve_per_1024;      // reserved blocks per 1024 device blocks
    u32 header_from_end;       // the logical header block is m_img_blocks - header_from_end
    // The header block is the highest good block and the second header block the next one below
    // (searched from the end of the list); else the second header block is the highest.
    bool header_on_top;
};

inline constexpr u32 kHeaderFixedBytes = 48; // header fields in front of map entry 1
inline constexpr u32 kHeaderFlag = 0x10000000;
inline constexpr u32 kNumberMask = 0x0FFFFFFF;
// The spare-area signature of the header pages on the targets that check it.
inline constexpr u8 kSpareSignature[4] = {0x42, 0x64, 0xD9, 0x12};
inline constexpr u8 kSpareSignatureTag = 0x0F;

class Ffx33Core : public BadBlockMgr {
public:
    template <class... Args>
    explicit Ffx33Core(const Ffx33Variant& variant, Args... args) : BadBlockMgr(args...), m_variant(variant)
    {
        m_HeaderPhyBlock.fill(m_dev_blocks - (variant.header_on_top ? 1 : 2));
        m_HeaderPhyBlockNext.fill(m_dev_blocks - 1);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The header pages are built per socket in the scheme's own buffers: the Stratoflux engine
    // streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    // The image page; the header page data in place of the main area of the first page(s) of the
    // logical header block, per socket.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The header pages: the header data takes the main area of the logical header block's first
    // page(s).
    bool ImagePageReplaced(u32 block, u32 page) override { return IsHeaderPage(block, page); }
    // The same told by bytes, in every socket: the header pages' main area and the spare bytes
    // the scheme adds to them (HeaderSpareBytes).
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        bbm::PageReplacement r;
        if (!IsHeaderPage(block, page))
            return r;
        r.own = bbm::PageReplacement::kEverySocket;
        r.Take(0, m_mainarea_sz_bytes - 1);
        HeaderSpareBytes(r);
        return r;
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // A header page, on a block of the reserved area at the device's top: the image's page of
    // the logical header block with the header data in its main area and the spare bytes the
    // scheme stores (AddHeaderSpare). The header data changes from job to job (serial number,
    // map entries, CRC): it is the field taken from the device page; the main area past it is
    // erased.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Builds the header page data of all four sockets.
    virtual int BMPBufferGenerate();

    // --- state, for the units and the tests ---
    u32 header_block(int s) const { return m_HeaderPhyBlock[s]; }
    u32 header_block_next(int s) const { return m_HeaderPhyBlockNext[s]; }
    u32 header_length() const { return m_HeaderBufLen; }
    const std::vector<u8>& header_data(int s) const { return m_HeaderBuf_p[s]; }

protected:
    // Scheme settings read after "Serial Number".
    virtual void ReadSchemeSettings() {}
    u32 HeaderLogicalBlock() const { return m_img_blocks - m_variant.header_from_end; }
    // Whether PageDataGet builds this page per socket (data[i] is then socket i's page buffer).
    bool IsHeaderPage(u32 block, u32 page) const
    {
        return block == HeaderLogicalBlock() && page <= m_HeaderBufLen / m_mainarea_sz_bytes;
    }

    // Runs `add` on each socket's header page (built by PageDataGet) in its bus order: on a
    // 16-bit device the bytes of each pair of the first `bytes` bytes are exchanged around it.
    template <class F>
    void WithHeaderPages(u8* data[4], u32 bytes, F&& add)
    {
        for (int s = 0; s < 4; ++s) {
            BBMgr_SwapEndian(data[s], bytes, nullptr, 0);
            add(std::span<u8>(data[s], m_dev_page_sz_bytes));
            BBMgr_SwapEndian(data[s], bytes, nullptr, 0);
        }
    }
    // The spare bytes the scheme writes on its header pages, added to `r` with TakeSpare; none
    // by default.
    virtual void HeaderSpareBytes(bbm::PageReplacement&) const {}
    // Spare bytes first to last of the page into `r`.
    void TakeSpare(bbm::PageReplacement& r, u32 first, u32 last) const
    {
        r.Take(m_mainarea_sz_bytes + first, m_mainarea_sz_bytes + last);
    }
    // The spare signature of a header page: for 512-byte main areas at spare bytes 0 .. 3 with
    // the tag at 4, else the tag at 1 and the signature at 2 .. 5.
    void StoreSpareSignature(std::span<u8> spare) const;
    static constexpr u32 kSignatureFirst512 = 0, kSignatureLast512 = 4;
    static constexpr u32 kSignatureFirst = 1, kSignatureLast = 5;
    // The stored code of each 512-byte sector of the page's main area into spare bytes from
    // `first` on, three per sector.
    void StoreSectorCodes(std::span<u8> page, u32 first) const;
    // The spare byte the header pages leave to the device's bad-block mark: byte 5 for 512-byte
    // main areas, byte 0 otherwise.
    u32 SpareMarkByte() const { return m_mainarea_sz_bytes == 512 ? 5 : 0; }
    // The spare bytes the scheme stores on a header page, over the page in the header's byte
    // order; none by default.
    virtual void AddHeaderSpare(std::span<u8>) const {}
    // Refuses (error 553 from `file`, naming "ECC store from") a store offset `first` whose
    // `count` code bytes would cover the mark byte of the header pages' spare area.
    void RefuseCodesOnMark(u32 first, u32 count, u16 line, const char* file) const;

    const Ffx33Variant& m_variant;
    u32 m_HeaderBufLen = 0;
    std::array<std::vector<u8>, 4> m_HeaderBuf_p;
    std::array<std::vector<u8>, 4> m_PageBuf_p;
    u32 m_ReservedAreaBlocks = 0;
    u32 m_SerialNumber = 0;
    std::array<u32, 4> m_HeaderPhyBlock{};
    std::array<u32, 4> m_HeaderPhyBlockNext{};

private:
    // Lowers `candidate` past the socket's listed bad blocks, pass after pass over the list (from
    // its end with `from_end`), while it stays above the reserved area's bottom D - M (`at_bottom`:
    // at or above); below that the socket fails with `text`. Sets `stop` when the host says so.
    u32 FindGoodBlock(int s, u32 candidate, bool from_end, bool at_bottom, const char* text, bool& stop);
    void FindHeaderBlocks(int s, bool& stop);
    // Replacements downward from the top, within the reserved area; a socket that runs out
    // fails (a 0 answer sets `stop`).
    void Replace(int s, bool& stop);
    void PutMapEntry(std::vector<u8>& buffer, u32 block, u32 value) const;
};

} // namespace flashfx33
