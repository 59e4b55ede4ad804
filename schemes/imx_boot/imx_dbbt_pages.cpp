// Each socket's DBBT pages, built at power-up from its bad-block list.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "platform/endian.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

namespace {
// A V2 DBBT page's checksum: bytes 14 to 521.
constexpr int kV2ChecksumBytes = 508;
} // namespace

void DbbtScheme::SwapEndianBuff(u8* buf, u32 len)
{
    for (u32 i = 0; i + 1 < len; i += 2)
        std::swap(buf[i], buf[i + 1]);
}

bool DbbtScheme::BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries)
{
    const u32 meta = m_variant.dbbt.meta_bytes;
    const bool v2 = m_variant.dbbt.version == dbbt::Version::V2;
    std::fill(page.begin(), page.end(), u8{0xFF});
    // V3 leaves an empty list's page erased; V2 writes it with its count of 0.
    if (entries.empty() && !v2)
        return false;
    if (v2)
        dbbt::fill_list_v2(page, meta, m_page_size);
    else if (m_variant.dbbt.list_byte0_zero)
        page[0] = 0x00;
    dbbt::put_list(page.first(ListDataBytes()), meta, entries);
    return true;
}

void DbbtScheme::BuildHeaderPage(std::span<u8> header, u32 count, bool checksum, std::span<const u8> templ)
{
    const u32 meta = m_variant.dbbt.meta_bytes;
    const bool v2 = m_variant.dbbt.version == dbbt::Version::V2;
    BuildDbbtHeader(header, templ, v2 ? dbbt::list_pages_v2(count) : dbbt::list_pages(count, m_mainarea_sz_bytes));
    if (v2)
        dbbt::put_header_v2(header, meta, count);
    if (v2 && checksum) {
        // The checksum covers the fingerprint and everything after it up to the first chunk's end.
        std::array<u8, 4> sum{};
        imx_fcb_checksum(*m_prog_api_p, m_variant.fcb, m_debug_level, header, sum,
                         static_cast<int>(meta + dbbt::kFingerprintAt), kV2ChecksumBytes);
        std::copy(sum.begin(), sum.end(), header.begin() + meta);
    }
    ParityPage(header);
}

bool DbbtScheme::BuildEncodedListPage(std::span<u8> page, std::span<const BadBlkTable> entries)
{
    if (!BuildListPage(page, entries))
        return false;
    ParityPage(page);
    return true;
}

void DbbtScheme::CreateDBBTPage()
{
    if (m_DBBT_create == 0)
        return;
    const u32 capacity = dbbt::list_capacity(ListDataBytes(), m_variant.dbbt.meta_bytes);
    const bool wide = m_dev_word_size * 8 == 16;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const std::span<const BadBlkTable> list = BadBlockList(s);
        const u32 count = dbbt::listed_count(list, m_DBBT_last_blk);

        const std::span<u8> header = m_DBBT_page[socket].span();
        BuildHeaderPage(header, count, true, DbbtTemplate());
        DbbtHeaderEncoded(header);
        if (wide)
            SwapEndianBuff(header.data(), m_page_sz_bytes);

        const std::span<u8> entries = m_DBBT_BB_page[socket].span();
        u32 fits = count;
        if (count > capacity) {
            // The boot ROM would take such a device's remaining bad blocks for good ones.
            PostLine("DBBT too small for %d bad blocks on DUT%d \n", static_cast<int>(count),
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            fits = capacity;
        }
        if (BuildEncodedListPage(entries, list.first(fits)) && wide)
            SwapEndianBuff(entries.data(), m_page_sz_bytes);
    }
}

// Socket index 0's pages as a power-up builds them, for a list of one entry, are what every
// socket's pages hold but for the list and the fields that count it, which lie in the first
// chunk.
bool DbbtScheme::OwnPageWithMarkByte(u32& block, u32& page)
{
    if (DbbtAreaBlocks() == 0 || m_dev_word_size != 1)
        return false;
    const BadBlkTable one[] = {{m_dev_blocks - 1, 0}};
    BuildHeaderPage(m_DBBT_page[0].span(), 1, false, DbbtTemplate());
    const bool header = ShowsMark(m_DBBT_page[0].span());
    const bool list = !header && BuildEncodedListPage(m_DBBT_BB_page[0].span(), one) &&
                      ShowsMark(m_DBBT_BB_page[0].span());
    if (!header && !list)
        return false;
    block = DbbtFirstBlock();
    page = DbbtHeaderPage() + (list ? kListPageAfter : 0);
    return true;
}

void DbbtScheme::LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                             std::vector<std::vector<u8>>& laid)
{
    const auto i = static_cast<std::size_t>(socket);
    const bool list = IsDbbtPage(block, page, true);
    if (DbbtAreaBlocks() == 0 || socket >= 4 || device.size() != m_page_sz_bytes ||
        (!list && !IsDbbtPage(block, page, false)))
        return;
    const bool readBack = m_DBBT_bb_info && m_DBBT_listed[i];
    // No DBBT read back: the list page is not laid.
    if (!readBack && list)
        return;
    const bool wide = m_dev_word_size * 8 == 16;
    const auto lay = [&](std::vector<u8> own) {
        if (wide)
            SwapEndianBuff(own.data(), m_page_sz_bytes);
        laid.push_back(std::move(own));
    };
    if (list) {
        std::vector<u8> own(m_page_sz_bytes, 0xFF);
        if (BuildEncodedListPage(own, ReadBackEntries(socket)))
            lay(std::move(own));
        return;
    }
    // The template bytes a DBBT page keeps are the device page's: the page an earlier job built
    // over another image's template is laid as it wrote it. A 16-bit bus holds the page with its
    // byte pairs exchanged: there the image's template stands.
    std::vector<u8> templ;
    if (wide) {
        const std::span<const u8> image = DbbtTemplate();
        templ.assign(image.begin(), image.end());
    } else if (!DeviceTemplate(device, templ)) {
        return;
    }
    // The entries the DBBT page counts: those of the DBBT read back. Without one, a version-3
    // DBBT page counts list pages alone, so each count it may carry is laid; a version-2 page
    // counts its entries, a field of the device page (on an 8-bit bus), whose list-page count and
    // checksum follow.
    std::vector<u32> counts;
    const u32 capacity = dbbt::list_capacity(ListDataBytes(), m_variant.dbbt.meta_bytes);
    if (readBack) {
        counts.push_back(static_cast<u32>(ReadBackEntries(socket).size()));
    } else if (m_variant.dbbt.version == dbbt::Version::V3) {
        const u32 perPage = std::max<u32>(m_mainarea_sz_bytes / 4, 1);
        for (u32 count = 0; count <= capacity; count = count == 0 ? 1 : count + perPage)
            counts.push_back(count);
    } else if (!wide) {
        const std::span<const u8> count = device.Take(m_variant.dbbt.meta_bytes + dbbt::kCountV2At, 4);
        if (count.size() == 4 && load_le32(count.data()) <= capacity)
            counts.push_back(load_le32(count.data()));
    }
    for (const u32 count : counts) {
        std::vector<u8> own(m_page_sz_bytes, 0xFF);
        BuildHeaderPage(own, count, true, templ);
        lay(std::move(own));
    }
}

std::vector<DbbtScheme::BadBlkTable> DbbtScheme::ReadBackEntries(u32 socket) const
{
    std::vector<BadBlkTable> entries;
    for (u32 b = 0; b < m_dev_blocks && b < m_DBBT_bb_info.size(); ++b)
        if (m_DBBT_bb_info[b] & (1u << socket))
            entries.push_back({b, 0});
    return entries;
}

bool DbbtScheme::ShowsMark(std::span<const u8> page)
{
    const u16* descriptor = HasSpecialBBmark() ? GetSpecialBBmark() : nullptr;
    return dbbt::shows_mark(page, m_mainarea_sz_bytes, descriptor, descriptor ? 0 : m_mark_place.spare_byte);
}

} // namespace imx
