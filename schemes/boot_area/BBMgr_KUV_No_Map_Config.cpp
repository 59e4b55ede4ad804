// "KUV No Map Config style" (id 169): as id 127, but a socket fails only when the bad blocks of
// its boot area pass the limit, which the job may set.
#include "bbm/SchemeUnit.h"
#include "schemes/boot_area/kuv_boot_area.h"

namespace {
constexpr boot_area::KuvVariant kKuvNoMapConfig{
    .file = "..\\BBMgr_KUV_No_Map_Config",
    .count_boot_area_only = true,
    .too_many_format = "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
    .bad_max_key = "# of Allowable Bad Blocks in Boot Area",
};
} // namespace

class BBMgrKUV_No_Map_Config final : public boot_area::KuvScheme<kKuvNoMapConfig> {
public:
    using KuvScheme::KuvScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgrKUV_No_Map_Config, "KUV No Map Config style", "..\\BBMgr_KUV_No_Map_Config", 169)
