// Skip BBT MPF BCH18 STM: the partitioned skip frame with a flash bad-block table in two whole
// blocks per device, the main copy ("Bbt0") in the highest good block and the mirror ("1tbB")
// in the next one down: the bitmap in page 0, a header in the last page, both pages with their
// BCH-18 parity per kilobyte. A later power-up reads the tables back.
#include <algorithm>
#include <cstring>

#include "bbm/SchemeUnit.h"
#include "ecc/Bch18.h"
#include "schemes/bbt/partitioned_variants.h"

class BBMgr_Skip_BBT_MPF_BCH18_STM : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBT_MPF_BCH18_STM(Args... args) : PartitionedSkipFrame(vjframe::kStm, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 (the bitmap) or the last page (the header) of a table block, with its parity.
    bool OwnPageOnDevice(u32 block, u32 page, u32 socket, std::span<const u8> bytes) override;

protected:
    void BuildTables() override;
};

namespace {
// The header page before its parity: signature, version 1, eight bytes 0x10, the tool's name,
// zeros up to byte 83.
constexpr u32 kVersion = 1;
constexpr u32 kFillAt = 8, kFillBytes = 8;
constexpr u8 kFill = 0x10;
constexpr char kTool[] = "    STM NAND Tools (0.6.0)";
constexpr u32 kToolAt = 16;
constexpr u32 kHeaderBytes = 84;
} // namespace

void BBMgr_Skip_BBT_MPF_BCH18_STM::BuildTables()
{
    std::fill_n(At(0), m_variant.min_work_space, u8{0xFF});
    for (int s = 0; s < 4; ++s) {
        const u32 main = BlockImage(s, 0), mirror = BlockImage(s, 1);
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            SetMarkerInPrimBBT(0, e.dwBadBlock, main);
        u8* header = At(main + m_block_bytes - m_page_bytes);
        std::fill_n(header, kHeaderBytes, u8{0x00});
        std::copy_n(vjframe::kMainSignature, 4, header);
        PutWordIntoWorkspace(kVersion, main + m_block_bytes - m_page_bytes + 4);
        std::fill_n(header + kFillAt, kFillBytes, kFill);
        std::memcpy(header + kToolAt, kTool, sizeof kTool - 1);
        std::memcpy(At(mirror), At(main), m_block_bytes);
        std::copy_n(vjframe::kMirrorSignature, 4, At(mirror + m_block_bytes - m_page_bytes));
        for (u32 at : {main, main + m_block_bytes - m_page_bytes, mirror, mirror + m_block_bytes - m_page_bytes})
            GenEccReConstruct(std::span<u8>(At(at), m_page_bytes));
    }
}

bool BBMgr_Skip_BBT_MPF_BCH18_STM::OwnPageOnDevice(u32 block, u32 page, u32, std::span<const u8> bytes)
{
    // The tables lie on the two highest good blocks: below them at most as many blocks as a
    // socket that passes lists bad.
    return block < m_dev_blocks && u64{block} + 2 + m_blk_bad_max >= m_dev_blocks &&
           (page == 0 || page == m_pages_per_blk - 1) &&
           vjframe::Bch18TablePage(bytes, m_dev_blocks, std::string_view(kTool, sizeof kTool - 1));
}

// Every page of the two table blocks comes from the socket's block images; the others are the
// image's.
void BBMgr_Skip_BBT_MPF_BCH18_STM::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                              ImagePageInfo& info)
{
    if (block + 2 < m_dev_blocks || block >= m_dev_blocks || page >= m_pages_per_blk) {
        PartitionedSkipFrame::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 copy = m_dev_blocks - 1 - block;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s)
        data[s] = At(BlockImage(s, copy) + page * m_page_bytes);
}

BB_SCHEME_UNIT(BBMgr_Skip_BBT_MPF_BCH18_STM, "Skip BBT MPF BCH18 STM", vjframe::kStm.slot.file, 319)
