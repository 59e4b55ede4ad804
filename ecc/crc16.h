// 16-bit cyclic redundancy checks of table pages.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

// CRC-16 with generator 0x1021 taken bit-reflected (0x8408), register preset 0xFFFF, no final
// inversion (the CRC-16/MCRF4XX parameters; "123456789" gives 0x6F91), a byte at a time by
// table.
u16 crc16_mcrf4xx(std::span<const u8> bytes);

// CRC-16 with generator `poly` and register preset `init`, each byte entering most significant
// bit first, no reflection and no final inversion. With poly 0x8005 and init 0x4F4E (the WFRN
// table pages) "123456789" gives 0x2771.
u16 crc16_msb_first(std::span<const u8> bytes, u16 poly, u16 init);

} // namespace ecc
