// The QMP partition scheme without a mark descriptor: the scan reads the device's own marks.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Skip_BCH4 final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_BCH4(Args... args) : SlotPartitionScheme(partition::kSkipBch4, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_BCH4() override { dbgputs("BBMgr_Skip_BCH4: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_BCH4, "Skip BCH4", partition::kSkipBch4.file, 311)
