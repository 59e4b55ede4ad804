// Skip BBT MPF BCH18 STM: the partitioned skip frame with a flash bad-block table in two whole
// blocks per device, the main copy ("Bbt0") in the highest good block and the mirror ("1tbB")
// in the next one down: the bitmap in page 0, a header in the last page, both pages with their
// BCH-18 parity per kilobyte. A later power-up reads the tables back.
#include <algorithm>
#include <cstring>

#include "bbm/SchemeUnit.h"
#include "ecc/Bch18.h"
#include "platform/endian.h"
#include "schemes/bbt/partitioned_variants.h"

class BBMgr_Skip_BBT_MPF_BCH18_STM : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBT_MPF_BCH18_STM(Args... args) : PartitionedSkipFrame(vjframe::kStm, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 (the bitmap of the job that wrote it) or the last page (the header, either copy) of a
    // block the tables may lie on, with its parity.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

protected:
    void BuildTables() override;

private:
    // The header of the copy with `signature` into the first bytes of `page`, before its parity.
    static void LayHeader(u8* page, const u8 (&signature)[4]);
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

void BBMgr_Skip_BBT_MPF_BCH18_STM::LayHeader(u8* page, const u8 (&signature)[4])
{
    std::fill_n(page, kHeaderBytes, u8{0x00});
    std::copy_n(signature, 4, page);
    store_le32(page + 4, kVersion);
    std::fill_n(page + kFillAt, kFillBytes, kFill);
    std::memcpy(page + kToolAt, kTool, sizeof kTool - 1);
}

void BBMgr_Skip_BBT_MPF_BCH18_STM::BuildTables()
{
    std::fill_n(At(0), m_variant.min_work_space, u8{0xFF});
    const u32 last = m_block_bytes - m_page_bytes;
    for (int s = 0; s < 4; ++s) {
        const u32 main = BlockImage(s, 0), mirror = BlockImage(s, 1);
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            SetMarkerInPrimBBT(0, e.dwBadBlock, main);
        std::memcpy(At(mirror), At(main), m_block_bytes);
        LayHeader(At(main + last), vjframe::kMainSignature);
        LayHeader(At(mirror + last), vjframe::kMirrorSignature);
        for (u32 at : {main, main + last, mirror, mirror + last})
            GenEccReConstruct(std::span<u8>(At(at), m_page_bytes));
    }
}

void BBMgr_Skip_BBT_MPF_BCH18_STM::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                               std::vector<std::vector<u8>>& laid)
{
    // The tables lie on the two highest good blocks: below them at most as many blocks as a
    // socket that passes lists bad.
    if (block >= m_dev_blocks || u64{block} + 2 + m_blk_bad_max < m_dev_blocks || device.size() != m_page_bytes ||
        m_page_bytes < kBch18PageBytes)
        return;
    constexpr u32 kHalf = kBch18DataBytes, kParity = kBch18ParityBytes;
    if (page == 0) {
        // The bitmap's bytes as the page carries them: the second kilobyte behind the first's
        // parity.
        std::vector<u8> bitmap(m_page_bytes, 0xFF);
        const u32 fields = std::min(2 * kHalf, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
        for (u32 t = 0; t < fields; ++t)
            bitmap[t] = device.Byte(t < kHalf ? t : t + kParity);
        GenEccReConstruct(bitmap);
        laid.push_back(std::move(bitmap));
    } else if (page + 1 == m_pages_per_blk) {
        for (const auto* signature : {&vjframe::kMainSignature, &vjframe::kMirrorSignature}) {
            std::vector<u8> header(m_page_bytes, 0xFF);
            LayHeader(header.data(), *signature);
            GenEccReConstruct(header);
            laid.push_back(std::move(header));
        }
    }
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
