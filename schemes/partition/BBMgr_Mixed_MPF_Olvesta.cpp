// 256 partitions, each with an attribute: SKIP (2) lays the partition's image blocks onto its
// good blocks as the QMP core does; IGNORE (1) keeps every block on its own number in every
// socket, and a socket in which the block is bad gets no data for it.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/block_attributes.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = partition::kMixedMpfOlvesta.file;
constexpr u16 kLineAttribute = 231;
constexpr u16 kLinePageRange = 318;
} // namespace

class BBMgr_Mixed_MPF_Olvesta final : public partition::BlockAttributeScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Mixed_MPF_Olvesta(Args... args)
        : BlockAttributeScheme(partition::kMixedMpfOlvesta, partition::kAttrSkip, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int BBMDisturbBlankCheck() override { return 1; }
    // The pages of an IGNORE block are handed per socket (none where the block is bad), which
    // the mass-storage engine's stream cannot carry: a job with an IGNORE partition is refused
    // the engine before anything is touched.
    bool StreamedImageSupported() override
    {
        return std::none_of(m_BlockAttr.begin(), m_BlockAttr.end(), [](u32 a) { return a == partition::kAttrIgnore; });
    }
    ~BBMgr_Mixed_MPF_Olvesta() override { dbgputs("BBMgr_Mixed_MPF_Olvesta: dtor\n"); }

private:
    void SlotRead(u32 k) override
    {
        BlockAttributeScheme::SlotRead(k);
        const u32 attr = m_slots.m_PartAttr[k];
        if (attr != partition::kAttrIgnore && attr != partition::kAttrSkip && attr != partition::kNoBlock)
            ThrowError(553, kLineAttribute, kFile,
                       "Bad Block Handling Type is not Supported, only support IGNORE, SKIP.\n");
    }
    std::span<const u32> BlockAttributes() const override { return m_BlockAttr; }
};

BB_SCHEME_UNIT(BBMgr_Mixed_MPF_Olvesta, "BBM Mixed MPF Olvesta", kFile, 339)

// The image page for every socket; of an IGNORE block, none for the sockets in which the block
// is bad.
void BBMgr_Mixed_MPF_Olvesta::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    partition::RequirePageInRange(*this, block, page, kLinePageRange, kFile);
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (BlockAttr(block) != partition::kAttrIgnore)
        return;
    mode = DATA_MODE_PER_SOCKET;
    u8* const image_page = data[0];
    for (int s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = m_slots.Map(s);
        const bool none = block < map.size() && map[block] == partition::kNoBlock;
        data[s] = none ? nullptr : image_page;
    }
}
