// The v2.1 partition scheme (id 115): a counted list of partitions with keys from 0, the image's
// data behind a data offset of whole blocks, and a mark descriptor from "BB Mark position". Its
// factory serves ids 266 and 293 too, and a composite scheme builds it through the registry and
// drives its operations itself.
#pragma once

#include "schemes/partition/v21_variants.h"

class BBMgr_QualcommMPF_21 : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_QualcommMPF_21(Args... args) : V21PartitionScheme(partition::v21::kQualcommMPF21, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommMPF_21() override;
};
