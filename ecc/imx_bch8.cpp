/*
 * Checks the chunk length, then leaves the encoding to the shared BCH engine with both bit orders
 * set.
 */
#include "ecc/imx_bch8.h"

#include <stdexcept>

#include "ecc/bch_engine.h"

namespace ecc::imx_bch8 {

void encode(std::span<const u8> covered, std::span<u8, kParityBytes> parity)
{
    if (covered.size() != kChunkBytes && covered.size() != kChunkBytes + kMetaBytes)
        throw std::invalid_argument("imx_bch8::encode: a chunk is 512 or 522 bytes");
    // Looked up during the first call that passes the length check, then reused.
    static const BchCode& code = *BchCode::get(kM, kT, kPrimPoly);
    code.encode(covered, parity, {.message = BitOrder::LsbFirst, .parity = BitOrder::LsbFirst});
}

} // namespace ecc::imx_bch8
