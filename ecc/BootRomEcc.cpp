#include "ecc/BootRomEcc.h"

#include "ecc/bch_engine.h"

namespace {
constexpr unsigned kM = 15;
constexpr u32 kPoly = 0x8003;
constexpr unsigned kT = 16;

constexpr ecc::BchLayout kLayout{
    .message = ecc::BitOrder::LsbFirst,
    .parity = ecc::BitOrder::LsbFirst,
    .parity_reversed = true,
    .align = ecc::Align::Left,
};
} // namespace

void CalBootRomEcc(const unsigned char* data, unsigned char* ecc)
{
    // The field and generator are built on the first call and kept.
    static const ecc::BchCode& code = *ecc::BchCode::get(kM, kT, kPoly);
    code.encode({data, kBootRomEccDataBytes}, {ecc, kBootRomEccParityBytes}, kLayout);
}
