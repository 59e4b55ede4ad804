// Skip VJ BBT MPF V2: the VJ V2 table, written twice into each table block (pages 0 to 3), on QMP
// partitions.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/vj_bbt/vj_core.h"

class BBMgr_Skip_VJ_BBT_MPF_V2 : public vjbbt::VjTableScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_VJ_BBT_MPF_V2(Args... args) : VjTableScheme(vjbbt::kMpfV2, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_VJ_BBT_MPF_V2() override { dbgputs("BBMgr_Skip_VJ_BBT_MPF_V2: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_VJ_BBT_MPF_V2, "Skip VJ BBT MPF V2", vjbbt::kMpfV2.file, 272)
