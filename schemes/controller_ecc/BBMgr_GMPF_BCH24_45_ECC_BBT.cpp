// The GMPF table scheme without controller parity (id 304): the table bytes from page byte 0,
// the signature and version at 2059 .. 2063, no code; on a 16-bit bus the page is swapped only
// when the host's byte order asks for it.
#include "bbm/SchemeUnit.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_GMPF_BCH24_45_ECC_BBT : public gmpf::GmpfBbtScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_BCH24_45_ECC_BBT(Args... args)
        : GmpfBbtScheme(gmpf::kGmpfBch2445EccBbt, gmpf::kBch2445Page, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return PageNeeds(gmpf::kBch2445Page, device); }
};

BB_SCHEME_UNIT(BBMgr_GMPF_BCH24_45_ECC_BBT, "Generic MPF NFC BBT ECC", gmpf::kGmpfBch2445EccBbt.file, 304)
