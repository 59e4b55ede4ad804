// The i.MX27 NFC table scheme (id 270): the i.MX NFC Hamming table pages of id 173, built from
// 0xFF, as a main table and a mirror on the two highest good blocks of the device's last four
// blocks, which no partition may reach; every partition is an ordinary one. The read-back
// takes a mirror only while a socket has no table and stops once every socket has one.
#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "platform/strfmt.h"
#include "core/LM_Phapi.h"
#include "schemes/controller_ecc/gmpf_variants.h"
#include "schemes/controller_ecc/imx_ecc_table.h"

namespace {
constexpr u16 kLineNoRoom = 288;
constexpr u32 kTableArea = 4; // the device's last four blocks
} // namespace

class BBMgr_GMPF_NFC_IMX27_BBT : public gmpf::ImxEccTableScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX27_BBT(Args... args)
        : ImxEccTableScheme(gmpf::kGmpfNfcImx27Bbt, gmpf::kImx27Table, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    // The found tables start afresh with every set of devices.
    void NewDevicesNotify() override;
    // Index 0 the main table block, 1 the mirror's.
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    // Image data but for the two table blocks: page 0 the tables, the other pages not written.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

protected:
    bool TablePartitionInUse() const override { return false; }
    // The tables are written whatever the partitions.
    bool WritesTables() const override { return true; }
    void CheckPartitions() override;
    std::vector<u32> ExtraDataBlocks() const override { return {m_dev_blocks - 1, m_dev_blocks - 2}; }
    void MapReservedBlocks(int s) override;
    bool PrintsMappedBlocks() const override { return false; }
    bool HoldsTable(int s, std::span<const u8> page) const override;
    // The two tables go to the two highest good blocks of the last four.
    bool TableBlockCandidate(u32 block) const override { return u64{block} + kTableArea >= m_dev_blocks; }
    int AnalyzeAnswer(int active) const override;
};

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX27_BBT, "Generic MPF IMX27 BBT", gmpf::kGmpfNfcImx27Bbt.file, 270)

void BBMgr_GMPF_NFC_IMX27_BBT::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_bbt_found_blk.fill(0);
}

void BBMgr_GMPF_NFC_IMX27_BBT::CheckPartitions()
{
    // The last used partition ends at least four blocks below the device's end.
    if (m_num_parts == 0 || m_dev_blocks < kTableArea + 1)
        Throw(553, kLineNoRoom, "There are no enough blocks for BBTs.");
    const auto last = static_cast<u32>(m_num_parts - 1);
    if (m_part_end[last] > m_dev_blocks - 5) {
        // The text buffer cuts lines at 99 characters: this one goes to the event log whole.
        m_prog_api_p->EventLogPost(
            strprintf("\"QMP Partition %u End\" = %u: the bad block tables take the device's last %u blocks, %u to "
                      "%u, so it must be %u or below.",
                      last + 1, m_part_end[last], kTableArea, m_dev_blocks - kTableArea, m_dev_blocks - 1,
                      m_dev_blocks - 5)
                .c_str());
        Throw(553, kLineNoRoom, "There are no enough blocks for BBTs.");
    }
}

void BBMgr_GMPF_NFC_IMX27_BBT::MapReservedBlocks(int s)
{
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    u32 found = 0;
    for (u32 i = 0; i < kTableArea && i < m_dev_blocks && found < 2; ++i) {
        const u32 c = m_dev_blocks - 1 - i;
        if (!bbm::listed(list, c))
            map[m_dev_blocks - 1 - found++] = c;
    }
    const u32 main = m_dev_blocks - 1, mirror = m_dev_blocks - 2;
    if (found == 2) {
        Post("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", Dut(s), static_cast<int>(main),
             static_cast<int>(map[main]), static_cast<int>(mirror), static_cast<int>(map[mirror]));
        return;
    }
    Post("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", static_cast<int>(kTableArea - found), Dut(s));
    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), kTableArea - found, 0x5555);
}

u32 BBMgr_GMPF_NFC_IMX27_BBT::GetPreProgBlock(u32 index, u32* physical)
{
    const u32 block = m_dev_blocks - 1 - index;
    BlockNumTranslate(block, physical);
    Post(m_table.preprog_line, static_cast<int>(block));
    return block;
}

void BBMgr_GMPF_NFC_IMX27_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < m_dev_blocks - 2)
        return;
    data[0] = nullptr;
    if (page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    const flashbbt::Table table = block == m_dev_blocks - 1 ? flashbbt::Table::Main : flashbbt::Table::Mirror;
    for (int s = 0; s < 4; ++s) {
        std::ranges::fill(TablePage(s), u8{0xFF});
        BuildImxTablePage(s, table);
        data[s] = TablePage(s).data();
    }
}

bool BBMgr_GMPF_NFC_IMX27_BBT::HoldsTable(int s, std::span<const u8> page) const
{
    // A mirror counts only while the socket has no table yet.
    const u32 n = SignatureOffset();
    return flashbbt::IsMainTable(page, n) ||
           (flashbbt::IsMirrorTable(page, n) && m_bbt_found_blk[static_cast<std::size_t>(s)] == 0);
}

int BBMgr_GMPF_NFC_IMX27_BBT::AnalyzeAnswer(int active) const
{
    for (int s = 0; s < 4; ++s)
        if ((active & (1 << s)) && m_bbt_found_blk[static_cast<std::size_t>(s)] == 0)
            return 1;
    return 0;
}
