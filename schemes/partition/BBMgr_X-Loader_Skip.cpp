// The generic multiple-partition scheme under the X-Loader name.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/BBMgr_GenericMPF.h"

// Takes its partition handling from BBMgr_GenericMPF, whose constructor gets the kXLoaderSkip
// variant first and then the caller's arguments; only the destructor's debug line is added to that
// behaviour.
class BBMgr_XLoader_Skip final : public BBMgr_GenericMPF {
public:
    template <class... Args>
    explicit BBMgr_XLoader_Skip(Args... args) : BBMgr_GenericMPF(partition::kXLoaderSkip, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_XLoader_Skip() override { dbgputs("BBMgr_XLoader_Skip: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_XLoader_Skip, "X-Loader Skip", partition::kXLoaderSkip.file, 114)
