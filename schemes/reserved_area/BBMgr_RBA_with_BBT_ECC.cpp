// "RBA with BBT and ECC": the three-region layout with its BCH-protected bad-block table under
// a name of its own.
#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/three_region_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_with_BBT_ECC";
} // namespace

class BBMgr_RBAwithBBTECC final : public reserved_area::ThreeRegionCore {
public:
    template <class... Args>
    explicit BBMgr_RBAwithBBTECC(Args... args) : ThreeRegionCore(kFile, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_RBAwithBBTECC, "RBA with BBT and ECC", kFile, 362)
