#include "ecc/xsr_ecc.h"

#include <span>

#include "ecc/hamming.h"

namespace ecc::xsr {

namespace {

using Arrangement = u8[3][4];

constexpr Arrangement kGetEcc8 = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};
constexpr Arrangement kGetEcc16 = {{9, 8, 7, 6}, {1, 0, 11, 10}, {5, 4, 3, 2}};
constexpr Arrangement kEccGenM = {{7, 6, 5, 4}, {11, 10, 9, 8}, {3, 2, 1, 0}};

// The parities of the sector packed by `arrangement`, inverted.
void pack_inverted(const u8* data, u32 index_xor, const Arrangement& arrangement, u8* ecc)
{
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, kSectorBytes), index_xor);
    for (unsigned byte = 0; byte < 3; ++byte) {
        unsigned v = 0;
        for (u8 j : arrangement[byte])
            v = (v << 2) | (((p.P >> j) & 1u) << 1) | ((p.Q >> j) & 1u);
        ecc[byte] = static_cast<u8>(~v);
    }
}

} // namespace

void GetECC(const u8* data, u8* ecc, u32 dev_word_size)
{
    pack_inverted(data, 0, dev_word_size == 1 ? kGetEcc8 : kGetEcc16, ecc);
}

void ECC_GenM(u8* ecc, const u8* data) { pack_inverted(data, 3, kEccGenM, ecc); }

} // namespace ecc::xsr
