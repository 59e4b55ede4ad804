// 256 partitions, each with an attribute: SKIP (2) lays the partition's image blocks onto its
// good blocks as the QMP core does; IGNORE (1) keeps every block on its own number in every
// socket, and a socket in which the block is bad gets no data for it: where the image holds data
// there, the socket fails at power-up, before its device is erased.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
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
        if (attr != partition::kAttrIgnore && attr != partition::kAttrSkip && attr != partition::kNoBlock) {
            // The setting refused, by name, before the scheme's own words.
            if (m_prog_api_p && m_slots.variant().attribute_key)
                m_prog_api_p->EventLogPost(
                    strprintf("\"%s\" = %u: only IGNORE (%u) and SKIP (%u) are handled\n",
                              strprintf(m_slots.variant().attribute_key, k + 1).c_str(), attr, partition::kAttrIgnore,
                              partition::kAttrSkip)
                        .c_str());
            ThrowError(553, kLineAttribute, kFile,
                       "Bad Block Handling Type is not Supported, only support IGNORE, SKIP.\n");
        }
    }
    std::span<const u32> BlockAttributes() const override { return m_BlockAttr; }
    // An IGNORE block that socket s's map leaves without a device block while the image holds
    // data there fails the socket, with a line naming the block and its partition; an erased
    // one may stay unwritten. A socket not in use, or failed already, is left alone.
    void SocketMapped(int s) override;
};

BB_SCHEME_UNIT(BBMgr_Mixed_MPF_Olvesta, "BBM Mixed MPF Olvesta", kFile, 339)

void BBMgr_Mixed_MPF_Olvesta::SocketMapped(int s)
{
    const auto dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    const HostBuffer<u32>& map = m_slots.Map(s);
    for (const bbm::BadBlkTable& e : BadBlockList(s)) {
        // An IGNORE block keeps its own number: the bad device block is the image block.
        const u32 block = e.dwBadBlock;
        if (block >= map.size() || BlockAttr(block) != partition::kAttrIgnore || map[block] != partition::kNoBlock ||
            m_prog_api_p->SectorSelectGet(1, block) == 0 ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, block, m_pages_per_blk, m_page_sz_bytes))
            continue;
        u32 k = 0; // the partition whose attribute the block carries
        for (u32 j = 0; j < m_slots.variant().slots; ++j)
            if (m_slots.IsPartitionUsed(j) && m_slots.m_PartStart[j] <= block && block <= m_slots.m_PartEnd[j])
                k = j;
        m_prog_api_p->EventLogPost(strprintf(partition::kDroppedDataSkt, static_cast<int>(block), static_cast<int>(k),
                                             static_cast<int>(block), static_cast<int>(dut))
                                       .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        return;
    }
}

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
