#include "schemes/ftl/mtk_v310_codes.h"

#include <algorithm>
#include <array>
#include <bit>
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

namespace {
// The parity a sector holds as one number: bytes 520 to 525 and bits 0 to 3 of byte 526.
u64 ParityOf(std::span<const u8, kSectorBytes> sector)
{
    u64 p = sector[kMessageBytes + 6] & 0x0Fu;
    for (u32 k = 0; k < 6; ++k)
        p |= u64{sector[kMessageBytes + k]} << (4 + 8 * k);
    return p;
}

u64 ParityOfMessage(std::array<u8, kSectorBytes>& sector)
{
    make_ecc_512_4bit_v31(sector);
    return ParityOf(sector);
}
} // namespace

std::vector<std::array<u8, 2>> MessageBytesOfParity(std::span<const u8, kSectorBytes> sector,
                                                   std::span<const u32> unknown)
{
    std::vector<std::array<u8, 2>> found;
    if (unknown.empty() || unknown.size() > 2 ||
        std::any_of(unknown.begin(), unknown.end(), [](u32 at) { return at >= kMessageBytes; }))
        return found;
    // The parity with the unknown bytes 0, against the parity held: the difference is the
    // unknown bytes' part.
    std::array<u8, kSectorBytes> base;
    std::copy(sector.begin(), sector.end(), base.begin());
    for (const u32 at : unknown)
        base[at] = 0;
    const u64 wanted = ParityOf(sector) ^ ParityOfMessage(base);
    // Each unknown byte's part for each of its values, from the part of each of its bits.
    std::array<std::array<u64, 256>, 2> part{};
    for (std::size_t j = 0; j < unknown.size(); ++j) {
        std::array<u64, 8> bit{};
        for (u32 k = 0; k < 8; ++k) {
            std::array<u8, kSectorBytes> one{};
            one[unknown[j]] = static_cast<u8>(1u << k);
            bit[k] = ParityOfMessage(one);
        }
        for (u32 v = 1; v < 256; ++v)
            part[j][v] = part[j][v & (v - 1)] ^ bit[static_cast<u32>(std::countr_zero(v))];
    }
    for (u32 first = 0; first < 256; ++first) {
        const u64 rest = wanted ^ part[0][first];
        if (unknown.size() == 1) {
            if (rest == 0)
                found.push_back({static_cast<u8>(first), 0});
            continue;
        }
        for (u32 second = 0; second < 256; ++second)
            if (part[1][second] == rest)
                found.push_back({static_cast<u8>(first), static_cast<u8>(second)});
    }
    return found;
}

void SectorParity(std::span<u8> page)
{
    const u32 sectors = SectorCount(static_cast<u32>(page.size()));
    for (u32 s = 0; s < sectors; ++s)
        make_ecc_512_4bit_v31(page.subspan(std::size_t{kSectorBytes} * s).first<kSectorBytes>());
}

} // namespace mtk::v310
