// Skip VJ BBT MPF BCH4: the partitioned skip frame with a bad-block table per socket that lives
// in the host's work space only: header and bitmap page, main and mirror copy. Every block gets
// the image's own pages; the algorithm scans the factory marks.
#include "bbm/SchemeUnit.h"
#include "schemes/bbt/partitioned_variants.h"

class BBMgr_Skip_VJ_BBT_MPF_BCH4 : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_VJ_BBT_MPF_BCH4(Args... args) : PartitionedSkipFrame(vjframe::kBch4, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    void BuildTables() override;
};

namespace {
constexpr u32 kSignature = 0x00544242; // "BBT" 00, least significant byte first
} // namespace

// Per socket s from s x 4 pages: header (signature, 0, copy number, bitmap bytes, bad blocks),
// bitmap, and the same for the mirror copy.
void BBMgr_Skip_VJ_BBT_MPF_BCH4::BuildTables()
{
    for (int s = 0; s < 4; ++s) {
        const u32 region = static_cast<u32>(s) * 4 * m_page_bytes;
        const u32 count = m_bad_blk_cnt[s];
        for (u32 copy = 0; copy < 2; ++copy) {
            const u32 header = region + 2 * copy * m_page_bytes;
            PutWordIntoWorkspace(kSignature, header);
            PutWordIntoWorkspace(0, header + 4);
            PutWordIntoWorkspace(copy, header + 8);
            PutWordIntoWorkspace(static_cast<u32>(u64{2} * m_dev_blocks >> 3), header + 12);
            PutWordIntoWorkspace(count, header + 16);
        }
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            SetMarkerInBBT0_and_BBT1(0, e.dwBadBlock, region + m_page_bytes);
    }
}

BB_SCHEME_UNIT(BBMgr_Skip_VJ_BBT_MPF_BCH4, "Skip VJ BBT MPF BCH4", vjframe::kBch4.slot.file, 309)
