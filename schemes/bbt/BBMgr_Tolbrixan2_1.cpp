// Tolbrixan2 region map with language count (id 65): a single block for image block 65, seven
// pairs, two quadruples for image blocks 80 to 87 whose blocks 80 and 84 are address tables into
// them; four or five language regions ("Tolbrixan2 - language cnt") running to the device's end.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/bbt/tolbrixan2_core.h"
#include "schemes/bbt/tolbrixan2_layouts.h"

class BBMgr_Tolbrixan2_1 final : public Tolbrixan2Core {
public:
    template <class... Args>
    explicit BBMgr_Tolbrixan2_1(Args... args) : Tolbrixan2Core(tolbrixan2::kTolbrixan2_1, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Tolbrixan2_1() override { dbgputs("BBMgr_Tolbrixan2_1: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Tolbrixan2_1, "Tolbrixan2", tolbrixan2::kTolbrixan2_1.file, 65)
