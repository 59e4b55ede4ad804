#include "schemes/imx_boot/BBMgr_GMPF_IMX6_IMX28_B.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_IMX6_IMX28_B, "Generic MPF IMX6 IMX28 B", imx::kGmpfImx6Imx28B.file, 371)

// "DBBT" at bytes 14 to 17 of the template, read with a line before it; the layout checked for
// the chip-ID page too; every partition tested for a shortage, walked blocks kept as they are.
const imx::Bch8Rules BBMgr_GMPF_IMX6_IMX28_B::kRules{
    .signature_at = 14,
    .template_line = "BBMgr_GMPF_IMX6_IMX28_B::Initialize: loading %d bytes from offset %08X\n",
    .unit_time = "09:39:07",
    .layout_with_chip_id = true,
    .build_time_line = "BBMgr_GMPF_IMX6_IMX28_B::CreateDBBTPage() took %04d ms\n",
    .built_line = "BBMgr_IMX6/iMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
    .wrong_block_line = 1519,
};

// Its DBBT builds check no template chunk.
const imx::OwnBch8Site BBMgr_GMPF_IMX6_IMX28_B::kSite{
    .template_check = imx::TemplateCheck::None,
    .encoder = {
        .file = imx::kGmpfImx6Imx28B.file,
        .setup_line = 1201,
        .check_line = 1377,
    },
    .dtor_line = "IMX6 dtor %x",
    .dtor_lanes = ImxBch8Encoder::LaneCount::Always,
    .map_assert_line = 1688,
};

void BBMgr_GMPF_IMX6_IMX28_B::ReadPlacement() { m_DBBTStartPage = ReadDbbtStartPage(); }

u64 BBMgr_GMPF_IMX6_IMX28_B::TemplateOffset() const { return u64{m_DBBTStartPage} * m_dev_page_sz_bytes; }

std::string BBMgr_GMPF_IMX6_IMX28_B::TemplateSetting() const
{
    return imx::SettingText(imx::kDbbtStartPageKey, m_DBBTStartPage);
}
