// "Three Region With BBT and ECC": boot region, program region with replacements from the top
// of the device, and a BCH-protected bad-block table in blocks 1002 and 1003.
#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/three_region_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Three_Region_With_BBT_ECC";
} // namespace

class BBMgr_ThreeRegionWithBBTECC final : public reserved_area::ThreeRegionCore {
public:
    template <class... Args>
    explicit BBMgr_ThreeRegionWithBBTECC(Args... args) : ThreeRegionCore(kFile, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_ThreeRegionWithBBTECC, "Three Region With BBT and ECC", kFile, 336)
