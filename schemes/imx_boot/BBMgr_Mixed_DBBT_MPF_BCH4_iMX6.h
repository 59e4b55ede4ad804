// Mixed DBBT MPF BCH4 iMX6 (id 346): scheme 338 with the marker position from
// bytes 136 and 137 of the image's first page and one more commit of the
// program list.
#pragma once

#include "schemes/imx_boot/bch4_dbbt_scheme.h"

class BBMgr_Mixed_DBBT_MPF_BCH4_iMX6 : public imx::Bch4DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Mixed_DBBT_MPF_BCH4_iMX6(Args... args) : Bch4DbbtScheme(imx::kMixedDbbtBch4, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Mixed_DBBT_MPF_BCH4_iMX6() override;
};
