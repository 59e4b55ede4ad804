// Skip DBBT MPF iMX6 J5 EB (id 353): the J5 DBBT scheme (id 342) with a bit-error budget per
// partition for verify, the program list trimmed to the partitions' data, and a socket failed
// whose first partition holds more than one bad block.
#pragma once

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"

class BBMgr_Skip_DBBT_MPF_iMX6_J5_EB : public BBMgr_Skip_DBBT_MPF_iMX6_J5 {
public:
    using BBMgr_Skip_DBBT_MPF_iMX6_J5::BBMgr_Skip_DBBT_MPF_iMX6_J5;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // 342's Initialize, then the 16 "QMP Partition %u Attribute" keys (all required), then the
    // program list trimmed to the partitions' data, one commit per partition.
    void Initialize() override;
    // 342's maps; partition index 0 also falls short with more than one bad block.
    void MapBlocks() override;
    // The low byte of the attribute of the first partition holding the block; 0 outside every
    // partition.
    int ErrorBitsAllowedPerPage(int block) override;
};
