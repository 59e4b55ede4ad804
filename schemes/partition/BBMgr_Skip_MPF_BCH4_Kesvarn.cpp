// Partitions with an attribute key per partition, kept and not used (as id 347).
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/kept_attribute_scheme.h"

class BBMgr_Skip_MPF_BCH4_Kesvarn final : public partition::KeptAttributeScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_BCH4_Kesvarn(Args... args) : KeptAttributeScheme(partition::kSkipMpfBch4Kesvarn, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_BCH4_Kesvarn() override { dbgputs("BBMgr_Skip_MPF_BCH4_Kesvarn: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_BCH4_Kesvarn, "Skip MPF BCH4 Kesvarn", partition::kSkipMpfBch4Kesvarn.file, 373)
