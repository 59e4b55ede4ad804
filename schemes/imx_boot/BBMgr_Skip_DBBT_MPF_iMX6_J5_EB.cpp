/*
 * Builds on scheme 342 with an attribute per partition that sets the bit errors allowed in a page.
 * Initialize runs the base's first, then reads the attributes and trims the program list, while
 * MapBlocks puts in this scheme's own map.
 */
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5_EB.h"

#include "bbm/SchemeUnit.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5_EB";
constexpr u16 kLineAttribute = 144;
constexpr u16 kLineAssertEnd = 308;
constexpr const char* kFirstPartitionExcess =
    "Not\tenough good\tblocks in partition\t%d on DUT%d, found bad blocks %d \n";
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_iMX6_J5_EB, "Skip DBBT MPF iMX6 J5 EB", kFile, 353)

void BBMgr_Skip_DBBT_MPF_iMX6_J5_EB::Initialize()
{
    BBMgr_Skip_DBBT_MPF_iMX6_J5::Initialize();
    // Keys count partitions from 1, the array from 0.
    for (u32 k = 0; k < imx::kPartitions; ++k)
        SFValueGetPrivate(strprintf(imx::kAttributeKey, k + 1).c_str(), &m_part_attribute[k], kLineAttribute, kFile);
    // Only the partitions' data blocks stay in the program list.
    TrimToPartitionData(kFile);
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5_EB::MapBlocks() { MapSockets({kFile, kLineAssertEnd, kFirstPartitionExcess}); }

// Both partition ends are inclusive and the first match wins. Only the attribute's low byte
// counts: 0x0104 allows 4 bits. A block in no partition allows 0.
int BBMgr_Skip_DBBT_MPF_iMX6_J5_EB::ErrorBitsAllowedPerPage(int block)
{
    const auto b = static_cast<u32>(block);
    for (u32 k = 0; k < imx::kPartitions; ++k)
        if (m_part_start[k] <= b && b <= m_part_end[k])
            return static_cast<int>(m_part_attribute[k] & 0xFF);
    return 0;
}
