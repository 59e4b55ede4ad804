/*
 * Registers scheme 367, whose translation, like scheme 359's, answers a block past the device with
 * its own number; destruction releases the buffers before posting its line.
 */
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS, "Skip DBBT MPF BCH4 iMX6 ETFS", imx::kSkipDbbtBch4Etfs.file, 367)

BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS::~BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS::BlockNumTranslate(u32 logical, u32 physical[4])
{
    TranslateInDevice(logical, physical);
}
