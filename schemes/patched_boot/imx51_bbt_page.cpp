/*
 * Builds a whole i.MX51 bad-block table page in memory. The list overload turns a bad-block list
 * into table bytes and hands them to the table overload, which sets the order of the page.
 */
#include "schemes/patched_boot/imx51_bbt_page.h"

#include <algorithm>
#include <stdexcept>

#include "bbm/two_bit_table.h"
#include "schemes/patched_boot/patched_bch.h"

namespace patched_boot {

void write_imx51_bbt_page(std::span<u8> page, std::span<const bbm::BadBlkTable> list,
                          const std::array<u8, 8>& signature)
{
    std::array<u8, kImx51BbtBytes> table;
    table.fill(0xFF);
    for (const bbm::BadBlkTable& e : list)
        bbm::SetTwoBitMark(table, e.dwBadBlock);
    write_imx51_bbt_page(page, table, signature);
}

void write_imx51_bbt_page(std::span<u8> page, std::span<const u8, kImx51BbtBytes> table,
                          const std::array<u8, 8>& signature)
{
    if (page.size() < kImx51BbtPageBytes)
        throw std::invalid_argument("i.MX51 table page shorter than its table");
    std::fill(page.begin(), page.end(), u8{0xFF});
    std::copy(table.begin(), table.end(), page.begin());
    std::copy(signature.begin(), signature.end(), page.begin() + kImx51BbtSignature);
    // The code covers bytes 0 .. 519, so it is computed only once table and signature are both in
    // place.
    ECC_Skip_iMX51_8BYTE(page.first(kImx51BbtCode), page.subspan(kImx51BbtCode, kMx51Bch4.code_bytes));
}

} // namespace patched_boot
