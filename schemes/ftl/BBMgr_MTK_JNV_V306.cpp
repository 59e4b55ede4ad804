#include "bbm/SchemeUnit.h"
#include "schemes/ftl/mtk_jnv_core.h"

namespace {
constexpr mtk::JnvVariant kMtkJnvV306{
    .name = "BBMgr_MTK_JNV_V306",
    .file = "..\\BBMgr_MTK_JNV_V306",
    .lines = mtk::kJnvLines,
    .v306 = true,
    .debug_lines = false,
};
} // namespace

// MTK JNV/RU7/TZ8 V306: the same images with B-Images closing the code partitions, rotated
// FMD 5 partitions, the Ex-Header built from each page's own bytes, and no debug text.
class BBMgr_MTK_JNV_V306 final : public MtkJnvCore {
public:
    template <class... Args>
    explicit BBMgr_MTK_JNV_V306(Args... args) : MtkJnvCore(kMtkJnvV306, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_UNIT(BBMgr_MTK_JNV_V306, "MTK JNV/RU7/TZ8 Style V306", "..\\BBMgr_MTK_JNV_V306", 185)
