// Skip DBBT MPF iMX6 J5 (id 342): an image of up to 16 partitions for an iMX6 target that
// boots from the device, a DBBT under BCH-8 parity when the job asks for one, an ETFS
// partition's erased tail, a chip-ID block and a special bad-block-mark descriptor. Base class
// of a scheme that puts its own map in place through MapBlocks.
#pragma once

#include "schemes/imx_boot/j5_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_iMX6_J5 : public imx::J5DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_iMX6_J5(Args... args) : J5DbbtScheme(imx::kSkipDbbtJ5, kRules, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_iMX6_J5() override;

protected:
    static const imx::Bch8Rules kRules;

    // "BBT Enabled" first, then the family's settings.
    void ReadSettings() override;
};
