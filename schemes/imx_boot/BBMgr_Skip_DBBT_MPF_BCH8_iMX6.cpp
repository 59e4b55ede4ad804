#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6, "Skip DBBT MPF BCH8 iMX6", imx::kSkipDbbtBch8.file, 325)

// "DBBT" at bytes 14 to 17 of the template, no line before it is read; the DBBT page layout
// also for the chip-ID page, on pages of any size; every partition tested for a shortage,
// walked blocks kept as they are; the plain build line.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kRules{
    .signature_at = 14,
    .unit_time = "09:38:43",
    .layout_with_chip_id = true,
    .build_time_line = "BBMgr_Skip_DBBT_MPF_BCH8_iMX6::CreateDBBTPage() took %04d ms\n",
    .built_line = "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
};

// The encoder's errors on lines 236 and 1131; the template's on 1340, the known answer's on
// 1333, the chip-ID window's assertions on 803 and 804.
const imx::OwnBch8Site BBMgr_Skip_DBBT_MPF_BCH8_iMX6::kSite{
    .template_check = imx::TemplateCheck::ErasedLastChunk,
    .encoder = {
        .file = imx::kSkipDbbtBch8.file,
        .setup_line = 236,
        .check_line = 1131,
    },
    .dtor_line = "IMX28 dtor %x",
};
