/*
 * Skips bad blocks and, at offset zero, puts a page listing a socket's bad blocks on that socket's
 * first good block. Initialize reads the offset and allocates one page buffer per socket;
 * BadBlocksReadNotify must fill these before PageDataGet hands them out. Block translation, page
 * data and the replaced-page test all find the table as the last logical block of
 * NumBlocksProgGet, so a change to that count moves the table for all of them. LayOwnPages works
 * backwards: it recovers the list from a device page and lays the page again through TablePageLay.
 */
#include "schemes/bbt/grendix_core.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace grendix {

namespace {
// Initialize's refusals, each with a line of its own.
constexpr u16 kLineListRoom = 30;
constexpr u16 kLineNoMemory = 40;
constexpr u16 kLineOffsetRoom = 47;
constexpr u16 kLineRange = 0;
constexpr u32 kSignatureBytes = 13;
constexpr u32 kCountAt = 16;
} // namespace

void GrendixSkip::Initialize()
{
    BadBlockMgr::Initialize();
    // A list that outgrows the page would be written past its end.
    if (bbt::ListEnd(m_variant.list, m_blk_bad_max) > PageBytes()) {
        // An offset at or past the page's end gives 0 here, since the unsigned subtraction would
        // wrap.
        const u32 room = PageBytes() > m_variant.list.offset
                             ? (PageBytes() - m_variant.list.offset) / m_variant.list.entry_bytes
                             : 0;
        ThrowError(553, kLineListRoom, m_variant.file,
                   strprintf("Too many bad blocks for the bad block table page. \"BB: max allowed\" = %u, and the "
                             "page holds %u.",
                             m_blk_bad_max, room)
                       .c_str());
    }
    // A repeated Initialize keeps the buffers it already has. New ones are not cleared, so their
    // bytes mean nothing until TablePageBuild runs.
    for (std::unique_ptr<u8[]>& page : m_TablePage_p)
        if (!page) {
            page.reset(new (std::nothrow) u8[PageBytes()]);
            if (!page)
                ThrowError(553, kLineNoMemory, m_variant.file, "Malloc is not successful.");
        }
    // Zero stands when the key is absent, which selects the layout with a table. HasTable, Room
    // and the block counts depend on this value, so it is set before the table block is selected
    // below.
    m_Offset = 0;
    if (u32 v = 0; m_prog_api_p->SFValueGet(m_spec_func_offset, &v))
        m_Offset = v;
    // An offset that leaves no block for the image would wrap the counts.
    if (u64{m_dev_blocks} < u64{m_Offset} + m_blk_bad_max + 1)
        ThrowError(553, kLineOffsetRoom, m_variant.file,
                   strprintf("\"%s\" = %u with \"BB: max allowed\" = %u leaves no block for the image.",
                             m_spec_func_offset, m_Offset, m_blk_bad_max)
                       .c_str());
    if (m_variant.table_ends_image || HasTable()) {
        const u32 table = NumBlocksProgGet() - 1;
        m_prog_api_p->SectorSelectSet(1, table, true);
        m_prog_api_p->SectorSelectSet(0, table, true);
        m_prog_api_p->SectorSelectCommit();
    }
}

void GrendixSkip::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // With a table, logical 0 goes to good block 1 (counted from 0) and the last logical block to
    // good block 0. With offset 2, logical 0 goes to good block 3.
    if (HasTable() && logical == NumBlocksProgGet() - 1)
        BBMgr_Skip::BlockNumTranslate(0, physical);
    else
        BBMgr_Skip::BlockNumTranslate(logical + m_Offset + 1, physical);
}

// With 1024 blocks, a reserve of 20 and offset 0, Room is 1004. A 500-block image then gives 501
// with the table added, or 500 where the table takes the image's last block; a 2000-block image
// gives 1005 either way.
u32 GrendixSkip::NumBlocksProgGet()
{
    const u32 table = HasTable() ? 1 : 0;
    if (m_variant.table_ends_image)
        return m_img_blocks < Room() ? m_img_blocks : Room() + table;
    return std::min(m_img_blocks, Room()) + table;
}

u32 GrendixSkip::NumBlocksReadGet() { return std::min(m_img_blocks, Room()); }

void GrendixSkip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (NumBlocksProgGet() < block || m_pages_per_blk < page)
        ThrowError(40, kLineRange, m_variant.file, nullptr);
    if (HasTable() && block == NumBlocksProgGet() - 1) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_TablePage_p[s].get();
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool GrendixSkip::ImagePageReplaced(u32 block, u32)
{
    return HasTable() && block == NumBlocksProgGet() - 1;
}

bool GrendixSkip::BadBlocksReadNotify()
{
    // When the base returns true, the table pages are left as they were.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (int s = 0; s < 4; ++s)
        TablePageBuild(s);
    return false;
}

void GrendixSkip::TablePageBuild(int s)
{
    std::vector<u32> blocks;
    for (const BadBlkTable& e : BadBlockList(s))
        blocks.push_back(e.dwBadBlock);
    TablePageLay({m_TablePage_p[s].get(), PageBytes()}, blocks);
}

void GrendixSkip::TablePageLay(std::span<u8> out, std::span<const u32> list) const
{
    std::ranges::fill(out, u8{0xFF});
    std::memcpy(out.data(), m_variant.signature, kSignatureBytes);
    out[kSignatureBytes] = 0;
    const u32 count = static_cast<u32>(list.size()) + 1;
    // This range includes the count's own bytes, so the zeros must go in before the count is
    // stored.
    std::fill(out.begin() + kCountAt, out.begin() + m_variant.list.offset, u8{0});
    if (m_variant.count_bytes == 1)
        out[kCountAt] = static_cast<u8>(count);
    else
        store_le16(out.data() + kCountAt, static_cast<u16>(count));
    bbt::WriteList(out, m_variant.list, list);
}

void GrendixSkip::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    if (!HasTable() || page >= m_pages_per_blk || device.size() != PageBytes())
        return;
    // The count is n + 1 in one or two bytes; a list that long must fit the page.
    const std::span<const u8> count = device.Take(kCountAt, m_variant.count_bytes);
    if (count.size() != m_variant.count_bytes)
        return;
    const u32 modulo = m_variant.count_bytes == 1 ? 0x100 : 0x10000;
    const u32 stored = m_variant.count_bytes == 1 ? count[0] : load_le16(count.data());
    // Undoes the plus one within the field's width: a stored 4 gives 3, and a one-byte 0 gives
    // 255, the count whose plus one wrapped.
    const u32 n = (stored + modulo - 1) % modulo;
    if (bbt::ListEnd(m_variant.list, n) > PageBytes())
        return;
    bbt::ListLayout entries = m_variant.list;
    // The bytes taken already begin at the first entry, so the layout's offset must not be applied
    // again.
    entries.offset = 0;
    const std::vector<u32> list =
        bbt::ReadList(device.Take(m_variant.list.offset, n * m_variant.list.entry_bytes), entries, n);
    // The list is ascending, and the table lies on the first block it does not hold.
    u32 first = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] >= m_dev_blocks || (i > 0 && list[i] <= list[i - 1]))
            return;
        // In an ascending list, first moves on only while the entries run 0, 1, 2 without a gap:
        // {0, 1, 5} ends at 2, {1, 5} stays at 0.
        if (list[i] == first)
            ++first;
    }
    // A short list, or one that puts the table on another block, lays nothing.
    if (list.size() != n || first != block)
        return;
    TablePageLay(laid.emplace_back(PageBytes()), list);
}

} // namespace grendix
