// Generic MPF NFC IMX28 BBT (id 281): an image of up to 16 partitions for an iMX28 target that
// boots from the device, a version-2 DBBT under the scheme's own BCH-8 parity when the job asks
// for one, a chip-ID page from the job's "SIGNATURE" and a special bad-block-mark descriptor.
#pragma once

#include "schemes/imx_boot/own_bch8_scheme.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public imx::OwnBch8Scheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX28_BBT(Args... args) : OwnBch8Scheme(imx::kGmpfNfcImx28, kRules, kSite, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static const imx::Bch8Rules kRules;
    static const imx::OwnBch8Site kSite;
};
