#include "schemes/imx_boot/own_bch8_scheme.h"

#include <algorithm>

#include "platform/strfmt.h"
#include "schemes/imx_boot/imx_raw_layout.h"
#include "schemes/imx_boot/imx_texts.h"

namespace imx {

namespace {
constexpr u32 kMetaBytes = 10;
constexpr u32 kChunkBytes = 512;
constexpr u32 kChunkStep = kChunkBytes + ecc::imx_bch8::kParityBytes;
constexpr u16 kLineDbbtLayout = 262;
constexpr u16 kLineDbbtStartPage = 1219;

// The layout as the raw-page helpers describe it: chunk 0 is bytes 0 to 521.
constexpr RawLayout kLayout{
    .lead_zeros = 0,
    .first = kMetaBytes + kChunkBytes,
    .chunk = kChunkBytes,
    .parity = ecc::imx_bch8::kParityBytes,
    .tail = 0,
};

u32 chunks_of(u32 page_bytes) { return page_bytes / kChunkBytes; }
u64 layout_bytes(u32 chunks) { return kMetaBytes + u64{kChunkStep} * chunks; }
} // namespace

// Parity bytes 0, 1, 2, 10, 11 and 12 of an erased 512-byte chunk: what the last chunk of the
// DBBT templates the schemes are used with gives when the encoder works.
V3Rules OwnBch8Scheme::KnownAnswer(const OwnBch8Site& site)
{
    return {
        .at = {0, 1, 2, 10, 11, 12},
        .value = {0x08, 0x75, 0x8B, 0x58, 0xDB, 0x52},
        .checked = site.template_check == TemplateCheck::ErasedLastChunk ? 6u : 0u,
        .window_size_line = site.window_size_line,
        .window_blocks_line = site.window_blocks_line,
        .generation_line = site.generation_line,
        .signature_line = site.template_line,
        .map_assert_line = site.map_assert_line,
    };
}

u32 OwnBch8Scheme::ReadDbbtStartPage()
{
    const u32 start = Optional(kDbbtStartPageKey, 256);
    if (m_DBBT_create != 0 && start < m_pages_per_blk && u64{start} + kListPageAfter >= m_pages_per_blk)
        ThrowError(553, kLineDbbtStartPage, m_variant.file,
                   strprintf("the value of '%s' is over range!", kDbbtStartPageKey).c_str());
    return start;
}

OwnBch8Scheme::~OwnBch8Scheme()
{
    ReleaseBuffers();
    const u16 returned = m_bch8.release(m_site.dtor_lanes);
    PostLine(m_site.dtor_line, static_cast<unsigned>(returned));
}

void OwnBch8Scheme::BuildPages()
{
    m_bch8.setup();
    V3DbbtScheme::BuildPages();
}

// A page without a whole chunk cannot hold the layout.
RawLayout OwnBch8Scheme::DbbtRawLayout() const { return kLayout; }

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

} // namespace imx
