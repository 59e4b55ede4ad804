/*
 * Runs the template-based DBBT build and the chip-ID block that sits beside it. ReadSettings fills
 * the fields the page hooks later test, and MapBlocks resets the per-map state before walking the
 * sockets. BuildDbbtHeader lays the template and its header fields into the page; once a derived
 * scheme's parity code has filled m_last_parity, DbbtHeaderEncoded logs and checks it.
 */
#include "schemes/imx_boot/v3_dbbt_scheme.h"

#include <algorithm>

#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

namespace imx {

void V3DbbtScheme::ReadSettings()
{
    const Texts& texts = m_variant.texts;
    m_debug_level = Optional(texts.debug_key, 1);
    m_FW_start_blk = Optional(texts.fw_start_key, m_variant.fw_start_default);
    m_DBBT_create = Optional(kDbbtCreateKey, 0);
    m_FCB_copies = Optional(kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(kDbbtCopiesKey, m_variant.dbbt_copies_default);
    ReadPlacement();
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(kChipIdProgKey, 0);
    m_ChipID_sector = Optional(kChipIdSectorKey, 4096);
    // Until SignatureRead overwrites these 32 bytes, a chip-ID page is built from 0xFF.
    m_signature.fill(0xFF);
}

void V3DbbtScheme::SignatureRead(std::span<const u8, 32> sig) { std::copy(sig.begin(), sig.end(), m_signature.begin()); }

void V3DbbtScheme::MapBlocks()
{
    m_fcb_verified = 0;
    // m_chip_count points here unless a scheme redirects it, so this can also restart the chip-ID
    // page count.
    m_log_once = 0;
    MapExtras extras;
    if (m_v3.map_assert_line != 0) {
        extras.assert_end_line = m_v3.map_assert_line;
        extras.assert_start_line = m_v3.map_assert_line;
    }
    MapSockets(extras);
}

void V3DbbtScheme::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // Without chip-ID programming the chip-ID block is an image block like any other.
    if (m_ChipID_prog != 0 && block == m_ChipID_sector)
        ChipWindowPageData(data, info, m_v3.window_size_line, m_v3.window_blocks_line);
    else
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
}

void V3DbbtScheme::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block == m_ChipID_sector && page == 0 && m_fcb_verified != 0 && m_ChipID_prog != 0)
        ChipIdPageData(block, page, mode, data, m_signature, *m_chip_count);
}

void V3DbbtScheme::BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages)
{
    CopyTemplate(page, templ, m_v3.signature_line);
    if (m_variant.dbbt.version == dbbt::Version::V2)
        return;
    // The fields go in after CopyTemplate, which would otherwise overwrite them. With 10 metadata
    // bytes the zeroed field is bytes 10 to 13, the four that DbbtHeaderEncoded logs.
    const u32 meta = m_variant.dbbt.meta_bytes;
    store_le32(page.data() + meta, 0);
    dbbt::put_header(page, meta, list_pages);
}

void V3DbbtScheme::DbbtHeaderEncoded(std::span<const u8> page)
{
    // ParityPage of OwnBch8Scheme leaves the last chunk's 13 parity bytes at indexes 0 to 12.
    const std::array<u8, 32>& p = m_last_parity;
    if (m_log_once == 0) {
        m_log_once = 1;
        PostLine(m_variant.texts.dbbt_page, 0, page[10], page[11], page[12], page[13], p[0], p[1], p[2], p[3], p[4],
                 p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
    }
    // Runs for every header, not just the logged one; checked must not exceed 6, the size of both
    // arrays, and 0 skips the check. With OwnBch8Scheme's rules, k = 3 compares p[10] with 0x58.
    for (u32 k = 0; k < m_v3.checked; ++k)
        if (p[m_v3.at[k]] != m_v3.value[k]) {
            // The header's codes come from the template the image carries: its block and page
            // go to the event log before the scheme's own words.
            PostTemplateLine(static_cast<u32>(TemplateOffset()),
                             strprintf("gives the DBBT header code byte %u = 0x%02X, not 0x%02X", m_v3.at[k],
                                       p[m_v3.at[k]], m_v3.value[k]));
            ThrowError(552, m_v3.generation_line, m_variant.file, m_variant.texts.generation_error);
        }
}

} // namespace imx
