// The GMPF partition scheme whose one flash bad-block table page (no mirror) comes from the
// image's last block (id 173): per socket its table bytes are the socket's bad blocks, the
// signature moves behind them, and the page carries the i.MX NFC Hamming codes. The last used
// partition is the table partition; only its table block moves, down from its End over the
// socket's highest bad blocks. The table block is in the program list whatever the partitions
// select, so that the pre-program step writes it, and a job that programs or verifies is
// refused at Initialize when the image's table page lacks its signature. A socket in which the
// table block would move onto one of the partition's own image blocks, or an image block of the
// partition would stay on a listed bad block, fails at power-up.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "bbm/two_bit_table.h"
#include "platform/strfmt.h"
#include "schemes/controller_ecc/gmpf_variants.h"
#include "schemes/controller_ecc/imx_ecc_table.h"

namespace {
constexpr u16 kLineNoSignature = 703;

// The host's current operation of a job that neither programs nor verifies.
constexpr int kCurOpNone = 0;
} // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public gmpf::ImxEccTableScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(Args... args)
        : ImxEccTableScheme(gmpf::kGmpfNfcImxEccBbt, gmpf::kImxEccTable, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The core's Initialize; then, when the job programs or verifies, the image's table page.
    void Initialize() override;
    // Image data; page 0 of the last block is the image's table page, filled in per socket.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The table page is built on the image's page 0 of the last block: each socket's bad
    // blocks go in, so the image's page is not on the device as it is. Every other page is the
    // image's.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == m_dev_blocks - 1 && page == 0; }

protected:
    // A table partition below the device's last block takes the table on its End block, which
    // its data must then leave free.
    void CheckPartitions() override;
    // The table block above the partition's Start.
    u32 TablePartitionBlocks() const override { return 2; }
    void MapTablePartition(int s, u32 k, bool short_of_blocks) override;
    void MapReservedBlocks(int s) override;
    // The table block, which the table partition's data may leave out.
    std::vector<u32> ExtraDataBlocks() const override { return {m_dev_blocks - 1}; }
    // The one table page, laid over the image's page 0 of the last block.
    std::vector<flashbbt::Table> LaidTables() const override { return {flashbbt::Table::Main}; }
    std::vector<u8> TablePageUnder(flashbbt::Table table) override;
    // The table block: the table partition's End, or a block below it past bad blocks.
    bool TableBlockCandidate(u32 block) const override;

private:
    // The device block of the table block in a socket with the bad blocks of `list` (ascending):
    // down from the table partition's End over the list's highest entries, as long as they lie
    // right below.
    u32 TableBlockOver(std::span<const bbm::BadBlkTable> list) const;
    // Error 552 (with its event-log lines, one naming the image block and page) when `page`, the
    // image's page 0 of the last block, does not start with the table signature.
    void RequireSignature(std::span<const u8> page);
};

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", gmpf::kGmpfNfcImxEccBbt.file, 173)

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize()
{
    ImxEccTableScheme::Initialize();
    if (*m_prog_api_p->CurrentOperationGet() == kCurOpNone)
        return;
    // The table page is image page 0 of the last block, 0xFF past the image's end.
    const std::span<u8> page = TablePage(0);
    ImagePageInfo destination;
    destination.beg_data_p = page.data();
    destination.buf_last = page.data() + page.size() - 1;
    const u64 offset = u64{m_dev_blocks - 1} * m_pages_per_blk * m_page_sz_bytes;
    const u32 got = offset <= 0xFFFFFFFFu
                        ? m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &destination, m_page_sz_bytes)
                        : 0;
    std::fill(page.begin() + std::min<u32>(got, m_page_sz_bytes), page.end(), u8{0xFF});
    RequireSignature(page);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckPartitions()
{
    if (m_num_parts == 0)
        return;
    const auto k = static_cast<u32>(m_num_parts - 1);
    const std::vector<u32> data = PartitionDataBlocks(k, true);
    const u32 end = m_part_end[k];
    if (end < m_dev_blocks - 1 && std::find(data.begin(), data.end(), end) != data.end())
        Throw(553, gmpf::kLineTablePartition,
              strprintf("QMP Partition %u holds the bad block table: the table goes to its End block %u, which its "
                        "data covers.",
                        k + 1, end)
                  .c_str());
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::RequireSignature(std::span<const u8> page)
{
    if (flashbbt::IsMainTable(page, 0))
        return;
    Post("BB-TABLE not found in image.bin - %d", 0);
    m_prog_api_p->EventLogPost(strprintf("Image block %u page 0, the bad block table page the image brings, does not "
                                         "start with \"Bbt0\", version 1.",
                                         m_dev_blocks - 1)
                                   .c_str());
    Throw(552, kLineNoSignature, "Bbt0 Signature not found in image.bin");
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapTablePartition(int s, u32 k, bool)
{
    const u32 start = m_part_start[k], end = m_part_end[k];
    if (static_cast<s32>(end) <= static_cast<s32>(start)) {
        FailTablePartition(s, k);
        return;
    }
    const u32 c = TableBlockOver(BadBlockList(s));
    const u32 table_block = m_dev_blocks - 1;
    m_block_map_p[static_cast<std::size_t>(s)][table_block] = c;
    if (c != table_block)
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", Dut(s), static_cast<int>(c));
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::TableBlockOver(std::span<const bbm::BadBlkTable> list) const
{
    // The list itself is left whole for the table pages.
    u32 c = m_part_end[static_cast<u32>(m_num_parts - 1)];
    for (std::size_t i = list.size(); i > 0 && list[i - 1].dwBadBlock == c && c > 0; --i)
        --c;
    return c;
}

std::vector<u8> BBMgr_GMPF_NFC_IMX_ECC_BBT::TablePageUnder(flashbbt::Table)
{
    if (!bbm::JobUsesImage(*m_prog_api_p))
        return {};
    return bbm::ImagePage(*m_prog_api_p, m_dev_blocks - 1, 0, m_pages_per_blk, m_page_sz_bytes);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::TableBlockCandidate(u32 block) const
{
    if (m_num_parts == 0)
        return false;
    const u32 end = m_part_end[static_cast<u32>(m_num_parts - 1)];
    return block <= end && u64{block} + m_blk_bad_max >= end;
}

// The table block lands on the first block below the socket's top bad blocks: where the job
// programs an image block there, both would be programmed into one block. The partition's other
// image blocks stay on their own numbers, which the socket must not list as bad.
void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapReservedBlocks(int s)
{
    if (m_prog_api_p->SocketStateGet(static_cast<u16>(Dut(s))) != SKT_STATE_ACTIVE)
        return;
    const u32 table = m_dev_blocks - 1, to = Map(s)[table];
    if (to != table && to < m_dev_blocks && m_prog_api_p->SectorSelectGet(gmpf::kProgramList, to) != 0) {
        bbm::FailImageOnTableBlock(*m_prog_api_p, s, to, to, static_cast<u32>(Dut(s)));
        return;
    }
    FailImageOnBadBlock(s);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < m_dev_blocks - 1 || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    const u8* image = data[0];
    for (int s = 0; s < 4; ++s)
        std::copy_n(image, m_page_sz_bytes, TablePage(s).begin());
    RequireSignature(TablePage(0));
    for (int s = 0; s < 4; ++s) {
        BuildImxTablePage(s, flashbbt::Table::Main);
        data[s] = TablePage(s).data();
    }
}
