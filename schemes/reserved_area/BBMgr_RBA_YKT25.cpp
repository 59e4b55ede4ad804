#include "schemes/reserved_area/BBMgr_RBA_YKT25.h"

#include <optional>

#include "ecc/BRCM_bch.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr u16 kLineMemory = 0;
constexpr int kProgramList = 1;

// The table page's code: 512 + 9 bytes covered, 56 parity bits in 7 bytes.
void SectorCode(const u8* data, u8* parity)
{
    BBMgrRBAYKT25::nand_calculate_ecc_BRCM_bch(data, parity, 14, 4224, 4168, 4, 521, 7);
}
} // namespace

int BBMgrRBAYKT25::nand_calculate_ecc_BRCM_bch(const u8* data, u8* parity, int, int n, int k, int, int length,
                                               int parity_bytes)
{
    return BRCM_bch(data, parity, 14, n, k, 4, length, parity_bytes);
}

void BBMgrRBAYKT25::SetLayout()
{
    m_usUBAStart = 0;
    m_usMapBlk1 = m_usUBABlkAmount = m_layout.map_blk1;
    m_usMapBlk2 = m_layout.map_blk1 + 1;
    m_usRBAStart = m_layout.rba_start;
    m_usRBABlkAmount = m_dev_blocks - m_usRBAStart;
    PostLayoutLines();
    m_replace_below = m_list_below = m_usRBAStart;
    m_count_below = m_usMapBlk1;
}

void BBMgrRBAYKT25::BuildBankPage()
{
    if (!m_PBankpage.allocate(PageBytes(), 0x00))
        ThrowError(553, kLineMemory, m_layout.variant.file, "No Enough memory allocated\n");
    LayMainAreaTable(m_PBankpage.span(), {}, &SectorCode);
}

void BBMgrRBAYKT25::SelectProgramBlocks()
{
    for (u32 b = m_usMapBlk1; b < m_dev_blocks; ++b)
        m_prog_api_p->SectorSelectSet(kProgramList, b, false);
    m_prog_api_p->SectorSelectCommit();
    m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk1, true);
    m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk2, true);
    m_prog_api_p->SectorSelectCommit();
}

// Copy 1 on the lowest good block from m_usMapBlk1 to the table area's last but
// one, copy 2 on the highest good block above it. A socket whose table area
// leaves no good block for a copy fails alone; its table blocks then have no
// device block.
bool BBMgrRBAYKT25::PlaceTableBlocks(int s)
{
    const reserved_area::BadList list = BadBlockList(s);
    std::optional<u32> copy1;
    for (u32 b = m_usMapBlk1; b + 1 < m_usRBAStart && !copy1; ++b)
        if (!reserved_area::is_listed(list, b))
            copy1 = b;
    std::optional<u32> copy2;
    for (u32 b = m_usRBAStart; copy1 && b > *copy1 + 1 && !copy2; --b)
        if (!reserved_area::is_listed(list, b - 1))
            copy2 = b - 1;
    m_dwBlockMap[s][m_usMapBlk1] = copy1.value_or(kNoBlock);
    m_dwBlockMap[s][m_usMapBlk2] = copy2.value_or(kNoBlock);
    return (!copy1 || !copy2) && ReportNoTableBlock(s);
}

void BBMgrRBAYKT25::LayTablePage(std::span<u8> page, std::span<const u8> stream)
{
    LayMainAreaTable(page, stream, &SectorCode);
}

BB_SCHEME_UNIT(BBMgrRBAYKT25, "RBAYKT25", kYkt25Layout.variant.file, 275)
