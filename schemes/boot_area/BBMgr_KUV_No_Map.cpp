// "KUV No Map style" (id 127): the boot area's working part only, bad blocks replaced from the
// area's end; a socket with more listed bad blocks than the reserve part holds fails.
#include "bbm/SchemeUnit.h"
#include "schemes/boot_area/kuv_boot_area.h"

namespace {
constexpr boot_area::KuvVariant kKuvNoMap{
    .file = "..\\BBMgr_KUV_No_Map",
    .too_many_format = "Too many bad blocks in SKT%d (%d bad blks)",
};
} // namespace

class BBMgrKUV_No_Map final : public boot_area::KuvScheme<kKuvNoMap> {
public:
    using KuvScheme::KuvScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgrKUV_No_Map, "KUV No Map style", "..\\BBMgr_KUV_No_Map", 127)
