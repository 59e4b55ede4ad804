// "Zubrel MultiPartition": three partitions at fixed blocks (boot code from block 0, tokens from
// T, the OS image from O to the device's end). The boot code and tokens partitions end in a
// reserve that carries no data and absorbs their bad blocks; blocks are translated on demand by
// skipping the listed bad blocks counted from their partition's first block. Every reserve block
// is written to the highest block that is good in all sockets.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/skip_walk.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Zubrel_MultiPartition";
constexpr u16 kLineSetting = 84;
constexpr u16 kLineBootReserve = 97;
constexpr u16 kLineTokensReserve = 102;
constexpr u16 kLineStarts = 106;
constexpr u16 kLineNoReserveBlock = 141;
constexpr u16 kLineRange = 163;

struct Setting {
    const char* key;
    const char* missing;
};
// The four settings in the order they are read, with their own texts.
constexpr Setting kSettings[4] = {
    {"ZMP: BootCode Parition MaxBB", "Missed Special Feature 'ZMP: BootCode Parition MaxBB'"},
    {"ZMP: Tokens Parition MaxBB", "Missed Special Feature 'ZMP: Tokens Parition MaxBB'"},
    {"ZMP: Tokens Parition Physical Block starts", "Missed ZMP: Tokens Parition Physical Block starts'"},
    {"ZMP: OS Image Parition Physical Block starts", "Missed ZMP: OS Image Parition Physical Block starts'"},
};
} // namespace

class BBMgr_ZubrelMP final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_ZubrelMP(Args... args) : BadBlockMgr(args...)
    {
        dbgputs("BBMgr_ZubrelMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override
    {
        return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB);
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_ZubrelMP() override { dbgputs("BBMgr_ZubrelMP: dtor\n"); }

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;

private:
    bool InReserve(u32 b) const
    {
        const u32 t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
        return (b < t && b >= t - m_dwBootCodeMaxBB) || (b < o && b >= t && b >= o - m_dwTokensMaxBB);
    }
    bool BadInAnySocket(u32 b) const
    {
        for (int s = 0; s < 4; ++s)
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwBadBlock == b)
                    return true;
        return false;
    }
    u32 CountListed(int s, u32 lo, u32 end) const
    {
        const auto list = BadBlockList(s);
        return static_cast<u32>(
            std::count_if(list.begin(), list.end(), [&](const BadBlkTable& e) { return e.dwBadBlock >= lo && e.dwBadBlock < end; }));
    }
};

BB_SCHEME_UNIT(BBMgr_ZubrelMP, "Zubrel MultiPartition", kFile, 93)

void BBMgr_ZubrelMP::Initialize()
{
    BadBlockMgr::Initialize();
    u32* const members[4] = {&m_dwBootCodeMaxBB, &m_dwTokensMaxBB, &m_dwTokensPhyStartBlock, &m_dwOSImagePhyStartBlock};
    for (int i = 0; i < 4; ++i)
        if (!m_prog_api_p->SFValueGet(kSettings[i].key, members[i]))
            ThrowError(553, kLineSetting, kFile, kSettings[i].missing);
    const u32 t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
    if (m_dwBootCodeMaxBB > t)
        ThrowError(553, kLineBootReserve, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    if (m_dwTokensMaxBB >= o - t)
        ThrowError(553, kLineTokensReserve, kFile,
                   "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    // Partitions out of order or past the device would make the reserves and the counts wrap.
    if (o < t)
        ThrowError(553, kLineStarts, kFile, "ERROR: m_dwOSImagePhyStartBlock<=m_dwTokensPhyStartBlock");
    if (o > m_dev_blocks)
        ThrowError(553, kLineStarts, kFile, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");

    for (u32 b = t - m_dwBootCodeMaxBB; b < t; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    for (u32 b = o - m_dwTokensMaxBB; b < o; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    m_prog_api_p->SectorSelectCommit();
    dbgputs("BBMgr_ZubrelMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
              static_cast<int>(m_dwTokensMaxBB), static_cast<int>(t), static_cast<int>(o));
}

void BBMgr_ZubrelMP::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (InReserve(logical)) {
        u32 c = m_dev_blocks - 1;
        while (c > 0 && BadInAnySocket(c))
            --c;
        if (NumBlocksProgGet() > c || BadInAnySocket(c))
            ThrowError(553, kLineNoReserveBlock, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
        std::fill_n(physical, 4, c);
        return;
    }
    const u32 lo = logical < m_dwTokensPhyStartBlock    ? 0
                   : logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                        : m_dwOSImagePhyStartBlock;
    for (int s = 0; s < 4; ++s) {
        physical[s] = bbm::skip_walk(BadBlockList(s), lo, logical);
        if (physical[s] >= m_dev_blocks)
            ThrowError(40, kLineRange, kFile, nullptr);
    }
}

bool BBMgr_ZubrelMP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool r = false;
    for (int s = 0; s < 4; ++s) {
        const u32 boot = CountListed(s, 0, m_dwTokensPhyStartBlock);
        const u32 tokens = CountListed(s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        std::string text;
        if (boot > m_dwBootCodeMaxBB)
            text = strprintf("There are too many bad blocks#%d in bootcode partition on DUT%d \n", static_cast<int>(boot), dut);
        else if (tokens > m_dwTokensMaxBB)
            text = strprintf("There are too many bad blocks#%d in tokens partition on DUT%d \n", static_cast<int>(tokens), dut);
        else
            continue;
        m_prog_api_p->EventLogPost(text.c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    return r;
}
