// The v2.1 partition scheme that posts its settings to the event log, places the data one block
// nearer the image's start than its data offset says, and ignores bit 31 of each Length.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/v21_variants.h"

class BBMgr_QualcommMultiFormat_21 final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QualcommMultiFormat_21(Args... args)
        : V21PartitionScheme(partition::v21::kQualcommMultiFormat21, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommMultiFormat_21() override { dbgputs("BBMgr_QualcommMultiFormat_21: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_QualcommMultiFormat_21, "Qualcomm Multi PartFormat 2.1",
               partition::v21::kQualcommMultiFormat21.file, 306)
