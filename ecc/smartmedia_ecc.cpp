#include "ecc/smartmedia_ecc.h"

#include "ecc/hamming.h"

namespace ecc {

SmartMediaCode SmartMediaEcc21(std::span<const u8, 256> section)
{
    const LineColumnParity p = line_column_parity(section);
    // A 256-byte section has no line bit 8, so the two low bits of C stay 1 once inverted.
    return {static_cast<u8>(~interleave_lines(p, 0)), static_cast<u8>(~interleave_lines(p, 4)),
            static_cast<u8>(~columns_and_line(p, 8))};
}

} // namespace ecc
