// Qualcomm MSM6100 EFS style (id 9): the EFS layout with its gap unmapped; a socket fails when
// its file-system start is bad or its padding is too small. Base of id 56.
#pragma once

#include "schemes/partition/efs/efs_partition.h"

class BBMgr_QualcommEFS : public partition::efs::EfsPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QualcommEFS(Args... args) : EfsPartitionScheme(kFile, false, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommEFS() override;

    static constexpr const char* kFile = "..\\BBMgr_QualcommEFS";
};
