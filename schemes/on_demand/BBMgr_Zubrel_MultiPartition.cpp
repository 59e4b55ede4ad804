// "Zubrel MultiPartition": three partitions at fixed blocks (boot code from block 0, tokens from
// T, the OS image from O to the device's end). The boot code and tokens partitions end in a
// reserve that carries no data and absorbs their bad blocks; blocks are translated on demand by
// skipping the listed bad blocks counted from their partition's first block. Every reserve block
// is written to the highest block that is good in all sockets. A socket fails at power-up when
// its boot code or tokens partition holds more bad blocks than its reserve, or when its bad
// blocks push OS image data past the device's end.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Zubrel_MultiPartition";
constexpr u16 kLineSetting = 84;
constexpr u16 kLineBootReserve = 97;
constexpr u16 kLineTokensReserve = 102;
constexpr u16 kLineStarts = 106;
constexpr u16 kLineNoReserveBlock = 141;

int ActiveSockets()
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}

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
    // The blocks of the program list in the OS image partition that socket s's bad blocks push
    // past the device's end.
    std::vector<u32> OsBlocksPastDevice(int s);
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
    // A block past the device's end has no device block in that socket: the power-up has failed
    // a socket whose data would land there and taken blank such blocks out of the program list,
    // and a read leaves the socket out of the block.
    for (int s = 0; s < 4; ++s)
        physical[s] = bbm::skip_walk(BadBlockList(s), lo, logical);
}

std::vector<u32> BBMgr_ZubrelMP::OsBlocksPastDevice(int s)
{
    std::vector<u32> past;
    const u32 o = m_dwOSImagePhyStartBlock;
    // The walk keeps the blocks' order: from the last block programmed down to the first that
    // lands on the device.
    for (u32 l = NumBlocksProgGet(); l > o; --l) {
        if (bbm::skip_walk(BadBlockList(s), o, l - 1) < m_dev_blocks)
            break;
        if (m_prog_api_p->SectorSelectGet(1, l - 1))
            past.insert(past.begin(), l - 1);
    }
    return past;
}

bool BBMgr_ZubrelMP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool r = false;
    const int active = ActiveSockets();
    for (int s = 0; s < 4; ++s) {
        const u32 boot = CountListed(s, 0, m_dwTokensPhyStartBlock);
        const u32 tokens = CountListed(s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        std::string text;
        if (boot > m_dwBootCodeMaxBB)
            text = strprintf("There are too many bad blocks#%d in bootcode partition on DUT%d \n", static_cast<int>(boot), dut);
        else if (tokens > m_dwTokensMaxBB)
            text = strprintf("There are too many bad blocks#%d in tokens partition on DUT%d \n", static_cast<int>(tokens), dut);
        else {
            // The OS image partition has no reserve: its data must reach no further than the
            // device's last block.
            if (active & (1 << s))
                r |= reserved_area::SettleUnplacedBlocks(
                    *m_prog_api_p, s, OsBlocksPastDevice(s), m_pages_per_blk, m_page_sz_bytes, [dut](u32 l) {
                        return strprintf("OS image partition: image block %u has no good block on DUT%d \n", l, dut);
                    });
            continue;
        }
        m_prog_api_p->EventLogPost(text.c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    return r;
}
