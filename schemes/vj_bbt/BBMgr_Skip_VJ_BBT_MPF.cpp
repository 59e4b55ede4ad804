// Skip_VJ_BBT_MPF: the older VJ table on QMP partitions; list 1 holds only the partitions' data and
// the two table blocks.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/vj_bbt/vj_core.h"

class BBMgr_VJ_BBT_MPF : public vjbbt::VjTableScheme {
public:
    template <class... Args>
    explicit BBMgr_VJ_BBT_MPF(Args... args) : VjTableScheme(vjbbt::kMpf, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_VJ_BBT_MPF() override { dbgputs("BBMgr_VJ_BBT_MPF: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_VJ_BBT_MPF, "Skip_VJ_BBT_MPF", vjbbt::kMpf.file, 244)
