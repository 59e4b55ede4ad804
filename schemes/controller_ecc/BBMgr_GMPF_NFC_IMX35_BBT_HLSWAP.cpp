// The generic MPF scheme with the flash bad-block table and the i.MX35 NFC parity under a
// second name and id (351): every operation is id 220's.
#include "bbm/SchemeUnit.h"
#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"

class BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP : public BBMgr_GMPF_NFC_IMX35_BBT {
public:
    using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP, "Generic MPF NFC BBT ECC HLSWAP", "..\\BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP",
               351)
