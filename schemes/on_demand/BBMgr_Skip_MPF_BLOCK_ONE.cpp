// The bad-block bitmap partition scheme "Skip MPF BLOCK ONE": 16 partitions; a socket whose partition begins with a bad block fails, and a Length past the partition's end stops Initialize.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/on_demand/bitmap_partition.h"

class BBMgr_Skip_MPF_BLOCK_ONE final : public on_demand::BitmapPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_BLOCK_ONE(Args... args) : BitmapPartitionScheme(on_demand::kSkipMpfBlockOne, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_BLOCK_ONE() override { dbgputs("~BBMgr_Skip_MPF_BLOCK_ONE\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_BLOCK_ONE, "Skip MPF BLOCK ONE", on_demand::kSkipMpfBlockOne.file, 382)
