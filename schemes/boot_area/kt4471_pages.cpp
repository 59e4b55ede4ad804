/*
 * Turns partition settings into the 32-bit words of the generated pages and lays such words out as
 * bytes. The header and record builders deliver words in the machine's own byte order, and
 * put_le_words alone fixes the byte order, so a record is built first and placed second. Nothing
 * is kept between calls.
 */
#include "schemes/boot_area/kt4471_pages.h"

#include <algorithm>

#include "platform/endian.h"

namespace boot_area::kt4471 {

namespace {
// Words 0 to 19 of the header; words 1, 2 and 3 are the partition's and stand here as 0.
using HeaderHead = std::array<u32, 20>;
constexpr std::array<HeaderHead, 3> kHeaders = {{
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189, 0x00070004},
}};
} // namespace

bool fill_boot_header(BootHeader words, u32 version, u32 start_boot_addr, const Partition& p)
{
    // The version is the row index into kHeaders, so the table's length sets which versions are
    // accepted.
    if (version >= kHeaders.size())
        return false;
    // The table supplies 20 words, so clearing first leaves words 20 to 127 at 0 whatever the
    // buffer held before.
    std::fill(words.begin(), words.end(), 0u);
    const HeaderHead& head = kHeaders[version];
    std::copy(head.begin(), head.end(), words.begin());
    // The partition's words must follow the copy, which puts 0 in these three places.
    words[1] = start_boot_addr;
    words[2] = p.size_pages;
    words[3] = p.start_blk;
    return true;
}

RscRecord rsc_record(const Partition& rsc, const CompanionRecord& companion, u32 physical_start)
{
    return {rsc.attr_low,      companion.start_blk, companion.start_page, companion.size_bytes,
            physical_start,    rsc.start_page,      rsc.size_pages,       rsc.size_bytes};
}

DspRecord dsp_record(const Partition& dsp, u32 physical_start, u32 checksum)
{
    return {physical_start, dsp.size_pages, dsp.size_bytes, checksum};
}

DspCompanionRecord dsp_companion_record(const Partition& companion, u32 physical_start)
{
    return {physical_start, 0, companion.size_pages, companion.size_bytes, 1, 1};
}

void put_le_words(std::span<u8> page, std::size_t at, std::span<const u32> words)
{
    // The caller must leave 4 bytes in the page for each word, as subspan requires. Eight words
    // placed at 452 fill bytes 452 to 483.
    for (u32 w : words) {
        store_le32(page.subspan(at, 4).data(), w);
        at += 4;
    }
}

} // namespace boot_area::kt4471
