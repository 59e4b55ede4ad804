// The QMP partition core in a remapped block numbering: a device byte address A (main-area
// bytes) has the remapped address (A XOR 0x1FC00000) - S, S depending on the device's size.
// Partition settings and the image's blocks are remapped numbers; each socket's bad blocks are
// remapped and sorted, the partitions laid onto the good remapped blocks as the core does, and
// every chosen remapped block translated back to its device block. On a 256 MiB device of
// 128 KiB blocks the remapping is b XOR 0x7E0: the 64 groups of 32 blocks in reverse order.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = partition::kVq410Broadcom.file;
constexpr u16 kLineStartInvalid = 137;
constexpr u32 kXorMask = 0x1FC00000;
constexpr u32 kRemapLimit = 0x20000000; // remapped addresses lie below 512 MiB
} // namespace

class BBMgr_VQ410_Broadcom final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_VQ410_Broadcom(Args... args) : SlotPartitionScheme(partition::kVq410Broadcom, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    bool BadBlocksReadNotify() override;
    ~BBMgr_VQ410_Broadcom() override
    {
        dbgputs("BBMgr_VQ410_Broadcom: dtor\n");
        for (auto& list : m_RemapBadList_p)
            list.reset();
    }

private:
    // Main-area bytes per block, in 32-bit arithmetic.
    u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
    // S from the device's main-area bytes D: 0x18000000 up to 128 MiB, 0x10000000 up to 256 MiB,
    // else 0.
    u32 StartOffset() const
    {
        const u32 d = BlockBytes() * m_dev_blocks;
        return d <= 0x08000000 ? 0x18000000 : d <= 0x10000000 ? 0x10000000 : 0;
    }
    // R(b) and R^-1(r) in 32-bit arithmetic; inverse to each other for blocks of the device.
    u32 Remap(u32 block) const { return (((block * BlockBytes()) ^ kXorMask) - m_dwStartOffset) / BlockBytes(); }
    u32 Unmap(u32 remapped) const { return ((remapped * BlockBytes() + m_dwStartOffset) ^ kXorMask) / BlockBytes(); }

    void SlotsRead() override;
    void SocketMemory(int s) override;
    std::span<const bbm::BadBlkTable> WalkList(int s) const override
    {
        const auto socket = static_cast<std::size_t>(s);
        return m_RemapBadList_p[socket].span().first(m_remap_cnt[socket]);
    }
    void SocketMapped(int s) override;

    std::array<HostBuffer<bbm::BadBlkTable>, 4> m_RemapBadList_p{
        HostBuffer<bbm::BadBlkTable>(m_prog_api_p), HostBuffer<bbm::BadBlkTable>(m_prog_api_p),
        HostBuffer<bbm::BadBlkTable>(m_prog_api_p), HostBuffer<bbm::BadBlkTable>(m_prog_api_p)};
    std::array<u32, 4> m_remap_cnt{}; // valid entries of each remapped list
    u32 m_dwStartOffset = 0;
};

BB_SCHEME_UNIT(BBMgr_VQ410_Broadcom, "BroadCom XOR Remapping", kFile, 86)

// S for this device; a used partition must start within the remapped range.
void BBMgr_VQ410_Broadcom::SlotsRead()
{
    m_dwStartOffset = StartOffset();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks), m_dwStartOffset);
    for (u32 k = 0; k < m_slots.variant().slots; ++k)
        if (IsPartitionUsed(k) && m_slots.m_PartStart[k] >= kRemapLimit / BlockBytes())
            ThrowError(553, kLineStartInvalid, kFile, "Partition Start Address is invalid value.");
}

void BBMgr_VQ410_Broadcom::SocketMemory(int s)
{
    HostBuffer<bbm::BadBlkTable>& list = m_RemapBadList_p[static_cast<std::size_t>(s)];
    if (!list)
        partition::RequireMemory(list.allocate(m_blk_bad_max), *m_prog_api_p, kFile, partition::kNoMemory);
}

bool BBMgr_VQ410_Broadcom::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    m_dwStartOffset = StartOffset();
    for (std::size_t s = 0; s < 4; ++s) {
        HostBuffer<bbm::BadBlkTable>& remapped = m_RemapBadList_p[s];
        const std::span<const bbm::BadBlkTable> list = BadBlockList(static_cast<int>(s));
        // The evaluation caps a socket's list at the maximum the remapped list holds.
        const auto n = static_cast<u32>(std::min<std::size_t>(list.size(), remapped.size()));
        for (u32 j = 0; j < n; ++j)
            remapped[j] = {Remap(list[j].dwBadBlock), 0};
        std::sort(remapped.get(), remapped.get() + n,
                  [](const bbm::BadBlkTable& a, const bbm::BadBlkTable& b) { return a.dwBadBlock < b.dwBadBlock; });
        m_remap_cnt[s] = n;
    }
    MapBlocks();
    return false;
}

// The socket's map holds remapped blocks: each goes back to its device block.
void BBMgr_VQ410_Broadcom::SocketMapped(int s)
{
    for (u32& entry : m_slots.Map(s).span())
        if (entry != partition::kNoBlock)
            entry = Unmap(entry);
}
