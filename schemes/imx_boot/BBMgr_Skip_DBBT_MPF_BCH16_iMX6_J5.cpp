#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5.h"

#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "schemes/imx_boot/imx_raw_layout.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5, "Skip DBBT MPF BCH16 iMX6 J5", imx::kSkipDbbtBch16J5.file, 374)

// "DBBT" at bytes 16 to 19 of the template, no line before it is read; the layout checked for
// the DBBT pages only, on pages of any size; the last used partition exempt from the shortage
// test, walked blocks past the device the no-block value.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5::kRules{
    .signature_at = 16,
    .unit_time = "09:38:43",
    .last_exempt = true,
    .none_past_device = true,
};

BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5::~BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5::BCH16_ECC26_Page(u8* page, u8* parity)
{
    CodecLayoutParity(imx::kBch16J5Layout, page, parity, m_page_sz_bytes);
}

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5::ParityPage(std::span<u8> page)
{
    std::array<u8, 26> parity{};
    BCH16_ECC26_Page(page.data(), parity.data());
}

void BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5::DeselectBlocks()
{
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
}
