// The v2.1 partition scheme whose partition 0 lies one to one on the device (bad blocks left
// without data), whose other partitions need a good block 7, and whose passes look for each
// device block in the whole bad-block list.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/v21_place.h"
#include "schemes/partition/v21_variants.h"

namespace {
constexpr u32 kBlock7 = 7;
}

class BBMgr_ZV_Q613_04 final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_ZV_Q613_04(Args... args) : V21PartitionScheme(partition::v21::kZvQ61304, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_ZV_Q613_04() override { dbgputs("BBMgr_ZV_Q613_04: dtor\n"); }

protected:
    // Partition 0's one-to-one pass stops below its End.
    u32 LastPassBlock(u32 i) const override { return i == 0 ? m_PartEnd[0] - 1 : m_PartEnd[i]; }

    void MapSocket(int s, std::span<const bbm::BadBlkTable> list) override
    {
        using namespace partition::v21;
        ClearSocket(s);
        // Partition 0 gets no count and no tests; a Start that is negative but for the unused
        // mark would place blocks below image block 0.
        if (m_PartStart[0] != kUnused) {
            AssertStart(0);
            PlaceOneToOne(MapOf(s), list, m_PartStart[0], m_PartEnd[0], m_data_offset_blks);
        }
        for (u32 i = 1; i < m_num_partitions; ++i) {
            if (m_PartStart[i] == kUnused)
                continue;
            // Unsigned: a Length above Size leaves the partition spare blocks to spare.
            if (CountPartition(s, i, list) > m_PartSize[i] - m_PartLength[i])
                FailSocket(s, strprintf(variant().shortage, static_cast<int>(i), HostSocket(s)));
            if (CountListed(list, kBlock7, kBlock7) > 0)
                FailSocket(s, strprintf("Block#7 is bad on DUT%d \n", HostSocket(s)));
            AssertPartition(i);
            PlacePartitionSearching(MapOf(s), list, m_PartStart[i], m_PartEnd[i], m_data_offset_blks);
        }
    }
};

BB_SCHEME_UNIT(BBMgr_ZV_Q613_04, "ZVarnico Q613 0.4", partition::v21::kZvQ61304.file, 182)
