#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX28_BBT, "Generic MPF NFC IMX28 BBT", imx::kGmpfNfcImx28.file, 281)

// "DBBT" at bytes 14 to 17 of the template; the layout checked for the chip-ID page too; every
// partition tested for a shortage, walked blocks kept as they are.
const imx::Bch8Rules BBMgr_GMPF_NFC_IMX28_BBT::kRules{
    .signature_at = 14,
    .unit_time = "14:21:07",
    .layout_with_chip_id = true,
    .build_time_line = "BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
    .built_line = "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
};

const imx::OwnBch8Site BBMgr_GMPF_NFC_IMX28_BBT::kSite{
    .template_check = imx::TemplateCheck::ErasedLastChunk,
    .encoder = {
        .file = imx::kGmpfNfcImx28.file,
        .setup_line = 1201,
        .check_line = 1377,
    },
    .dtor_line = "IMX28 dtor %x",
};
