// The QMP partition scheme (id 26): up to 16 partitions from the job's settings, each one's
// blocks on the partition's good blocks in every socket, and a special bad-block-mark
// descriptor from the mark settings. Its factory serves several further ids.
#pragma once

#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_QualcommMPF : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_QualcommMPF(Args... args) : SlotPartitionScheme(partition::kQualcommMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommMPF() override;

protected:
    // A subclass names its own unit.
    template <class... Args>
    BBMgr_QualcommMPF(const partition::SlotVariant& variant, Args... args) : SlotPartitionScheme(variant, args...)
    {
    }
};
