// Qualcomm MSM EFS Skip (id 43): the EFS layout with the gap skip-mapped below the file-system
// start and taken out of erase list 0 from there on; a bad file-system start is passed over.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/efs/efs_partition.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommSkipEFS";
} // namespace

class BBMgr_QualcommSkipEFS : public partition::efs::EfsPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QualcommSkipEFS(Args... args) : EfsPartitionScheme(kFile, true, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommSkipEFS() override { dbgputs("BBMgr_QualcommSkipEFS: dtor\n"); }

protected:
    std::string Shortfall(int s, std::span<const bbm::BadBlkTable> list) const override
    {
        return PaddingShortfall(s, list);
    }
};

BB_SCHEME_UNIT(BBMgr_QualcommSkipEFS, "Qualcomm MSM EFS Skip", kFile, 43)
