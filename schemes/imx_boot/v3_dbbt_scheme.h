// The DBBT schemes whose DBBT page is the image's template (ids 325, 326, 281, 333 and 349), on
// the BCH DBBT core: their settings in one order, the chip-ID signature and the chip-ID page
// behind the partitions, the FCB-seen flag and the once-only DBBT line cleared by every map, the
// walk's line for a bad block a partition keeps in place, the version-3 header (checksum field
// 0, the version 00 00 00 01 and the number of list pages) written over the template, and the
// known-answer check of the parity on every DBBT page. The schemes differ in their records
// (imx_variants.h, Bch8Rules, V3Rules) and in their parity.
#pragma once

#include <array>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

namespace imx {

// What a V3 scheme adds to its Bch8Rules.
struct V3Rules {
    // The known-answer check: bytes `at` of the header page's last chunk parity must be `value`
    // (what the encoder gives for the erased chunk the template carries there).
    std::array<u8, 6> at;
    std::array<u8, 6> value;
    u32 checked;       // entries of `at` and `value` in use
    // The chip-ID window's assertions.
    u16 window_size_line;
    u16 window_blocks_line;
    // The DBBT page's errors.
    u16 generation_line;
    u16 signature_line;
    u16 map_assert_line = 0; // both assertions of the maps' walk; 0: the core's lines
};

class V3DbbtScheme : public Bch8DbbtScheme {
public:
    std::array<u8, 32> m_signature{};
    u32 m_log_once = 0;     // the DBBT build's line posted since the last map
    u32 m_fcb_verified = 0; // 1 once the image's FCB page matched its checksum

    // The FCB check and the once-only line start afresh with every map; the walk's assertions
    // on the rules' line.
    void MapBlocks() override;

    // Every page of the chip-ID block, whose window holds one page and which gets the chip-ID
    // page, besides the boot area's own pages.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        bbm::PageReplacement r = Bch8DbbtScheme::ImagePageReplacement(block, page);
        if (OwnDataBlock(block))
            r.own = static_cast<u8>(bbm::PageReplacement::kEverySocket & ~r.left_out);
        return r;
    }

protected:
    template <class... Args>
    explicit V3DbbtScheme(const Variant& variant, const Bch8Rules& rules, const V3Rules& v3, Args... args)
        : Bch8DbbtScheme(variant, rules, args...), m_v3(v3)
    {
        m_fcb_seen = &m_fcb_verified;
    }

    void ReadSettings() override;
    // A setting read between "iMX DBBT Copies (if enabled)" and "iMX DBBT last partition
    // included in DBBT".
    virtual void ReadPlacement() {}
    void SignatureRead(std::span<const u8, 32> sig) override;
    void TraceStep(int socket, const partition::WalkStep& step) override { TraceKept(socket, step); }

    // With chip-ID programming, the chip-ID block's window is its one page, handed for every
    // page of the block.
    void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The chip-ID block's page comes from a one-page window of its own and hands out the next
    // chip ID each time.
    bool WalkedBeforeErase(u32 block) override { return m_ChipID_prog == 0 || block != m_ChipID_sector; }
    // Page 0 of the chip-ID block: the chip-ID page, once the image's FCB matched its checksum.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    void BootBlockLeftOut(int s, u32 block, u32 page) override { PostLeftOut(s, block, page); }
    // The chip-ID block gets the chip-ID page, whatever the image holds there.
    bool OwnDataBlock(u32 block) const override { return m_ChipID_prog != 0 && block == m_ChipID_sector; }
    // The image's DBBT page, which must carry "DBBT"; a version-3 page also gets its checksum
    // field 0, the version 00 00 00 01 and the number of list pages (a version-2 page's count,
    // list pages and checksum follow).
    void BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages) override;
    // The build's one line, and the known-answer check of the page's last chunk parity.
    void DbbtHeaderEncoded(std::span<const u8> page) override;

    // Counts the chip-ID pages encoded: the once-only line's counter unless a scheme keeps its own.
    u32* m_chip_count = &m_log_once;
    const V3Rules m_v3;
};

} // namespace imx
