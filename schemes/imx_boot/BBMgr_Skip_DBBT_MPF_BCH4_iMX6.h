// Skip DBBT MPF BCH4 iMX6 (id 338): an image of up to 16 partitions for an iMX6
// target that boots from the device, with a DBBT of each socket's bad blocks
// under BCH-4 parity.
#pragma once

#include "schemes/imx_boot/bch4_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH4_iMX6 : public imx::Bch4DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH4_iMX6(Args... args) : Bch4DbbtScheme(imx::kSkipDbbtBch4, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH4_iMX6() override;
};
