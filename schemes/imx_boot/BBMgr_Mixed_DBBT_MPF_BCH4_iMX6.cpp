/*
 * Registers scheme 346 and, on destruction, releases the buffers before its closing line is
 * posted.
 */
#include "schemes/imx_boot/BBMgr_Mixed_DBBT_MPF_BCH4_iMX6.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Mixed_DBBT_MPF_BCH4_iMX6, "Mixed DBBT MPF BCH4 iMX6", imx::kMixedDbbtBch4.file, 346)

BBMgr_Mixed_DBBT_MPF_BCH4_iMX6::~BBMgr_Mixed_DBBT_MPF_BCH4_iMX6()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}
