// The QMP partition scheme with a fixed mark list on spare words 0 and 5, whose walk leaves
// program list 1 uncommitted.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Marvell final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Marvell(Args... args) : SlotPartitionScheme(partition::kMarvell, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Marvell() override { dbgputs("BBMgr_Marvell: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Marvell, "Marvell File System", partition::kMarvell.file, 105)
