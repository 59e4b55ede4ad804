// Skip_VJ_BBT: the older VJ table on an image laid out by plain skipping from block 0; no
// read-back.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/vj_bbt/vj_core.h"

class BBMgr_VJ_BBT : public vjbbt::VjTableScheme {
public:
    template <class... Args>
    explicit BBMgr_VJ_BBT(Args... args) : VjTableScheme(vjbbt::kSkip, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_VJ_BBT() override { dbgputs("BBMgr_VJ_BBT: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_VJ_BBT, "Skip_VJ_BBT", vjbbt::kSkip.file, 227)
