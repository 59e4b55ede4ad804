#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"

// The plain skip scheme under another name; it swaps no bytes.
class BBMgr_Skip_EndianSwap final : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_EndianSwap() override { dbgputs("BBMgr_Skip_EndianSwap: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_EndianSwap, "BBM Skip Endian SWap", "..\\BBMgr_Skip_EndianSWap", 345)
