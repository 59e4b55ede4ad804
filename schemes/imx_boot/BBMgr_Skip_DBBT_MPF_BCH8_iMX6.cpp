#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"

#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "schemes/imx_boot/imx_raw_layout.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6, "Skip DBBT MPF BCH8 iMX6", imx::kSkipDbbtBch8.file, 325)

namespace {
constexpr u32 kSignatureAt = 14;
constexpr u16 kLineLayout = 262;
} // namespace

// "DBBT" at bytes 14 to 17 of the template, no line before it is read; the DBBT page layout
// also for the chip-ID page, on pages of any size; every partition tested for a shortage,
// walked blocks kept as they are; no lead ahead of the first chunk (the layout is the encoder's
// own, kBch8Layout); the plain texts.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kRules{
    kSignatureAt, nullptr, "09:38:43", true, 0, false, false, 0,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6::CreateDBBTPage() took %04d ms\n", &imx::kBch8Plain};

// The parity of an erased 512-byte chunk, bytes 0, 1, 2, 10, 11 and 12: what the last chunk of
// the images' DBBT template gives when the encoder works.
const imx::V3Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kV3{
    {0, 1, 2, 10, 11, 12}, {0x08, 0x75, 0x8B, 0x58, 0xDB, 0x52}, 6, 803, 804, 1333, 1340};

const ImxBch8Site BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kEncoderSite{imx::kSkipDbbtBch8.file, 236, 1131};

BBMgr_Skip_DBBT_MPF_BCH8_iMX6::~BBMgr_Skip_DBBT_MPF_BCH8_iMX6()
{
    ReleaseBuffers();
    const u16 returned = m_encoder.release(ImxBch8Encoder::LaneCount::WhenReturned);
    PostLine("IMX28 dtor %x", returned);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6::BuildPages()
{
    m_encoder.setup();
    V3DbbtScheme::BuildPages();
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6::BCH8_Page(u8* page, u8* parity)
{
    const imx::RawLayout& layout = imx::kBch8Layout;
    if (DbbtLayoutBytes() > m_page_sz_bytes)
        Fail(kLineLayout, "DBBT page layout does not fit page size.");
    const std::vector<u8> source(page, page + m_page_sz_bytes);
    imx::raw_layout_parity(layout, source, std::span<u8>(page, m_page_sz_bytes),
                           [&](std::span<const u8> data, std::span<u8> out) {
                               // The first chunk carries the metadata in front of its data.
                               const bool first = data.size() == layout.first;
                               const std::span<u8, ecc::imx_bch8::kParityBytes> p(out.data(), out.size());
                               m_encoder.BCH_8bits_m13(data, first ? ecc::imx_bch8::kMetaBytes : 0, p,
                                                       first ? 0 : static_cast<int>(layout.chunk));
                               std::copy(out.begin(), out.end(), parity);
                           });
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6::ParityPage(std::span<u8> page) { BCH8_Page(page.data(), m_last_parity.data()); }

u64 BBMgr_Skip_DBBT_MPF_BCH8_iMX6::DbbtLayoutBytes() const
{
    return imx::raw_layout_bytes(imx::kBch8Layout, m_page_sz_bytes);
}

u32 BBMgr_Skip_DBBT_MPF_BCH8_iMX6::ListDataBytes() const { return imx::kBch8Layout.first; }
