// The GMPF partition scheme with the flash bad-block table protected by the MECC row and column
// parity (id 234): four parity bytes per 512 table bytes, at spare bytes 7 .. 10 of the first
// two chunks; the table bytes past 512 from page byte 528 on.
#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "ecc/MeccParity.h"
#include "schemes/controller_ecc/gmpf_variants.h"

namespace {
constexpr u16 kLineBbtEcc = 640;
constexpr u32 kChunkBytes = flashbbt::kChunkBytes;
constexpr u32 kParityAt = flashbbt::kParityOffset;
constexpr u32 kTableBytes = 2 * flashbbt::kChunkMainBytes; // 1024: 4096 blocks
constexpr u32 kCheckBytes = flashbbt::kParityBytes;        // the nine spare bytes a chunk's parity ends
} // namespace

class BBMgr_MPF_MECC : public gmpf::GmpfTableScheme {
public:
    template <class... Args>
    explicit BBMgr_MPF_MECC(Args... args) : GmpfTableScheme(gmpf::kMpfMecc, gmpf::kMeccTable, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

protected:
    void CheckGeometry() override;
    void MapTablePartition(int s, u32 k, bool short_of_blocks) override
    {
        MapTablePartitionAboveStart(s, k, short_of_blocks);
    }
    u32 TablePartitionBlocks() const override { return 2; }
    void OwnBlockBad(int s, u32 block, int index, u32) override;
    // Its table page: the signature, the table bytes, the 16-bit swap, the two chunks' codes
    // over the page as the bus holds it, and 0xFF past the two chunks.
    void LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries) override;
    u32 TableBytesInPage() const override { return kTableBytes; }
    bool TablePageSwapped() const override { return m_dev_word_size == 2; }

private:
    // The four parity bytes of the 512 bytes at `offset`, then five 0xFF: a chunk's spare bytes
    // 7 .. 15.
    std::array<u8, kCheckBytes> ChunkCheck(std::span<const u8> page, u32 offset) const;
    void PostCheck(const char* fmt, std::span<const u8> bytes);
    // The 16-bit swap, then the two chunks' codes; with `lines` the lines the debug level shows.
    void SealPage(std::span<u8> buf, bool lines);
};

BB_SCHEME_UNIT(BBMgr_MPF_MECC, "MPF MECC", gmpf::kMpfMecc.file, 234)

void BBMgr_MPF_MECC::CheckGeometry()
{
    // Two chunks, and a table of 1024 bytes.
    if (m_page_sz_bytes < 2 * kChunkBytes)
        Throw(553, gmpf::kLinePageSize, "Page Size is not supported");
    if (m_dev_blocks > 4 * kTableBytes)
        Throw(553, gmpf::kLineFormat, "BBTable format is wrong.");
}

std::array<u8, kCheckBytes> BBMgr_MPF_MECC::ChunkCheck(std::span<const u8> page, u32 offset) const
{
    std::array<u8, kCheckBytes> check;
    check.fill(0xFF);
    ComputeECC_V1(page, std::span<u8, 4>(check.data(), 4), offset);
    return check;
}

void BBMgr_MPF_MECC::PostCheck(const char* fmt, std::span<const u8> b)
{
    Post(fmt, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
}

void BBMgr_MPF_MECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < m_dev_blocks - 2 || page != 0 || m_variant_word != 0)
        return;
    PostPageDataGet(block, page);
    HandOutTablePages(block, mode, data, [&](int s, flashbbt::Table table) {
        const std::span<u8> buf = TablePage(s);
        const auto& spare = flashbbt::SpareData(table);
        std::copy(spare.begin(), spare.end(), buf.begin() + flashbbt::kSpareOffset);

        // Self-check: the code of the blank table bytes is that of an erased page, all 0xFF.
        const std::array<u8, kCheckBytes> blank = ChunkCheck(buf, 0);
        if (m_debug_level != 0)
            PostCheck("ecc-SanityChk %X %X %X %X %X %X %X %X %X", blank);
        for (u32 j = 0; j < kCheckBytes; ++j)
            if (blank[j] != 0xFF) {
                Post("BB-TABLE ECC Calculation Error! %X %X %X ", j, 0xFFu, blank[j]);
                Throw(552, kLineBbtEcc, "Bbt0 Signature has wrong ECC value.");
            }

        MarkSocketBadBlocks(s, block, kTableBytes, true);
        SealPage(buf, true);
    });
    if (m_debug_level != 0)
        PostAdded(block, page, data);
}

void BBMgr_MPF_MECC::SealPage(std::span<u8> buf, bool lines)
{
    if (m_dev_word_size == 2)
        SwapEndianBuff(buf.data(), m_page_sz_bytes);
    for (u32 c = 0; c < 2; ++c) {
        const std::array<u8, kCheckBytes> check = ChunkCheck(buf, c * kChunkBytes);
        std::copy(check.begin(), check.end(), buf.begin() + c * kChunkBytes + kParityAt);
        if (lines && c == 0 && m_debug_level >= 2)
            PostCheck("ecc-tbl0Check %X %X %X %X %X %X %X %X %X", check);
        if (lines && c == 1 && m_debug_level != 0)
            PostCheck("ecc-tbl1Check %X %X %X %X %X %X %X %X %X", check);
    }
}

void BBMgr_MPF_MECC::LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries)
{
    const auto& spare = flashbbt::SpareData(table);
    std::copy(spare.begin(), spare.end(), buf.begin() + flashbbt::kSpareOffset);
    entries(buf);
    SealPage(buf, false);
}

void BBMgr_MPF_MECC::OwnBlockBad(int s, u32 block, int index, u32)
{
    // The table's own block is written anew, unless the debug level is 0.
    if (m_debug_level == 0)
        return;
    Post("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", Dut(s), static_cast<int>(block),
         index);
    SelectTableBlock(true);
}
