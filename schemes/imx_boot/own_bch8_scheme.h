// The iMX DBBT schemes that compute the parity of the pages they build with their own BCH-8
// encoder (ids 325, 326 and 281): the encoder's tables set up in Initialize and given back by the
// destructor, whose line tells which of them went back; the DBBT page and the chip-ID page in the
// raw layout of 10 metadata bytes, then 512-byte chunks with 13 parity bytes after each; the
// encoder checked against the parity of an erased chunk at every DBBT build; the settings, the
// chip-ID signature and the chip-ID page; the once-only line counter and the FCB-matched flag,
// both cleared at every map.
#pragma once

#include <array>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"
#include "schemes/imx_boot/imx_bch8_encoder.h"

namespace imx {

// What a scheme of this layer names: where its encoder's errors are reported, the source lines
// of its own checks, and its destructor's line ("%x": the encoder buffers given back).
struct OwnBch8Site {
    ImxBch8Site encoder;
    u16 template_line; // the DBBT page's template without "DBBT"
    u16 generation_line; // the encoder's parity of an erased chunk differs
    u16 window_size_line;
    u16 window_blocks_line;
    const char* dtor_line;
    // Whether the line counts the eight bit buffers only when they were taken, or always.
    ImxBch8Encoder::LaneCount dtor_lanes = ImxBch8Encoder::LaneCount::WhenReturned;
    // Line of both assertions of the maps' walk; 0: the core's.
    u16 map_assert_line = 0;
    // Every DBBT build checks the template's "DBBT" and the encoder's parity of an erased chunk;
    // else it copies the template (checked when it was read) and only posts its line.
    bool build_checks = true;
};

class OwnBch8Scheme : public Bch8DbbtScheme {
public:
    ~OwnBch8Scheme() override;

    // The DBBT pages' layout with this scheme's encoder, in place: chunk k's 512 data bytes at
    // 10 + 525 k (the first chunk with the 10 metadata bytes in front), its 13 parity bytes
    // right after them; bytes past 10 + 525 c keep their content.
    void ParityPage(std::span<u8> page) override;
    // Clears the once-only line counter and the FCB-matched flag, then maps, the walk's
    // assertions on the site's line.
    void MapBlocks() override;

    ImxBch8Encoder m_bch8;
    u32 m_log_once = 0;       // the DBBT build's line posted since the last map
    u32 m_fcb_verified = 0;   // 1 once the image's FCB page matched its checksum
    std::array<u8, 32> m_signature{};
    u32 m_chip_pages = 0;     // chip-ID pages encoded

protected:
    template <class... Args>
    OwnBch8Scheme(const Variant& variant, const Bch8Rules& rules, const OwnBch8Site& site, Args... args)
        : Bch8DbbtScheme(variant, rules, args...), m_bch8(m_prog_api_p, site.encoder), m_site(site)
    {
        m_fcb_seen = &m_fcb_verified;
    }

    void ReadSettings() override;
    // A setting read between "iMX DBBT Copies (if enabled)" and "iMX DBBT last partition
    // included in DBBT".
    virtual void ReadPlacement() {}
    void SignatureRead(std::span<const u8, 32> sig) override;
    // The encoder's tables, then the pages.
    void BuildPages() override;
    u64 DbbtLayoutBytes() const override;
    u32 ListDataBytes() const override;
    void TraceStep(int socket, const partition::WalkStep& step) override { TraceKept(socket, step); }

    void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of the chip-ID block: the chip-ID page, once the image's FCB matched its checksum.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    void BootBlockLeftOut(int s, u32 block, u32 page) override { PostLeftOut(s, block, page); }
    // The template, checked for "DBBT" where the site says so; a V3 page also gets its checksum
    // field 0 and the version.
    void BuildDbbtHeader(std::span<u8> page, u32 list_pages) override;
    // The build's one line, then, where the site says so, the encoder checked against an erased
    // chunk's parity.
    void DbbtHeaderEncoded(std::span<const u8> page) override;

    const OwnBch8Site& m_site;
};

} // namespace imx
