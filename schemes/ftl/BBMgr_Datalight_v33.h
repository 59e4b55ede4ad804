// FlashFX Pro 3.3: the layout of the family core with the header block below the highest good
// block and the logical header block two blocks from the image's end.
#pragma once

#include "schemes/ftl/flashfx33_core.h"

namespace flashfx33 {
inline constexpr Ffx33Variant kDatalightV33{
    .file = "..\\BBMgr_Datalight_v33", .reserve_per_1024 = 24, .header_from_end = 2, .header_on_top = false};
} // namespace flashfx33

class BBMgrDatalight_v33 : public flashfx33::Ffx33Core {
public:
    template <class... Args>
    explicit BBMgrDatalight_v33(Args... args) : Ffx33Core(flashfx33::kDatalightV33, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrDatalight_v33() override;
};
