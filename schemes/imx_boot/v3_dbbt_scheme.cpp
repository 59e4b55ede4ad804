#include "schemes/imx_boot/v3_dbbt_scheme.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/endian.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

namespace imx {

void V3DbbtScheme::ReadSettings()
{
    m_debug_level = Optional(m_texts.debug_key, 1);
    m_FW_start_blk = Optional(m_texts.fw_start_key, m_variant.fw_start_default);
    m_DBBT_create = Optional(kDbbtCreateKey, 0);
    m_FCB_copies = Optional(kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(kDbbtCopiesKey, m_variant.dbbt_copies_default);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(kChipIdProgKey, 0);
    m_ChipID_sector = Optional(kChipIdSectorKey, 4096);
    m_signature.fill(0xFF);
}

void V3DbbtScheme::SignatureRead(std::span<const u8, 32> sig) { std::copy(sig.begin(), sig.end(), m_signature.begin()); }

void V3DbbtScheme::MapBlocks()
{
    m_fcb_verified = 0;
    m_log_once = 0;
    Bch8DbbtScheme::MapBlocks();
}

void V3DbbtScheme::TraceStep(int socket, const partition::WalkStep& w)
{
    // A skipping partition's walk moves past the bad block; one laid block for block keeps it.
    if (w.physical != w.logical)
        return;
    PostLine(m_texts.found_ignored, socket, static_cast<int>(w.slot), static_cast<int>(w.position),
             static_cast<int>(w.logical), static_cast<int>(w.physical), static_cast<int>(w.end));
}

void V3DbbtScheme::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block != m_ChipID_sector) {
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
        return;
    }
    const u64 window = info.window_bytes();
    if (window > m_page_sz_bytes)
        ExcErrorMsg(32, m_v3.window_size_line, m_variant.file, "assert failed: img_page_sz <= m_page_sz_bytes");
    // The chip-ID page is a copy of a whole page from the window.
    if (window < m_page_sz_bytes)
        ExcErrorMsg(32, m_v3.window_size_line, m_variant.file, "assert failed: img_page_sz >= m_page_sz_bytes");
    if (info.num_sectors != 1)
        ExcErrorMsg(32, m_v3.window_blocks_line, m_variant.file, "assert failed: img_page_info.num_sectors == 1");
    std::fill_n(data, 4, info.beg_data_p);
}

void V3DbbtScheme::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block == m_ChipID_sector && page == 0 && m_fcb_verified != 0 && m_ChipID_prog != 0)
        ChipIdPageData(block, page, mode, data, m_signature, m_log_once);
}

void V3DbbtScheme::BootBlockLeftOut(int s, u32 block, u32 page)
{
    if (m_debug_level != 0 && page == 0)
        PostLine(m_texts.left_out, static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)), block);
}

void V3DbbtScheme::BuildDbbtHeader(std::span<u8> page, u32 list_pages)
{
    std::copy_n(m_DBBT_ImagePage0.get(), m_page_sz_bytes, page.begin());
    static constexpr u8 kFingerprint[] = {'D', 'B', 'B', 'T'};
    if (!std::equal(std::begin(kFingerprint), std::end(kFingerprint), page.begin() + m_rules.signature_at))
        ThrowError(552, m_v3.signature_line, m_variant.file, m_texts.signature_error);
    const u32 meta = m_variant.dbbt.meta_bytes;
    store_le32(page.data() + meta, 0);
    dbbt::put_header(page, meta, list_pages);
}

void V3DbbtScheme::DbbtHeaderEncoded(std::span<const u8> page)
{
    const std::array<u8, 32>& p = m_last_parity;
    if (m_log_once == 0) {
        m_log_once = 1;
        PostLine(m_texts.dbbt_page, 0, page[10], page[11], page[12], page[13], p[0], p[1], p[2], p[3], p[4], p[5],
                 p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
    }
    for (u32 k = 0; k < m_v3.checked; ++k)
        if (p[m_v3.at[k]] != m_v3.value[k])
            ThrowError(552, m_v3.generation_line, m_variant.file, m_texts.generation_error);
}

} // namespace imx
