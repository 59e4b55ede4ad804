// Skip DBBT MPF BCH8 iMX6 (id 325): an image of up to 16 partitions for an iMX28/iMX6 target
// that boots from the device, a version-3 DBBT under the boot ROM's BCH-8 parity (the scheme's
// own encoder over GF(2^13)) when the job asks for one, a chip-ID page from the job's
// "SIGNATURE" and a special bad-block-mark descriptor. Its partition table carries an Attribute
// key per partition, kept and used nowhere.
#pragma once

#include "schemes/imx_boot/own_bch8_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6 : public imx::OwnBch8Scheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6(Args... args) : OwnBch8Scheme(imx::kSkipDbbtBch8, kRules, kSite, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static const imx::Bch8Rules kRules;
    static const imx::OwnBch8Site kSite;
};
