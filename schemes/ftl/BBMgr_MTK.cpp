/*
 * Sets up one MTK scheme as a set of options over a shared core. The constant record holds key
 * names, error line numbers and layout switches, and the constructor passes it with its own
 * arguments to MtkFtlCore. The class overrides nothing but the destructor, so a change of layout
 * belongs in the record or in the core.
 */
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/mtk_core.h"

namespace {
// key_count covers the four names that are set; the fifth name is nullptr and its entry in
// partition_keys is 0, so the three change together.
constexpr mtk::MtkVariant kMtkFileTrans{
    .file = "..\\BBMgr_MTK",
    .key_names = {"Start", "Size", "CodeFlag", "MFlag", nullptr},
    .key_count = 4,
    .version_key = nullptr,
    .feature_key = nullptr,
    .lines = {.partition_keys = {181, 182, 183, 184, 0},
              .start_beyond_device = 188,
              .version_key = 0,
              .feature_key = 0,
              .page_geometry = 176,
              .unused_code_partition = 214,
              .fs_too_small = 217,
              .area_beyond_device = 220,
              .no_memory = 233,
              .past_program = 223},
    .header_stride = 14,
    .list_pages = mtk::ListPages::PartitionTable,
    .fixed_base = false,
    .fs_index_when_unused = false,
    .restart_fill_on_any_change = true,
    .debug_lines = true,
};
} // namespace

// MTK file transfer format: code partitions skipped from block 0, file-system regions of 256
// blocks, a block-0 header and a partition table with the blocks' places.
class BBMgr_MTK final : public MtkFtlCore {
public:
    template <class... Args>
    explicit BBMgr_MTK(Args... args) : MtkFtlCore(kMtkFileTrans, args...)
    {
        dbgputs("BBMgr_MTK: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK() override { dbgputs("BBMgr_MTK: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_MTK, "MTK File Trans format", "..\\BBMgr_MTK", 99)
