/*
 * Gives the own-BCH-8 layer the rule tables of scheme 326 and one setting, the DBBT start page,
 * from which the template's place in the image follows.
 */
#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX6_BBT.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX6_BBT, "Generic MPF NFC IMX6 BBT", imx::kGmpfNfcImx6.file, 326)

// As 281's rules, with this scheme's lines.
const imx::Bch8Rules BBMgr_GMPF_NFC_IMX6_BBT::kRules{
    .signature_at = 14,
    .unit_time = "14:20:52",
    .layout_with_chip_id = true,
    .build_time_line = "BBMgr_GMPF_NFC_IMX6_BBT::CreateDBBTPage() took %04d ms\n",
    .built_line = "BBMgr_IMX6/iMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
};

const imx::OwnBch8Site BBMgr_GMPF_NFC_IMX6_BBT::kSite{
    .template_check = imx::TemplateCheck::ErasedLastChunk,
    .encoder = {
        .file = imx::kGmpfNfcImx6.file,
        .setup_line = 1201,
        .check_line = 1377,
    },
    .dtor_line = "IMX6 dtor %x",
};

// Until this runs, the member holds its default of 256, and TemplateOffset would answer from that.
void BBMgr_GMPF_NFC_IMX6_BBT::ReadPlacement() { m_dbbt_start_page = ReadDbbtStartPage(); }

// Widened to 64 bits before multiplying, so large images do not wrap; page 256 of 2048 bytes gives
// 524288.
u64 BBMgr_GMPF_NFC_IMX6_BBT::TemplateOffset() const { return u64{m_dbbt_start_page} * m_dev_page_sz_bytes; }

std::string BBMgr_GMPF_NFC_IMX6_BBT::TemplateSetting() const
{
    return imx::SettingText(imx::kDbbtStartPageKey, m_dbbt_start_page);
}
