/*
 * Puts a bad-block table for each socket in place of the image data on page 0 of the two highest
 * logical blocks. The socket maps send those blocks to good device blocks in the table partition,
 * and the page request then builds each table from the socket's bad-block list. Building a page
 * for programming and laying one for comparison share a single composing step, so both follow the
 * same byte order and sector codes.
 */
#include "schemes/controller_ecc/gmpf_bbt.h"

#include <algorithm>
#include <vector>

#include "bbm/image_data.h"

namespace gmpf {

namespace {
// Host option 8: the byte order of 16-bit data; 0 asks for the bytes of each word swapped.
constexpr int kHostOptionByteOrder = 8;
constexpr u32 kSignatureBytes = 5; // "Bbt0" or "1tbB" and the version
} // namespace

void GmpfBbtScheme::ReadLevels()
{
    GmpfTableScheme::ReadLevels();
    // The table flag is 0 (write the table) or 1: a larger value counts as 1.
    m_variant_word = std::min<u32>(m_variant_word, 1);
}

bbm::DeviceFit GmpfBbtScheme::PageNeeds(const BbtPage& page, const bbm::DeviceShape& device)
{
    if ((page.main_bytes != 0 && device.main_bytes != page.main_bytes) || device.page_bytes() < page.min_page_bytes ||
        (page.max_blocks != 0 && device.blocks > page.max_blocks))
        return bbm::DeviceRefusal{553, kLinePageSize, "Page Size is not supported", page.needs};
    return std::nullopt;
}

void GmpfBbtScheme::CheckGeometry()
{
    if (TablePartitionInUse())
        bbm::RefuseUnfit(*this, PageNeeds(m_bbt_page, bbm::ShapeOf(*this)), m_variant.file);
}

void GmpfBbtScheme::MapTablePartition(int s, u32 k, bool)
{
    // The signed comparison below turns away a one-block partition, and an End of 0xFFFFFFFF too,
    // since that becomes -1 and lies below any ordinary Start.
    const u32 start = m_part_start[k], end = m_part_end[k];
    // The main table on the highest good block of the partition, the mirror on the next one
    // below it; a partition without two good blocks fails the socket.
    const auto tables = static_cast<s32>(end) > static_cast<s32>(start)
                            ? TopGoodBlocks(BadBlockList(s), start, end)
                            : std::nullopt;
    if (!tables) {
        FailTablePartition(s, k);
        return;
    }
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    const u32 main = m_dev_blocks - 1;
    // With 4096 blocks and device block 4095 bad but 4094 and 4093 good, logical 4095 goes to 4094
    // and logical 4094 to 4093.
    map[main] = (*tables)[0];
    map[main - 1] = (*tables)[1];
    if (map[main] != main)
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", Dut(s), static_cast<int>(map[main]));
}

void GmpfBbtScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // The base call comes first because data[0] is read below as the source page for tables built
    // on the image.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < m_dev_blocks - 2 || page != 0)
        return;
    PostPageDataGet(block, page);
    // With the flag at 1 the image's own page goes out unchanged, in gang mode.
    if (m_variant_word != 0)
        return;
    const u8* image = data[0];
    HandOutTablePages(block, mode, data, [&](int s, flashbbt::Table table) { BuildPage(s, table, block, image); });
    if (m_debug_level != 0)
        PostAdded(block, page, data);
}

void GmpfBbtScheme::BuildPage(int s, flashbbt::Table table, u32 block, const u8* image)
{
    const std::span<u8> buf = TablePage(s);
    if (m_bbt_page.from_image)
        std::copy(image, image + m_page_sz_bytes, buf.begin());
    ComposePage(
        buf, table,
        [&](std::span<u8> page) {
            // The number after "Tbl:" is 1 for the main table and 2 for the mirror, counted down
            // from the device's end.
            MarkSocketBadBlocks(s, m_bbt_page.table_bytes, [&](u32 b, u32 at) {
                if (m_debug_level >= m_bbt_page.entry_level)
                    Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(Dut(s)),
                         m_dev_blocks - block, static_cast<int>(b), at, page[at], b % 4);
            });
        },
        s, true);
}

void GmpfBbtScheme::ComposePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries, int s,
                                bool lines)
{
    if (m_bbt_page.signature_at != kNoSignature) {
        const auto& signature = flashbbt::SpareData(table);
        std::copy(signature.begin(), signature.begin() + kSignatureBytes, buf.begin() + m_bbt_page.signature_at);
    }
    // The order matters: the swap has to cover signature and entries alike, and the sector codes
    // come last so that they are formed over the bytes as they will be stored. A 2112-byte page
    // gets four codes; its last 64 bytes are no sector of their own.
    entries(buf);
    if (TablePageSwapped())
        SwapEndianBuff(buf.data(), m_page_sz_bytes);
    for (u32 j = 0; j < m_page_sz_bytes / kSectorBytes; ++j)
        SectorCode(s, j, buf, lines);
}

bool GmpfBbtScheme::TablePageSwapped() const
{
    return m_dev_word_size == 2 &&
           (!m_bbt_page.swap_by_host_order || m_prog_api_p->HostOptionGet(kHostOptionByteOrder) == 0);
}

std::vector<u8> GmpfBbtScheme::TablePageUnder(flashbbt::Table table)
{
    if (!m_bbt_page.from_image)
        return GmpfTableScheme::TablePageUnder(table);
    // A job without an image has no page to build on, so the answer is empty.
    if (!bbm::JobUsesImage(*m_prog_api_p))
        return {};
    const u32 block = table == flashbbt::Table::Main ? m_dev_blocks - 1 : m_dev_blocks - 2;
    return bbm::ImagePage(*m_prog_api_p, block, 0, m_pages_per_blk, m_page_sz_bytes);
}

void GmpfBbtScheme::LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries)
{
    ComposePage(buf, table, entries, 0, false);
}

bool GmpfBbtScheme::TableBlockCandidate(u32 block) const
{
    // Without this check a count of 0 would turn into a huge index.
    if (m_num_parts <= 0)
        return false;
    const auto k = static_cast<u32>(m_num_parts - 1);
    const u32 start = m_part_start[k], end = m_part_end[k];
    // With End 4095 and 80 bad blocks allowed, blocks 4014 to 4095 qualify: 80 that may be bad
    // plus two for the tables. The sum is 64-bit so that it cannot wrap.
    return block >= start && block <= end && u64{block} + 2 + m_blk_bad_max > end;
}

} // namespace gmpf
