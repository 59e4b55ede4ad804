#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"

// The plain skip scheme under another name; it computes no parity.
class BBMgr_Skip_BCH24EC final : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_BCH24EC() override { dbgputs("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_BCH24EC, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC", 251)
