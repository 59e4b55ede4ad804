// Each socket's DBBT pages, built at power-up from its bad-block list.
#include <algorithm>
#include <array>
#include <utility>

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

void DbbtScheme::CreateDBBTPage()
{
    if (m_DBBT_create == 0)
        return;
    const u32 meta = m_variant.dbbt.meta_bytes;
    const bool v2 = m_variant.dbbt.version == dbbt::Version::V2;
    const u32 capacity = dbbt::list_capacity(ListDataBytes(), meta);
    const bool wide = m_dev_word_size * 8 == 16;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const std::span<const BadBlkTable> list = BadBlockList(s);
        const u32 count = dbbt::listed_count(list, m_DBBT_last_blk);

        const std::span<u8> header = m_DBBT_page[socket].span();
        BuildDbbtHeader(header, v2 ? dbbt::list_pages_v2(count) : dbbt::list_pages(count, m_mainarea_sz_bytes));
        if (v2) {
            // The checksum covers the fingerprint and everything after it up to the first chunk's end.
            dbbt::put_header_v2(header, meta, count);
            std::array<u8, 4> sum{};
            imx_fcb_checksum(*m_prog_api_p, m_variant.fcb, m_debug_level, header, sum,
                             static_cast<int>(meta + dbbt::kFingerprintAt), kV2ChecksumBytes);
            std::copy(sum.begin(), sum.end(), header.begin() + meta);
        }
        ParityPage(header);
        DbbtHeaderEncoded(header);
        if (wide)
            SwapEndianBuff(header.data(), m_page_sz_bytes);

        // V3 leaves an empty list's page erased; V2 writes it with its count of 0.
        const std::span<u8> entries = m_DBBT_BB_page[socket].span();
        std::fill(entries.begin(), entries.end(), u8{0xFF});
        if (count == 0 && !v2)
            continue;
        u32 fits = count;
        if (count > capacity) {
            // The boot ROM would take such a device's remaining bad blocks for good ones.
            PostLine("DBBT too small for %d bad blocks on DUT%d \n", static_cast<int>(count),
                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            fits = capacity;
        }
        if (v2)
            dbbt::fill_list_v2(entries, meta, m_page_size);
        else if (m_variant.dbbt.list_byte0_zero)
            entries[0] = 0x00;
        dbbt::put_list(entries.first(ListDataBytes()), meta, list.first(fits));
        ParityPage(entries);
        if (wide)
            SwapEndianBuff(entries.data(), m_page_sz_bytes);
    }
}

} // namespace imx
