// The QMP partition scheme over 256 partitions for UBI images: a partition lends no block to the
// area behind it, so the image blocks of a partition that find no good block within its End are
// left without a device block in that socket and are not written there; partitions from
// "MTD1 Start block" on are not reported short of good blocks as long as the blocks left out
// are erased in the image (a UBI volume's erased tail need not be written), and a socket that
// would leave out a block holding data fails.
#include <algorithm>
#include <map>

#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "bbm/image_data.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_Brevanto_UBI final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Brevanto_UBI(Args... args) : SlotPartitionScheme(partition::kBrevantoUbi, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A block left without a device block in a socket has its pages handed per socket, which
    // the mass-storage engine's stream cannot carry: a job with partitions from "MTD1 Start
    // block" on, which may leave blocks so, is refused the engine before anything is touched.
    bool StreamedImageSupported() override;
    ~BBMgr_Brevanto_UBI() override { dbgputs("BBMgr_Brevanto_UBI: dtor\n"); }

protected:
    u32 ShortageExemptFrom() const override { return m_MTD1_StartBLK; }
    void SocketMapped(int s) override;

private:
    // Whether image block `block` holds data, read once per power-up.
    bool HoldsData(u32 block);

    std::map<u32, bool> m_holds_data;
    // Without the setting no partition is exempt and no unmapped block is traced.
    u32 m_MTD1_StartBLK = partition::kNoBlock;
    u32 m_MTD2_StartBLK = partition::kNoBlock;
    u32 m_MTD3_StartBLK = partition::kNoBlock;
    u32 m_MTD4_StartBLK = partition::kNoBlock;
};

namespace {
constexpr u16 kLinePageRange = 498;
} // namespace

BB_SCHEME_UNIT(BBMgr_Brevanto_UBI, "BBM_Brevanto_UBI", partition::kBrevantoUbi.file, 276)

void BBMgr_Brevanto_UBI::Initialize()
{
    SlotPartitionScheme::Initialize();
    const struct {
        const char* key;
        u32* member;
        const char* line;
    } mtd[] = {
        {"MTD1 Start block", &m_MTD1_StartBLK, "m_MTD1_StartBLK=%x\n"},
        {"MTD2 Start block", &m_MTD2_StartBLK, "m_MTD2_StartBLK=%x\n"},
        {"MTD3 Start block", &m_MTD3_StartBLK, "m_MTD3_StartBLK=%x\n"},
        {"MTD4 Start block", &m_MTD4_StartBLK, "m_MTD4_StartBLK=%x\n"},
    };
    for (const auto& m : mtd) {
        if (m_prog_api_p->SFValueGet(m.key, m.member))
            dbgprintf(m.line, *m.member);
    }
}

// A partition exempt from the shortage test whose walk left a data block without a device block
// in socket s: an erased one stays unwritten, one that holds data fails the socket, with a line
// naming the block and the partition. A socket already failed, or without a device, is left
// alone.
void BBMgr_Brevanto_UBI::SocketMapped(int s)
{
    if (s == 0)
        m_holds_data.clear();
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)))
        return;
    const u16 dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
    if (m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    const HostBuffer<u32>& map = m_slots.Map(s);
    for (u32 k = 0; k < m_slots.variant().slots; ++k) {
        if (!IsPartitionUsed(k) || m_slots.m_PartStart[k] < m_MTD1_StartBLK)
            continue;
        for (u32 l = m_slots.m_PartStart[k]; l < m_slots.DataEnd(k) && l < map.size(); ++l) {
            if (map[l] != partition::kNoBlock || !HoldsData(l))
                continue;
            m_prog_api_p->EventLogPost(strprintf("Image block %d of partition %d has no good block left on SKT %d \n",
                                                 static_cast<int>(l), static_cast<int>(k), static_cast<int>(dut))
                                           .c_str());
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            return;
        }
    }
}

bool BBMgr_Brevanto_UBI::StreamedImageSupported()
{
    for (u32 k = 0; k < m_slots.variant().slots; ++k)
        if (IsPartitionUsed(k) && m_slots.m_PartStart[k] >= m_MTD1_StartBLK)
            return false;
    return true;
}

bool BBMgr_Brevanto_UBI::HoldsData(u32 block)
{
    const auto it = m_holds_data.find(block);
    if (it != m_holds_data.end())
        return it->second;
    const bool data = bbm::ImageBlockHoldsData(*m_prog_api_p, block, m_pages_per_blk, m_page_sz_bytes);
    m_holds_data.emplace(block, data);
    return data;
}

// The image page for the sockets whose map gives the block a device block; a socket without one
// gets no data (per-socket mode).
void BBMgr_Brevanto_UBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ThrowError(40, kLinePageRange, partition::kBrevantoUbi.file, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    u32 physical[4];
    BlockNumTranslate(block, physical);
    for (std::size_t s = 0; s < 4; ++s) {
        if (physical[s] == partition::kNoBlock) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }
}
