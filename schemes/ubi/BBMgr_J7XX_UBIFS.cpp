// The UBI partition scheme whose template pages are pages of the image's header block, one
// every 2112 bytes (a 2048 + 64-byte page) whatever the device's page.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ubi/ubi_core.h"

namespace {
constexpr ubi::UbiVariant kJ7xxUbifs{.file = "..\\BBMgr_J7XX_UBIFS",
                                     .template_stride = 2112,
                                     .clip_blank_range = false,
                                     .header_deselected = 1,
                                     .tail_deselected = true,
                                     .block0_selected = false};
} // namespace

class BBMgr_J7XX_UBIFS final : public ubi::UbiPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_J7XX_UBIFS(Args... args) : UbiPartitionScheme(kJ7xxUbifs, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_J7XX_UBIFS() override { dbgputs("BBMgr_J7XX_UBIFS: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_J7XX_UBIFS, "J7XX UBIFS Style", kJ7xxUbifs.file, 260)
