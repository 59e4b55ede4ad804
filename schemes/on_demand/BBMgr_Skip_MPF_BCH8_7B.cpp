// The bad-block bitmap partition scheme "Skip MPF BCH8 7B": 256 partitions; a partition that begins with a bad block maps its first block to the next good one.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/on_demand/bitmap_partition.h"

class BBMgr_Skip_MPF_BCH8_7B final : public on_demand::BitmapPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_BCH8_7B(Args... args) : BitmapPartitionScheme(on_demand::kSkipMpfBch8_7B, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_BCH8_7B() override { dbgputs("~BBMgr_Skip_MPF_BCH8_7B\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_BCH8_7B, "Skip MPF BCH8 7B", on_demand::kSkipMpfBch8_7B.file, 379)
