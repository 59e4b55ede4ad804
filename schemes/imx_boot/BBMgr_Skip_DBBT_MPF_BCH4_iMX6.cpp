/*
 * Registers scheme 338 and tears it down; the mapping and DBBT work comes from Bch4DbbtScheme.
 */
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH4_iMX6, "Skip DBBT MPF BCH4 iMX6", imx::kSkipDbbtBch4.file, 338)

BBMgr_Skip_DBBT_MPF_BCH4_iMX6::~BBMgr_Skip_DBBT_MPF_BCH4_iMX6()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}
