// The QMP-style partition scheme of the XMM7160 devices, whose partitions start on block 0: a
// socket whose block 0 carries a bad-block mark fails at power-up, so that no factory-bad block
// is erased or written. It has no mark descriptor, and its texts carry TAB characters.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_SkipMPFXMM7160 final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_SkipMPFXMM7160(Args... args) : SlotPartitionScheme(partition::kSkipMPFXmm7160, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Lists every reported block, also before Initialize.
    int ReportBadBlock(u16 socket_mask, u32 block) override
    {
        for (int s = 0; s < 4; ++s) {
            if (!(socket_mask & (1u << s)))
                continue;
            const BadBlkTable* list = m_bad_blk_table_p[s];
            if (list && m_bad_blk_cnt[s] <= m_blk_bad_max && m_bad_blk_cnt[s] < m_bad_blk_capacity)
                m_bad_blk_table_p[s][m_bad_blk_cnt[s]++].dwBadBlock = block;
            ++m_bad_blk_found[s];
        }
        return 0;
    }
    bool BadBlocksReadNotify() override;
    ~BBMgr_SkipMPFXMM7160() override { dbgputs("BBMgr_SkipMPFXMM7160: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_SkipMPFXMM7160, "SKip MPF XMM7160", partition::kSkipMPFXmm7160.file, 340)

// The base evaluation, then the maps when no socket was rejected.
bool BBMgr_SkipMPFXMM7160::BadBlocksReadNotify()
{
    bool rejected = false;
    for (int s = 0; s < 4; ++s) {
        const int n = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        std::string text;
        if (m_bad_blk_cnt[s] > m_blk_bad_max) {
            text = strprintf("To many bad blocks on\tSkt%d, need:%d blocks", n, static_cast<int>(m_bad_blk_cnt[s] + 1));
            m_bad_blk_cnt[s] = m_blk_bad_max;
        } else {
            const u32 lo = m_needed_good_blk_start, hi = lo + m_needed_good_blk_size;
            for (const BadBlkTable& e : BadBlockList(s)) {
                if (e.dwBadBlock == 0) {
                    text = strprintf("Block 0 is bad on\tSkt%d", n);
                    break;
                }
                if (lo <= e.dwBadBlock && e.dwBadBlock < hi) {
                    text = strprintf("Bad block\tin Required\tgood block area\ton Skt%d", n);
                    break;
                }
            }
            if (text.empty())
                continue;
        }
        m_prog_api_p->EventLogPost(text.c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            rejected = true;
    }
    if (!rejected)
        MapBlocks();
    return rejected;
}
