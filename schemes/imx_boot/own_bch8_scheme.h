// The iMX DBBT schemes that compute the parity of the pages they build with their own BCH-8
// encoder (ids 325, 326 and 281): the encoder's tables set up in Initialize and given back by the
// destructor, whose line tells which of them went back; the DBBT page and the chip-ID page in the
// raw layout of 10 metadata bytes, then 512-byte chunks with 13 parity bytes after each; the
// encoder checked against the parity of an erased chunk at every DBBT build where the scheme's
// record asks for it (the settings, the chip-ID page and the DBBT page's header are the template
// layer's, v3_dbbt_scheme.h).
#pragma once

#include <array>

#include "schemes/imx_boot/imx_bch8_encoder.h"
#include "schemes/imx_boot/v3_dbbt_scheme.h"

namespace imx {

// The check of the encoder at every DBBT build: the header page's last chunk parity against
// what the encoder gives for the erased chunk the scheme's DBBT template carries there (error 552
// "DBBT->ECC Generation error!" when they differ), or none.
enum class TemplateCheck { ErasedLastChunk, None };

// What a scheme of this layer names: whether its DBBT builds check the template's last chunk
// (first, with no default, so that each scheme's record says it), where its encoder's errors
// are reported, the source lines of its own checks, and its destructor's line ("%x": the
// encoder buffers given back).
struct OwnBch8Site {
    TemplateCheck template_check;
    ImxBch8Site encoder;
    u16 template_line = 1340;   // the DBBT page's template without "DBBT"
    u16 generation_line = 1333; // the encoder's parity of an erased chunk differs
    // The chip-ID window's assertions.
    u16 window_size_line = 803;
    u16 window_blocks_line = 804;
    const char* dtor_line;
    // Whether the line counts the eight bit buffers only when they were taken, or always.
    ImxBch8Encoder::LaneCount dtor_lanes = ImxBch8Encoder::LaneCount::WhenReturned;
    // Line of both assertions of the maps' walk; 0: the core's.
    u16 map_assert_line = 0;
};

class OwnBch8Scheme : public V3DbbtScheme {
public:
    ~OwnBch8Scheme() override;

    // The DBBT pages' layout with this scheme's encoder, in place: chunk k's 512 data bytes at
    // 10 + 525 k (the first chunk with the 10 metadata bytes in front), its 13 parity bytes
    // right after them; bytes past 10 + 525 c keep their content.
    void ParityPage(std::span<u8> page) override;

    ImxBch8Encoder m_bch8;
    u32 m_chip_pages = 0;     // chip-ID pages encoded

protected:
    template <class... Args>
    OwnBch8Scheme(const Variant& variant, const Bch8Rules& rules, const OwnBch8Site& site, Args... args)
        : V3DbbtScheme(variant, rules, KnownAnswer(site), args...), m_bch8(m_prog_api_p, site.encoder), m_site(site)
    {
        m_chip_count = &m_chip_pages;
    }

    // "iMX DBBT Starting Page #", 256 when absent. With DBBT creation on, a start whose DBBT page
    // lies in a block but whose list page does not is refused (553): the DBBT page would announce
    // a list page that is never written.
    u32 ReadDbbtStartPage();
    // The encoder's tables, then the pages.
    void BuildPages() override;
    RawLayout DbbtRawLayout() const override;
    u32 ListDataBytes() const override;

    const OwnBch8Site& m_site;

private:
    // Parity bytes 0, 1, 2, 10, 11 and 12 of an erased 512-byte chunk, where the site checks
    // them, with the site's lines.
    static V3Rules KnownAnswer(const OwnBch8Site& site);
};

} // namespace imx
