#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/mtk_core.h"

namespace {
constexpr mtk::MtkVariant kMtkFdm45{
    .file = "..\\BBMgr_MTK_FDM45",
    .key_names = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"},
    .key_count = 5,
    .version_key = "Version",
    .feature_key = "Feature set",
    .lines = {.partition_keys = {386, 387, 388, 389, 390},
              .start_beyond_device = 393,
              .version_key = 419,
              .feature_key = 420,
              .page_geometry = 372,
              .unused_code_partition = 424,
              .fs_too_small = 427,
              .area_beyond_device = 430,
              .no_memory = 441,
              .past_program = 433},
    .header_stride = 64,
    .list_pages = mtk::ListPages::Fdm,
    .fixed_base = true,
    .fs_index_when_unused = true,
    .restart_fill_on_any_change = false,
    .debug_lines = false,
};
} // namespace

// MTK NAND FDM 4.5: the file transfer layout with partitions at fixed physical distances, a
// boot record, FOTA header, space and list pages, and the second spare layout ("Version" 2).
class BBMgr_MTK_FDM45 final : public MtkFtlCore {
public:
    template <class... Args>
    explicit BBMgr_MTK_FDM45(Args... args) : MtkFtlCore(kMtkFdm45, args...)
    {
        dbgputs("BBMgr_MTK_FDM45: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_FDM45() override { dbgputs("BBMgr_MTK_FDM45: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_MTK_FDM45, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45", 157)
