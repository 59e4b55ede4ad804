#include "ecc/Bch16Table.h"

#include <array>

#include "ecc/bch_engine.h"

namespace ecc {

namespace {
constexpr unsigned kM = 14;
constexpr unsigned kT = 16;
constexpr u32 kPoly = 0x7303;
} // namespace

void Bch16TableParityOr(const u8* data, u8* parity)
{
    // The field and generator are built on the first call and kept.
    static const BchCode& code = *BchCode::get(kM, kT, kPoly);
    std::array<u8, kBch16TableParityBytes> own{};
    code.encode({data, kBch16TableDataBytes}, own);
    for (unsigned i = 0; i < kBch16TableParityBytes; ++i)
        parity[i] = static_cast<u8>(parity[i] | own[i]);
}

} // namespace ecc
