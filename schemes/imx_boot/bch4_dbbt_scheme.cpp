/*
 * Lays out blocks and DBBT pages protected by BCH-4 parity. Initialize reads the boot area, the
 * first image page and the partition table and allocates the maps; BadBlocksReadNotify fills those
 * maps, so it has to come later. The marker position taken from the image ties the page methods
 * together: Gen_Ecc_Page lays out parity with it, and ListData needs the same value to recover the
 * bytes.
 */
#include "schemes/imx_boot/bch4_dbbt_scheme.h"

#include <algorithm>

#include "ecc/imx_bch4.h"
#include "platform/endian.h"
#include "schemes/imx_boot/imx_bch4_page.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

namespace imx {

namespace {
constexpr u16 kLineRawBuffer = 1012;
constexpr u16 kLineMarker = 1004;
constexpr u16 kLineLayout = 236;
} // namespace

void Bch4DbbtScheme::Initialize()
{
    m_DBBT_create = 1;
    ReadBootArea();
    ReadDbbtLastPart();
    BBMgr_Qualcomm::Initialize();
    imx_bch4_check_layout(*m_prog_api_p, {m_variant.file, kLineRawBuffer, kLineMarker, kLineLayout},
                          m_mainarea_sz_bytes, m_page_sz_bytes);

    AllocateSocketPages("m_page_data Malloc\tis not successful.");
    Require(m_DBBT_ImagePage0, m_page_sz_bytes, "m_DBBT_ImagePage0 Malloc is not successful .",
            m_variant.lines.image_page);
    m_DBBT_ImagePage0.fill(0);
    Require(m_DBBT_bb_info, m_dev_blocks, m_variant.texts.no_memory, m_variant.lines.block_info);

    // The image's first page is its first FCB page: the marker position is a
    // 16-bit little-endian number of the control block.
    ReadImagePage(0, m_DBBT_ImagePage0);
    const u32 at = m_variant.marker_byte;
    // Both bytes must lie inside the page, otherwise the position is 0. Bytes 0x2C, 0x01 give
    // 0x012C, that is 300.
    m_bb_marker_byte = at + 1 < m_DBBT_ImagePage0.size() ? load_le16(m_DBBT_ImagePage0.get() + at) : 0;

    ReadPartitionTable();
    TrimToPartitionData(m_variant.file);
    for (u32 i = 0; i < m_variant.extra_commits; ++i)
        m_prog_api_p->SectorSelectCommit();
    AllocateMaps();
}

bool Bch4DbbtScheme::BadBlocksReadNotify()
{
    // When the base returns true, the maps stay unfilled and no DBBT page is built.
    const bool stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!stop) {
        MapBlocks();
        CheckPlacement();
        CreateDBBTPage();
    }
    return stop;
}

void Bch4DbbtScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s)
        MapSocket(s, m_DBBT_create != 0, false, false);
}

void Bch4DbbtScheme::Gen_Ecc_Page(std::span<u8> page)
{
    imx_bch4_gen_ecc_page(*m_prog_api_p, {m_variant.file, kLineRawBuffer, kLineMarker, kLineLayout}, page,
                          m_mainarea_sz_bytes, m_bb_marker_byte);
}

void Bch4DbbtScheme::BuildDbbtHeader(std::span<u8> page, std::span<const u8>, u32 list_pages)
{
    const u32 meta = m_variant.dbbt.meta_bytes;
    std::fill_n(page.begin(), meta, u8{0xFF});
    // The fills come before put_header, which would otherwise lose its fields. With 10 metadata
    // bytes and a 2048-byte main area, bytes 10 to 2057 become 0.
    std::fill_n(page.begin() + meta, m_mainarea_sz_bytes, u8{0});
    dbbt::put_header(page, meta, list_pages);
}

u32 Bch4DbbtScheme::ListDataBytes() const { return ecc::imx_bch4::kMetaBytes + m_mainarea_sz_bytes; }

std::span<const u8> Bch4DbbtScheme::ListData(std::span<const u8> page)
{
    // The returned span views this member, so the next call overwrites it.
    m_list_data.resize(ListDataBytes());
    ecc::imx_bch4::read_page(page, m_mainarea_sz_bytes, m_bb_marker_byte, m_list_data);
    return m_list_data;
}

void Bch4DbbtScheme::TranslateInDevice(u32 logical, u32 physical[4]) const
{
    // With 4096 blocks, 4095 is the last one translated; 4096 yields 4096 four times.
    if (logical >= m_dev_blocks)
        std::fill_n(physical, 4, logical);
    else
        Translate(logical, physical);
}

void Bch4DbbtScheme::ReleaseBuffers()
{
    ReleaseSocketBuffers();
    m_DBBT_ImagePage0.reset();
    m_DBBT_bb_info.reset();
}

} // namespace imx
