// Partitions with an attribute key per partition, kept and not used.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/kept_attribute_scheme.h"

// Leaves partition and attribute handling to KeptAttributeScheme and overrides only the
// destructor; what sets it apart is the kSkipBch47B variant.
class BBMgr_Skip_BCH4_7B final : public partition::KeptAttributeScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_BCH4_7B(Args... args) : KeptAttributeScheme(partition::kSkipBch47B, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_BCH4_7B() override { dbgputs("BBMgr_Skip_BCH4_7B: dtor\n"); }
};

// The file text comes from the variant the constructor passes on, so change both together.
BB_SCHEME_UNIT(BBMgr_Skip_BCH4_7B, "Skip MPF BCH4 7B", partition::kSkipBch47B.file, 347)
