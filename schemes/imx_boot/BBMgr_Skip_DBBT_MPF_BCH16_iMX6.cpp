#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6.h"

#include "bbm/SchemeUnit.h"
#include "schemes/imx_boot/imx_raw_layout.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH16_iMX6, "Skip DBBT MPF BCH16 iMX6", imx::kSkipDbbtBch16.file, 333)

namespace {
// The parity's work copy: pages of up to this many bytes.
constexpr u32 kScratchBytes = 8192;
} // namespace

// "DBBT" at bytes 14 to 17 of the template, no line before it is read; the DBBT page layout
// also for the chip-ID page, on pages of at most the work copy's size; every partition tested
// for a shortage, walked blocks kept as they are; the TAB texts with its own two keys.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH16_iMX6::kRules{
    .signature_at = 14,
    .unit_time = "09:38:43",
    .layout_with_chip_id = true,
    .max_page_bytes = kScratchBytes,
    .build_time_line = "BBMgr_Skip_DBBT_MPF_BCH16_iMX6::CreateDBBTPage() took\t%04d ms\n",
};

// The first parity bytes of an erased 512-byte chunk under BCH-16: what the last chunk of the
// images' DBBT template gives when the codec works.
const imx::V3Rules BBMgr_Skip_DBBT_MPF_BCH16_iMX6::kV3{
    .at = {0, 1, 2},
    .value = {0xA6, 0x14, 0x08},
    .checked = 3,
    .window_size_line = 803,
    .window_blocks_line = 804,
    .generation_line = 1333,
    .signature_line = 1340,
};

BBMgr_Skip_DBBT_MPF_BCH16_iMX6::~BBMgr_Skip_DBBT_MPF_BCH16_iMX6()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6::BCH16_ECC26_Page(u8* page, u8* ecc)
{
    CodecLayoutParity(imx::kBch16Layout, page, ecc, kScratchBytes);
}

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6::ParityPage(std::span<u8> page)
{
    BCH16_ECC26_Page(page.data(), m_last_parity.data());
}

u32 BBMgr_Skip_DBBT_MPF_BCH16_iMX6::ListDataBytes() const { return imx::kBch16Layout.first; }

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6::DeselectBlocks()
{
    TrimToPartitionData(m_variant.file);
}
