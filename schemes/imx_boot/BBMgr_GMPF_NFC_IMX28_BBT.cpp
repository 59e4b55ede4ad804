#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX28_BBT, "Generic MPF NFC IMX28 BBT", imx::kGmpfNfcImx28.file, 281)

// "DBBT" at bytes 14 to 17 of the template; the layout checked for the chip-ID page too; every
// partition tested for a shortage, walked blocks kept as they are.
const imx::Bch8Rules BBMgr_GMPF_NFC_IMX28_BBT::kRules{
    14,
    nullptr,
    "14:21:07",
    true,
    0,
    false,
    false,
    0,
    "BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
    "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d"};

const imx::OwnBch8Site BBMgr_GMPF_NFC_IMX28_BBT::kSite{
    imx::TemplateCheck::ErasedLastChunk, {imx::kGmpfNfcImx28.file, 1201, 1377}, 1340, 1333, 803, 804, "IMX28 dtor %x"};
