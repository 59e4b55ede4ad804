#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B, "Skip DBBT MPF BCH16 iMX6 B", imx::kSkipDbbtBch8B.file, 349)

namespace {
constexpr u32 kSignatureAt = 14;
} // namespace

// "DBBT" at bytes 14 to 17 of the template; the DBBT page layout also for the chip-ID page, on
// pages of at most 8192 bytes; every partition tested for a shortage, walked blocks kept as
// they are; two zero bytes ahead of the first chunk.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::kRules{
    .signature_at = kSignatureAt,
    .template_line = "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::Initialize: loading %d bytes from\toffset %08X\n",
    .unit_time = "09:38:43",
    .layout_with_chip_id = true,
    .max_page_bytes = 8192,
    .chunk0_lead = 2,
    .build_time_line = "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::CreateDBBTPage() took\t%04d ms\n",
};

// The first parity bytes of an erased (all 0xFF) 512-byte chunk: what the last chunk of the
// images' DBBT template gives when the encoder works. The chip-ID window's assertions on lines
// 803 and 804, the DBBT page's errors on 1333 and 1340.
const imx::V3Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::kV3{
    .at = {0, 1, 2},
    .value = {0x08, 0x75, 0x8B},
    .checked = 3,
    .window_size_line = 803,
    .window_blocks_line = 804,
    .generation_line = 1333,
    .signature_line = 1340,
};

BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}
