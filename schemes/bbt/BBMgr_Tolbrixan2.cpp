// Tolbrixan2 region map (id 51): seven pairs from block 65 and a triple for image blocks 79 to
// 81, whose block 79 is an address table into the triple; three language regions ending 330
// blocks before the device's end.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/bbt/tolbrixan2_core.h"
#include "schemes/bbt/tolbrixan2_layouts.h"

class BBMgr_Tolbrixan2 final : public Tolbrixan2Core {
public:
    template <class... Args>
    explicit BBMgr_Tolbrixan2(Args... args) : Tolbrixan2Core(tolbrixan2::kTolbrixan2, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Tolbrixan2() override { dbgputs("BBMgr_Tolbrixan2: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Tolbrixan2, "Tolbrixan2", tolbrixan2::kTolbrixan2.file, 51)
