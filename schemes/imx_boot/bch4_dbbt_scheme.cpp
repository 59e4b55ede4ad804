#include "schemes/imx_boot/bch4_dbbt_scheme.h"

#include "platform/endian.h"

namespace imx {

void Bch4DbbtScheme::Initialize()
{
    m_DBBT_create = 1;
    ReadBootArea();
    ReadDbbtLastPart();
    BBMgr_Qualcomm::Initialize();

    AllocateSocketPages("m_page_data Malloc\tis not successful.");
    Require(m_DBBT_ImagePage0, m_page_sz_bytes, "m_DBBT_ImagePage0 Malloc is not successful .");
    m_DBBT_ImagePage0.fill(0);
    Require(m_DBBT_bb_info, m_dev_blocks, m_variant.texts.no_memory);

    // The image's first page is its first FCB page: the marker position is a
    // 16-bit little-endian number of the control block.
    ReadImagePage(0, m_DBBT_ImagePage0);
    const u32 at = m_variant.marker_byte;
    m_bb_marker_byte = at + 1 < m_DBBT_ImagePage0.size() ? load_le16(m_DBBT_ImagePage0.get() + at) : 0;

    ReadPartitionTable();
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
    for (u32 i = 0; i < m_variant.extra_commits; ++i)
        m_prog_api_p->SectorSelectCommit();
    AllocateMaps();
}

bool Bch4DbbtScheme::BadBlocksReadNotify()
{
    const bool stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!stop) {
        MapBlocks();
        CreateDBBTPage();
    }
    return stop;
}

void Bch4DbbtScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s)
        MapSocket(s, m_DBBT_create != 0, false, false);
}

void Bch4DbbtScheme::ReleaseBuffers()
{
    ReleaseSocketBuffers();
    m_DBBT_ImagePage0.reset();
    m_DBBT_bb_info.reset();
}

} // namespace imx
