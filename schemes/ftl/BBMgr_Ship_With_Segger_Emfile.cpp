// Skip scheme for targets that run the Segger Emfile file system with the device's on-chip ECC:
// the image is written unchanged, image block 0 with the on-chip ECC off, every other block
// with it on.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/segger_skip.h"

class BBMgr_Ship_With_Segger_Emfile final : public segger::SeggerSkip {
public:
    template <class... Args>
    explicit BBMgr_Ship_With_Segger_Emfile(Args... args) : SeggerSkip(args...)
    {
        dbgputs("BBMgr_Ship_With_Segger_Emfile: Ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Ship_With_Segger_Emfile() override { dbgputs("BBMgr_Ship_With_Segger_Emfile: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Ship_With_Segger_Emfile, "Skip with Segger Emfile", "..\\BBMgr_Ship_With_Segger_Emfile", 317)
