#include "schemes/imx_boot/own_bch8_scheme.h"

#include <algorithm>

#include "platform/endian.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_raw_layout.h"

namespace imx {

namespace {
constexpr u32 kMetaBytes = 10;
constexpr u32 kChunkBytes = 512;
constexpr u32 kChunkStep = kChunkBytes + ecc::imx_bch8::kParityBytes;
constexpr u16 kLineDbbtLayout = 262;

// The layout as the raw-page helpers describe it: chunk 0 is bytes 0 to 521.
constexpr RawLayout kLayout{0, kMetaBytes + kChunkBytes, kChunkBytes, ecc::imx_bch8::kParityBytes, 0};

u32 chunks_of(u32 page_bytes) { return page_bytes / kChunkBytes; }
u64 layout_bytes(u32 chunks) { return kMetaBytes + u64{kChunkStep} * chunks; }

// Parity bytes 0, 1, 2, 10, 11 and 12 of an erased 512-byte chunk: what the last chunk of the
// DBBT templates the schemes are used with gives when the encoder works.
constexpr std::array<u8, 6> kErasedChunkParity = {0x08, 0x75, 0x8B, 0x58, 0xDB, 0x52};
constexpr std::array<std::size_t, 6> kCheckedParity = {0, 1, 2, 10, 11, 12};
} // namespace

OwnBch8Scheme::~OwnBch8Scheme()
{
    ReleaseBuffers();
    const u16 returned = m_bch8.release(m_site.dtor_lanes);
    PostLine(m_site.dtor_line, static_cast<unsigned>(returned));
}

void OwnBch8Scheme::ReadSettings()
{
    m_debug_level = Optional(kDebugKey, 1);
    m_FW_start_blk = Optional(kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(kDbbtCreateKey, 0);
    m_FCB_copies = Optional(kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(kDbbtCopiesKey, m_variant.dbbt_copies_default);
    ReadPlacement();
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(kChipIdProgKey, 0);
    m_ChipID_sector = Optional(kChipIdSectorKey, 4096);
    m_signature.fill(0xFF);
}

void OwnBch8Scheme::SignatureRead(std::span<const u8, 32> sig) { std::copy(sig.begin(), sig.end(), m_signature.begin()); }

void OwnBch8Scheme::BuildPages()
{
    m_bch8.setup();
    Bch8DbbtScheme::BuildPages();
}

void OwnBch8Scheme::MapBlocks()
{
    m_log_once = 0;
    m_fcb_verified = 0;
    MapExtras extras;
    if (m_site.map_assert_line != 0) {
        extras.assert_end_line = m_site.map_assert_line;
        extras.assert_start_line = m_site.map_assert_line;
    }
    MapSockets(extras);
}

// A page without a whole chunk cannot hold the layout.
u64 OwnBch8Scheme::DbbtLayoutBytes() const { return raw_layout_bytes(kLayout, m_page_sz_bytes); }

// The list lies in the first chunk's data: up to byte 521.
u32 OwnBch8Scheme::ListDataBytes() const { return kMetaBytes + kChunkBytes; }

void OwnBch8Scheme::ParityPage(std::span<u8> page)
{
    const u32 chunks = chunks_of(static_cast<u32>(page.size()));
    if (chunks == 0 || layout_bytes(chunks) > page.size())
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
    std::array<u8, ecc::imx_bch8::kParityBytes> parity{};
    // Each chunk's parity lies outside every later chunk: encoding in place, chunk 0 first,
    // covers the bytes that stood at the chunk's places when the encoding started.
    for (u32 k = 0; k < chunks; ++k) {
        const std::size_t data = kMetaBytes + std::size_t{kChunkStep} * k;
        m_bch8.BCH_8bits_m13(page, data, parity, static_cast<int>(kChunkBytes * k));
        std::copy(parity.begin(), parity.end(), page.begin() + static_cast<long>(data + kChunkBytes));
    }
    std::copy(parity.begin(), parity.end(), m_last_parity.begin());
}

void OwnBch8Scheme::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block == m_ChipID_sector)
        ChipWindowPageData(data, info, m_site.window_size_line, m_site.window_blocks_line);
    else
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
}

void OwnBch8Scheme::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block == m_ChipID_sector && page == 0 && m_fcb_verified != 0 && m_ChipID_prog != 0)
        ChipIdPageData(block, page, mode, data, m_signature, m_chip_pages);
}

void OwnBch8Scheme::BuildDbbtHeader(std::span<u8> page, u32 list_pages)
{
    if (m_site.build_checks)
        CopyTemplate(page, m_site.template_line);
    else
        std::copy_n(m_DBBT_ImagePage0.get(), m_page_sz_bytes, page.begin());
    if (m_variant.dbbt.version == dbbt::Version::V2)
        return; // its count, list pages and checksum follow
    const u32 meta = m_variant.dbbt.meta_bytes;
    store_le32(page.data() + meta, 0);
    dbbt::put_header(page, meta, list_pages);
}

void OwnBch8Scheme::DbbtHeaderEncoded(std::span<const u8> page)
{
    const std::array<u8, 16>& p = m_last_parity;
    if (m_log_once == 0) {
        m_log_once = 1;
        PostLine(m_variant.texts.dbbt_page, 0, page[10], page[11], page[12], page[13], p[0], p[1], p[2], p[3], p[4],
                 p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
    }
    if (!m_site.build_checks)
        return;
    for (std::size_t i = 0; i < kCheckedParity.size(); ++i)
        if (p[kCheckedParity[i]] != kErasedChunkParity[i])
            ThrowError(552, m_site.generation_line, m_variant.file, m_variant.texts.generation_error);
}

} // namespace imx
