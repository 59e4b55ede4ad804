// Skip VJ BBT MPF V2 2PBBT: the VJ V2 table once per table block (pages 0 and 1); pages 2 on take
// image data.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/vj_bbt/vj_core.h"

class BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT : public vjbbt::VjTableScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT(Args... args) : VjTableScheme(vjbbt::kMpfV2TwoPage, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT() override { dbgputs("BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT, "Skip VJ BBT MPF V2 2PBBT", vjbbt::kMpfV2TwoPage.file, 303)
