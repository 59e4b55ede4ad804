#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/mtk_jnv_core.h"

namespace {
constexpr mtk::JnvVariant kMtkJnv{
    .name = "BBMgr_MTK_JNV",
    .file = "..\\BBMgr_MTK_JNV",
    .lines = mtk::kJnvLines,
    .v306 = false,
    .debug_lines = true,
};
} // namespace

// MTK JNV/RU7/TZ8: FMD 4.x and FMD 5 images with the Ex-Header kept per socket after each
// map building, and a U-Image allowed only as the last code image.
class BBMgr_MTK_JNV final : public MtkJnvCore {
public:
    template <class... Args>
    explicit BBMgr_MTK_JNV(Args... args) : MtkJnvCore(kMtkJnv, args...)
    {
        dbgputs("BBMgr_MTK_JNV: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_JNV() override { dbgputs("BBMgr_MTK_JNV: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_MTK_JNV, "MTK JNV/RU7/TZ8 Style", "..\\BBMgr_MTK_JNV", 178)
