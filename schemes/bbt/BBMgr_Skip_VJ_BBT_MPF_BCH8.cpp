// Skip VJ BBT MPF BCH8: the partitioned skip frame alone, partitions and skip map, no table.
#include "bbm/SchemeUnit.h"
#include "schemes/bbt/partitioned_variants.h"

class BBMgr_Skip_VJ_BBT_MPF_BCH8 : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_VJ_BBT_MPF_BCH8(Args... args) : PartitionedSkipFrame(vjframe::kBch8, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The image block of the same number, one buffer for all sockets.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }
};

BB_SCHEME_UNIT(BBMgr_Skip_VJ_BBT_MPF_BCH8, "Skip VJ BBT MPF BCH8", vjframe::kBch8.slot.file, 314)
