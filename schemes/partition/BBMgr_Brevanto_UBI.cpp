// The QMP partition scheme over 256 partitions for UBI images: a partition lends no block to the
// area behind it, so the image blocks of a partition that find no good block within its End are
// left without a device block in that socket and are not written there; partitions from
// "MTD1 Start block" on are never reported short of good blocks.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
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
    ~BBMgr_Brevanto_UBI() override { dbgputs("BBMgr_Brevanto_UBI: dtor\n"); }

protected:
    u32 ShortageExemptFrom() const override { return m_MTD1_StartBLK; }

private:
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
