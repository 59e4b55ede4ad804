// The bad-block bitmap partition scheme "Skip MPF BCH8 QSC": 16 partitions; a socket whose partition begins with a bad block fails.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/on_demand/bitmap_partition.h"

class BBMgr_Skip_MPF_BCH8_QSC final : public on_demand::BitmapPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_MPF_BCH8_QSC(Args... args) : BitmapPartitionScheme(on_demand::kSkipMpfBch8Qsc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MPF_BCH8_QSC() override { dbgputs("~BBMgr_Skip_MPF_BCH8_QSC\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MPF_BCH8_QSC, "Skip MPF BCH8 QSC", on_demand::kSkipMpfBch8Qsc.file, 380)
