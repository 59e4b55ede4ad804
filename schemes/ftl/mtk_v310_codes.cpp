#include "schemes/ftl/mtk_v310_codes.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "ecc/bch_engine.h"

namespace mtk::v310 {

namespace {

constexpr unsigned kM = 13;
constexpr unsigned kT = 4;
constexpr u32 kPoly = 0x201B; // x^13 + x^4 + x^3 + x + 1
constexpr unsigned kParityBits = 52;

// Message bytes least significant bit first, the first byte the highest powers; the parity
// from its highest coefficient down, each byte filled from bit 0.
constexpr ecc::BchLayout kLayout{.message = ecc::BitOrder::LsbFirst, .parity = ecc::BitOrder::LsbFirst};

const ecc::BchCode& code()
{
    static const ecc::BchCode* const c = [] {
        const ecc::BchCode* p = ecc::BchCode::get(kM, kT, kPoly);
        if (p == nullptr || p->parity_bits() != kParityBits)
            throw std::logic_error("V310 BCH code over GF(2^13) without 52 parity bits");
        return p;
    }();
    return *c;
}

} // namespace

void ConvertFormat(std::span<u8> out, std::span<const u8> image_page, u32 main_bytes)
{
    const u32 sectors = SectorCount(static_cast<u32>(std::min(out.size(), image_page.size())));
    for (u32 s = 0; s < sectors; ++s) {
        const std::size_t data = std::size_t{kSectorData} * s;
        const std::size_t spare = std::size_t{main_bytes} + std::size_t{kSectorSpare} * s;
        if (data + kSectorData > main_bytes || spare + kSectorSpare > image_page.size())
            break;
        u8* dst = out.data() + std::size_t{kSectorBytes} * s;
        std::copy_n(image_page.data() + data, kSectorData, dst);
        std::copy_n(image_page.data() + spare, kSectorSpare, dst + kSectorData);
    }
}

void make_ecc_512_4bit_v31(std::span<u8, kSectorBytes> sector)
{
    std::array<u8, 7> parity{};
    code().encode(sector.first(kMessageBytes), parity, kLayout);
    std::copy_n(parity.begin(), 6, sector.begin() + kMessageBytes);
    u8& last = sector[kMessageBytes + 6];
    last = static_cast<u8>((last & 0xF0) | (parity[6] & 0x0F));
}

void SectorParity(std::span<u8> page)
{
    const u32 sectors = SectorCount(static_cast<u32>(page.size()));
    for (u32 s = 0; s < sectors; ++s)
        make_ecc_512_4bit_v31(page.subspan(std::size_t{kSectorBytes} * s).first<kSectorBytes>());
}

} // namespace mtk::v310
