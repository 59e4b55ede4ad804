// The QMP-style partition scheme with an information byte per device block and refused host
// memory reported; no mark descriptor and no page-size check.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/bch8_slot_scheme.h"

class BBMgr_Skip_BCH8_iMX6 final : public partition::Bch8SlotScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_BCH8_iMX6(Args... args) : Bch8SlotScheme(partition::kSkipBch8Imx6, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_Skip_BCH8_iMX6, "Skip BCH8 iMX6", partition::kSkipBch8Imx6.file, 354)
