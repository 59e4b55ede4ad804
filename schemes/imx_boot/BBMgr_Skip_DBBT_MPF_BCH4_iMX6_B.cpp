/*
 * Registers scheme 359, releases its buffers on destruction and hands four-socket block
 * translation to TranslateInDevice, which leaves blocks past the device unchanged.
 */
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B, "Skip DBBT MPF BCH4 iMX6 B", imx::kSkipDbbtBch4B.file, 359)

BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B::~BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B::BlockNumTranslate(u32 logical, u32 physical[4])
{
    TranslateInDevice(logical, physical);
}
