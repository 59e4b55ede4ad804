#include "ecc/bch4_m13.h"

#include "ecc/bch_engine.h"

namespace ecc {

namespace {
constexpr unsigned kM = 13;
constexpr unsigned kT = 4;
constexpr u32 kPoly = 0x2E91; // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
} // namespace

void BCH_4bits_m13(std::span<const u8> data, std::span<u8> parity)
{
    static const BchCode& code = *BchCode::get(kM, kT, kPoly);
    code.encode(data, parity);
}

} // namespace ecc
