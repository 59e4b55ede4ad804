#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6, "Skip DBBT MPF BCH8 iMX6", imx::kSkipDbbtBch8.file, 325)

// "DBBT" at bytes 14 to 17 of the template, no line before it is read; the DBBT page layout
// also for the chip-ID page, on pages of any size; every partition tested for a shortage,
// walked blocks kept as they are; the plain build line.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kRules{
    14,
    nullptr,
    "09:38:43",
    true,
    0,
    false,
    false,
    0,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6::CreateDBBTPage() took %04d ms\n",
    "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d"};

// The encoder's errors on lines 236 and 1131; the template's on 1340, the known answer's on
// 1333, the chip-ID window's assertions on 803 and 804.
const imx::OwnBch8Site BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kSite{
    imx::TemplateCheck::ErasedLastChunk, {imx::kSkipDbbtBch8.file, 236, 1131}, 1340, 1333, 803, 804, "IMX28 dtor %x"};
