/*
 * Registers scheme 342, which runs on the J5 base with its own template rules and reads one more
 * key ahead of the base's settings.
 */
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_iMX6_J5, "Skip DBBT MPF iMX6 J5", imx::kSkipDbbtJ5.file, 342)

const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_iMX6_J5::kRules{
    .signature_at = 16,
    .template_line = "BBMgr_Skip_DBBT_MPF_BCH16_iMX6::Initialize: loading %d bytes from\toffset %08X\n",
    .unit_time = "09:38:43",
    .last_exempt = true,
    .none_past_device = true,
};

BBMgr_Skip_DBBT_MPF_iMX6_J5::~BBMgr_Skip_DBBT_MPF_iMX6_J5()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5::ReadSettings()
{
    Optional(imx::kBbtEnabledKey, 0); // asked; nothing depends on it
    // This override replaces the base's version, so without the call the family's settings would
    // stay unread.
    J5DbbtScheme::ReadSettings();
}
