// The i.MX25 NFC table scheme with the controller's hardware-ECC layout (id 381): the scheme
// of id 252 under its own name, file and id.
#include "bbm/SchemeUnit.h"
#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX25_BBT.h"

class BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC : public BBMgr_GMPF_NFC_IMX25_BBT {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC(Args... args)
        : BBMgr_GMPF_NFC_IMX25_BBT(gmpf::kGmpfNfcImx25BbtHwEcc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC, "Generic MPF NFC IMX25 BBT HW ECC", gmpf::kGmpfNfcImx25BbtHwEcc.file,
               381)
