/*
 * Gives each socket a relocation table and redirects its listed bad blocks into the reserve. A
 * derived scheme first sets the reserve size and end, checks them and allocates the buffers.
 * BadBlocksReadNotify then builds replacements and table pages from the bad-block lists, and
 * BlockNumTranslate and PageDataGet serve them. m_has_table links the two phases: it is set only
 * once a socket's table is complete.
 */
#include "schemes/reserved_area/relocation_core.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bbm/image_data.h"
#include "ecc/BootRomEcc.h"
#include "ecc/monahans_ecc.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/relocation_table.h"
#include "schemes/reserved_area/reserve_host.h"

namespace reserved_area {

namespace {
constexpr u16 kLineLargePages = 212;
constexpr u16 kLineCodeFits = 247;
constexpr u16 kLineTableSpace = 231;
constexpr u16 kLineNoMemory = 296;
constexpr u16 kLineTranslateRange = 341;
constexpr u16 kLinePageRange = 372;

constexpr u32 kSpareBytes = 64;
constexpr u32 kTablePages = 24; // the table page and the 23 pages below it
constexpr u32 kSectorCodeSpareOffset = 40;
constexpr u32 kOnChipFieldOffset = 8;
constexpr u32 kOnChipFieldBytes = 8;
constexpr u32 kOnChipFieldStride = 16;
} // namespace

bbm::DeviceFit RelocationCore::DeviceNeeds(const bbm::DeviceShape& device)
{
    // The lower limit on pages also keeps m_pages_per_blk - kTablePages in PageDataGet from
    // wrapping.
    if (device.spare_bytes != kSpareBytes || device.pages_per_block < kTablePages)
        return bbm::DeviceRefusal{553, kLineLargePages, "Only Large page devices supportted by this BBM now",
                                  "64 spare bytes a page, 24 or more pages a block"};
    return std::nullopt;
}

void RelocationCore::RequireLargePages() { bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), m_file); }

void RelocationCore::RequireCodeFits()
{
    if (!CodeFits())
        ThrowError(553, kLineCodeFits, m_file, "Only Large page devices supportted by this BBM now");
}

void RelocationCore::RequireTableSpace()
{
    // A table that exactly fills the main area is refused too. The reserve size must be set before
    // this check.
    if (table_bytes(m_rba_blocks) >= m_mainarea_sz_bytes)
        ThrowError(553, kLineTableSpace, m_file, "No Enough space for the BB table\n");
}

void RelocationCore::DeselectReserve()
{
    // R never exceeds the device: the reserve is the device's last R blocks.
    DeselectProgramRange(*m_prog_api_p, m_dev_blocks - m_rba_blocks, m_rba_blocks);
}

void RelocationCore::AllocateBuffers()
{
    for (int s = 0; s < 4; ++s) {
        bool ok = m_table_page_p[s].allocate(m_page_sz_bytes, 0xFF);
        // An empty reserve drops the list instead of asking for zero elements, and that does not
        // count as a failure.
        if (m_rba_blocks == 0)
            m_replace_blk_p[s].reset();
        else
            ok = m_replace_blk_p[s].allocate(m_rba_blocks) && ok;
        if (!ok)
            ThrowError(553, kLineNoMemory, m_file, "No Enough memory allocated\n");
    }
}

void RelocationCore::ThrowOverRange(const char* key, u16 line)
{
    ThrowError(553, line, m_file, strprintf("the value of '%s' is over range!", key).c_str());
}

// With 1024 device blocks and a reserve of 16, an image of 1024 blocks is cut to 1008.
u32 RelocationCore::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_rba_blocks); }

u32 RelocationCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

void RelocationCore::BlockNumTranslate(u32 logical, u32 physical[4]) { BlockNumTranslate(logical, physical, 0); }

void RelocationCore::BlockNumTranslate(u32 logical, u32 physical[4], u32)
{
    for (int s = 0; s < 4; ++s) {
        physical[s] = logical;
        // A socket without a finished table keeps the logical number, as its replacement list may
        // be stale or unfilled.
        if (!m_has_table[s])
            continue;
        // The position in the bad-block list is also the index of the replacement, so the list
        // must be unchanged since BuildSocketTable filled the slots.
        if (const auto j = find_listed(BadBlockList(s), logical))
            physical[s] = m_replace_blk_p[s][*j];
    }
    for (int s = 0; s < 4; ++s)
        if (physical[s] >= m_dev_blocks)
            ThrowError(40, kLineTranslateRange, m_file, nullptr);
}

void RelocationCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ThrowError(40, kLinePageRange, m_file, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Blocks have at least kTablePages pages (Initialize).
    if (block != 0 || page < m_pages_per_blk - kTablePages)
        return;

    // In a 64-page block, page 63 carries the table, and pages 40 to 62 are the ones the fill
    // setting affects.
    if (page == m_pages_per_blk - 1) {
        // Keep the image pointer before the loop, which overwrites data[0] with socket 0's own
        // page.
        const u8* image = data[0];
        const u64 table = table_bytes(m_rba_blocks); // below the main area's end (Initialize)
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s) {
            if (!m_has_table[s]) {
                data[s] = nullptr;
                continue;
            }
            const std::span<u8> buf = m_table_page_p[s].span();
            // The front of the buffer already holds the table from BuildSocketTable; only the
            // bytes behind it come from the image. The spare codes follow, since they may cover
            // the merged page.
            std::copy(image + table, image + m_page_sz_bytes, buf.begin() + static_cast<std::ptrdiff_t>(table));
            if (m_table_ecc_on)
                FillTableSpare(buf);
            data[s] = buf.data();
        }
    } else if (m_force_ff_fill) {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, nullptr);
    }
}

void RelocationCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                 std::vector<std::vector<u8>>& laid)
{
    const u32 reserveStart = m_rba_end - m_rba_blocks;
    // Block 0 may itself be replaced, so its table page can turn up in any reserve block as well.
    if ((block != 0 && (block < reserveStart || block >= m_rba_end)) || page + 1 != m_pages_per_blk ||
        device.size() != m_page_sz_bytes || table_bytes(m_rba_blocks) > m_page_sz_bytes)
        return;
    // Only the count and the pairs are taken from the device; everything else in the page is laid
    // anew from the job.
    const u32 count = load_field(device.Take(2, 2).data(), m_dev_word_size);
    // BuildSocketTable never writes more than m_rba_blocks entries, so a larger count, such as
    // 0xFFFF from an erased field with a reserve of 16, is no table of this job.
    if (count > m_rba_blocks)
        return;
    std::vector<BadBlkTable> list;
    std::vector<u32> replacements;
    for (u32 j = 0; j < count; ++j) {
        const u8* entry = device.Take(4 + 4 * j, 4).data();
        list.push_back({load_field(entry, m_dev_word_size), 0});
        replacements.push_back(load_field(entry + 2, m_dev_word_size));
    }
    const std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, 0, page, m_pages_per_blk, m_page_sz_bytes);
    std::vector<u8> own(m_page_sz_bytes);
    write_relocation_table(own, m_dev_word_size, list, replacements, reserveStart);
    const auto table = static_cast<std::ptrdiff_t>(table_bytes(m_rba_blocks));
    // Same order as in PageDataGet: table, image bytes behind it, then spare codes.
    std::copy(image.begin() + table, image.end(), own.begin() + table);
    if (m_table_ecc_on)
        FillTableSpare(own);
    laid.push_back(std::move(own));
}

void RelocationCore::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, dest, info);
}

bool RelocationCore::BadBlocksReadNotify()
{
    // Cleared before anything can return, so that tables of an earlier run are not used when the
    // base class stops.
    std::fill_n(m_has_table, 4, false);
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = CheckSocketsBeforeTables();
    // The loop goes on after a stop answer, so the remaining sockets still get their tables or
    // their failure line.
    for (int s = 0; s < 4; ++s)
        if (BuildSocketTable(s))
            stop = true;
    return stop;
}

bool RelocationCore::BuildSocketTable(int s)
{
    const BadList list = BadBlockList(s);
    const u32 n = static_cast<u32>(list.size());
    // Tested before the loop because m_replace_blk_p holds just m_rba_blocks slots.
    bool fits = n <= m_rba_blocks;
    for (u32 j = 0; fits && j < n; ++j) {
        // The slot follows list order, but the block put into it follows the bad block's rank in
        // the list. A rank without a replacement fails the socket even when the count fits.
        const std::optional<u32> r = ReplacementOfRank(list, rank_of(list, list[j].dwBadBlock));
        if (r)
            m_replace_blk_p[s][j] = *r;
        fits = r.has_value();
    }
    if (!fits) {
        const std::string line =
            strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n),
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(m_rba_blocks));
        // m_has_table stays false here, so PageDataGet hands this socket no table page.
        return FailSocket(*m_prog_api_p, s, line.c_str());
    }
    BeforeTableWrite();
    // The last argument is the reserve's first block, for example 1008 when the reserve of 16 ends
    // at 1024.
    write_relocation_table(m_table_page_p[s].span(), m_dev_word_size, list,
                           m_replace_blk_p[s].span().first(n), m_rba_end - m_rba_blocks);
    m_has_table[s] = true;
    return false;
}

std::optional<u32> RelocationCore::ReplacementOfRank(BadList list, u32 r) { return walk_down(list, m_rba_end, r); }

// --- spare-area codes ---

bool RelocationCore::SectorCodesFit() const
{
    // Four sectors with 6-byte codes take spare bytes 40 to 63, which just fits a 64-byte spare
    // area.
    return kSectorCodeSpareOffset + u64{kMonahansCodeBytes} * (m_mainarea_sz_bytes / kMonahansSectorBytes) <=
           m_spare_sz_bytes;
}

// Writes without a bounds check, so SectorCodesFit must hold. The main area must be final, as each
// code is worked out from it.
void RelocationCore::PlaceSectorCodes(std::span<u8> page, const SectorCode& code, bool exchange_pairs)
{
    u8* spare = page.data() + m_mainarea_sz_bytes;
    std::array<u8, kMonahansCodeBytes> c{};
    for (u32 k = 0; k < m_mainarea_sz_bytes / kMonahansSectorBytes; ++k) {
        code(page.data() + kMonahansSectorBytes * k, c.data());
        place_code6(spare + kSectorCodeSpareOffset + kMonahansCodeBytes * k, c.data(), exchange_pairs);
    }
}

bool RelocationCore::OnChipFieldsFit() const
{
    return u64{kOnChipFieldStride} * (m_mainarea_sz_bytes / kMonahansSectorBytes) <= m_spare_sz_bytes;
}

void RelocationCore::ClearOnChipFields(std::span<u8> page)
{
    u8* spare = page.data() + m_mainarea_sz_bytes;
    // Four sectors clear spare bytes 8 to 15, 24 to 31, 40 to 47 and 56 to 63; the bytes between
    // keep their content.
    for (u32 k = 0; k < m_mainarea_sz_bytes / kMonahansSectorBytes; ++k)
        std::fill_n(spare + kOnChipFieldOffset + kOnChipFieldStride * k, kOnChipFieldBytes, u8{0xFF});
}

bool RelocationCore::BootRomParityFits() const
{
    return m_page_sz_bytes >= kBootRomEccDataBytes &&
           m_spare_sz_bytes >= kBootRomParitySpareOffset + kBootRomEccParityBytes;
}

// The parity is worked out over `encoded`, which need not point into `page`, so a caller can pass
// the data in another arrangement. BootRomParityFits must hold for the spare area.
void RelocationCore::PlaceBootRomParity(std::span<u8> page, const u8* encoded)
{
    std::array<u8, kBootRomEccParityBytes> parity{};
    CalBootRomEcc(encoded, parity.data());
    place_boot_rom_parity(page.data() + m_mainarea_sz_bytes, parity.data(), m_dev_word_size);
}

} // namespace reserved_area
