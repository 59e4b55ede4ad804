// The v2.1 partition scheme whose partition 0 lies one to one on the device (bad blocks left
// without data), whose other partitions need a good block 7, and whose passes look for each
// device block in the whole bad-block list. A socket in which partition 0 would leave out an
// image block that holds data fails at power-up; an image block that no partition's pass places
// in any socket leaves the program list at Initialize when it is blank, and a job whose image
// holds data there is refused.
#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/v21_place.h"
#include "schemes/partition/v21_variants.h"

namespace {
constexpr u32 kBlock7 = 7;
constexpr int kProgramList = 1;
constexpr u16 kLineUnplacedData = 192;
} // namespace

class BBMgr_ZV_Q613_04 final : public partition::v21::V21PartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_ZV_Q613_04(Args... args) : V21PartitionScheme(partition::v21::kZvQ61304, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_ZV_Q613_04() override { dbgputs("BBMgr_ZV_Q613_04: dtor\n"); }

    void Initialize() override
    {
        V21PartitionScheme::Initialize();
        DeselectUnplaced();
    }

protected:
    // Partition 0's one-to-one pass stops below its End.
    u32 LastPassBlock(u32 i) const override { return i == 0 ? m_PartEnd[0] - 1 : m_PartEnd[i]; }
    // Partition 0's pass is bounded by the map, not asserted.
    bool EndAsserted(u32 i) const override { return i != 0; }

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
            if (CountPartition(s, i, list) > m_PartSize[i] - m_PartLength[i])
                FailSocket(s, strprintf(variant().shortage, static_cast<int>(i), HostSocket(s)));
            if (CountListed(list, kBlock7, kBlock7) > 0)
                FailSocket(s, strprintf("Block#7 is bad on DUT%d \n", HostSocket(s)));
            AssertPartition(i);
            PlacePartitionSearching(MapOf(s), list, m_PartStart[i], m_PartEnd[i], m_data_offset_blks);
        }
        FailDroppedData(s);
    }

private:
    // Whether some partition's pass gives image block b a device block: partition 0's covers
    // Start .. End - 1, every other's Start .. End.
    bool Placed(u32 b) const
    {
        for (u32 i = 0; i < m_num_partitions; ++i) {
            if (m_PartStart[i] == partition::v21::kUnused || b < m_PartStart[i])
                continue;
            if (i == 0 ? b < m_PartEnd[0] : b <= m_PartEnd[i])
                return true;
        }
        return false;
    }

    // Partition 0's pass stops below its End, so a data block there (its End) has a device block
    // only where another partition's pass covers it. One that none covers has none in any
    // socket: when blank it leaves program list 1, and when the image holds data there the job
    // is refused, naming the partition whose Length reaches it, before any device is touched.
    void DeselectUnplaced()
    {
        bool changed = false;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            if (Placed(b) || m_prog_api_p->SectorSelectGet(kProgramList, b) == 0)
                continue;
            if (bbm::ImageBlockHoldsData(*m_prog_api_p, b, m_pages_per_blk, m_page_sz_bytes))
                ThrowError(553, kLineUnplacedData, variant().file,
                           strprintf("Image block %u holds data of QMP Partition %u Length %u, and no partition's "
                                     "pass gives it a device block: partition 0's pass stops below its End %u.",
                                     b, DataPartition(b), m_PartLength[DataPartition(b)], m_PartEnd[0])
                               .c_str());
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
            changed = true;
        }
        if (changed)
            m_prog_api_p->SectorSelectCommit();
    }

    // The first partition in use whose data blocks hold image block b (b is in program list 1).
    u32 DataPartition(u32 b) const
    {
        for (u32 i = 0; i < m_num_partitions; ++i) {
            const u32 start[] = {m_PartStart[i]}, length[] = {m_PartLength[i]};
            if (partition::v21::KeepsBlock(start, length, m_data_offset_blks, b))
                return i;
        }
        return 0;
    }

    // Partition 0 leaves image block b out of a socket whose device block b - k is bad. Where
    // the block is a data block that holds image data the socket fails, before its device is
    // erased, with a line naming the block and the bad block; an erased one may stay unwritten.
    // A socket that failed already, or is not in use, is left alone.
    void FailDroppedData(int s)
    {
        const auto dut = static_cast<u16>(HostSocket(s));
        if (m_PartStart[0] == partition::v21::kUnused || !(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) ||
            m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
            return;
        const std::span<u32> map = MapOf(s);
        for (u32 b = m_PartStart[0]; b < m_PartEnd[0] && b < map.size(); ++b) {
            if (map[b] != partition::v21::kNoBlock || m_prog_api_p->SectorSelectGet(kProgramList, b) == 0 ||
                !bbm::ImageBlockHoldsData(*m_prog_api_p, b, m_pages_per_blk, m_page_sz_bytes))
                continue;
            FailSocket(s, strprintf("Image block %d of partition 0 holds data, and bad block %d leaves it no device "
                                    "block on DUT%d \n",
                                    static_cast<int>(b), static_cast<int>(b - m_data_offset_blks),
                                    static_cast<int>(dut)));
            return;
        }
    }
};

BB_SCHEME_UNIT(BBMgr_ZV_Q613_04, "ZVarnico Q613 0.4", partition::v21::kZvQ61304.file, 182)
