#include "ecc/imx_bch8.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace ecc::imx_bch8 {

namespace {

constexpr u32 kTopBit = 1u << (kM - 1); // 4096

void need(std::size_t have, std::size_t want, const char* what)
{
    if (have < want)
        throw std::length_error(what);
}

// A vector of 104 bits packed as a row of TgrRows.
std::array<u32, 4> pack(const s32* v)
{
    std::array<u32, 4> w{};
    for (u32 c = 0; c < kParityBits; ++c) {
        if ((v[c] & 1) == 0)
            continue;
        if (c < 96)
            w[c / 32] |= 1u << (31 - c % 32);
        else
            w[3] |= 1u << (kParityBits - 1 - c);
    }
    return w;
}

} // namespace

void generate_gf(std::span<s32> alpah_to, std::span<s32> index_of)
{
    need(alpah_to.size(), kFieldEntries, "generate_gf: alpah_to");
    need(index_of.size(), kFieldEntries, "generate_gf: index_of");
    s32 prim[kM + 1] = {};
    for (u32 i = 0; i <= kM; ++i)
        prim[i] = static_cast<s32>((kPrimPoly >> i) & 1);

    alpah_to[kM] = 0;
    s32 mask = 1;
    for (u32 i = 0; i < kM; ++i) {
        alpah_to[i] = mask;
        index_of[static_cast<std::size_t>(mask)] = static_cast<s32>(i);
        if (prim[i])
            alpah_to[kM] ^= mask;
        mask *= 2;
    }
    index_of[static_cast<std::size_t>(alpah_to[kM])] = static_cast<s32>(kM);
    for (u32 i = kM + 1; i < kN; ++i) {
        const s32 prev = alpah_to[i - 1];
        alpah_to[i] = prev >= static_cast<s32>(kTopBit) ? alpah_to[kM] ^ ((prev ^ static_cast<s32>(kTopBit)) * 2)
                                                        : prev * 2;
        index_of[static_cast<std::size_t>(alpah_to[i])] = static_cast<s32>(i);
    }
    index_of[0] = -1;
}

u32 gen_poly(std::span<const s32> alpah_to, std::span<const s32> index_of, std::span<s32> gen_roots,
             std::span<s32> gen_roots_true, GenCoef& gen)
{
    need(alpah_to.size(), kFieldEntries, "gen_poly: alpah_to");
    need(index_of.size(), kFieldEntries, "gen_poly: index_of");
    need(gen_roots.size(), kFieldEntries, "gen_poly: gen_roots");
    need(gen_roots_true.size(), kFieldEntries, "gen_poly: gen_roots_true");
    std::fill_n(gen_roots.begin(), kFieldEntries, 0);
    std::fill_n(gen_roots_true.begin(), kFieldEntries, 0);
    for (u32 j = 1; j <= 2 * kT; ++j)
        for (u32 k = 0; k < kM; ++k)
            gen_roots_true[(j << k) % kN] = 1;

    u32 roots = 0;
    for (u32 j = 0; j < kN; ++j)
        if (gen_roots_true[j] == 1 && roots + 1 < kFieldEntries)
            gen_roots[++roots] = static_cast<s32>(j);
    if (roots != kParityBits)
        throw std::logic_error("gen_poly: the cosets of 1 .. 16 do not hold 104 roots");

    // Multiply by (x + alpha^e) for each root in turn, starting from x + alpha.
    auto times_alpha_e = [&](s32 c, u32 e) {
        return alpah_to[(static_cast<u32>(index_of[static_cast<std::size_t>(c)]) + e) % kN];
    };
    gen.fill(0);
    gen[0] = 2;
    gen[1] = 1;
    for (u32 i = 2; i <= roots; ++i) {
        const u32 e = static_cast<u32>(index_of[static_cast<std::size_t>(alpah_to[static_cast<u32>(gen_roots[i])])]);
        gen[i] = 1;
        for (u32 j = i - 1; j >= 1; --j)
            gen[j] = gen[j] != 0 ? gen[j - 1] ^ times_alpha_e(gen[j], e) : gen[j - 1];
        gen[0] = times_alpha_e(gen[0], e);
    }
    return roots;
}

void step_matrix(const GenCoef& gen, std::span<s32> tg, std::span<s32> tgr_temp, std::span<s32> tgr, TgrRows& rows)
{
    constexpr u32 R = kParityBits;
    need(tg.size(), R * R, "step_matrix: TG");
    need(tgr_temp.size(), R * R, "step_matrix: TGR_Temp");
    need(tgr.size(), R * R, "step_matrix: TGR");
    std::fill_n(tg.begin(), R * R, 0);
    for (u32 i = 1; i < R; ++i)
        tg[i * R + i - 1] = 1;
    for (u32 i = 0; i < R; ++i)
        tg[i * R + R - 1] = gen[i];

    std::copy_n(tg.begin(), R * R, tgr.begin());
    for (u32 step = 1; step < kStepBits; ++step) {
        for (u32 i = 0; i < R; ++i)
            for (u32 j = 0; j < R; ++j) {
                s32 acc = 0;
                for (u32 k = 0; k < R; ++k)
                    acc ^= tgr[i * R + k] & tg[k * R + j];
                tgr_temp[i * R + j] = acc;
            }
        std::copy_n(tgr_temp.begin(), R * R, tgr.begin());
    }
    for (u32 r = 0; r < R; ++r)
        rows[r] = pack(&tgr[r * R]);
}

void encode(const TgrRows& rows, std::span<const u8> covered, std::span<s32> data_bits, const Lanes& lanes,
            std::span<u8, kParityBytes> parity)
{
    const std::size_t steps = covered.size();
    if (steps != kChunkBytes && steps != kChunkBytes + kMetaBytes)
        throw std::invalid_argument("imx_bch8::encode: a chunk is 512 or 522 bytes");
    const std::size_t bits = 8 * steps;
    need(data_bits.size(), bits, "imx_bch8::encode: dataBits");
    for (const auto& lane : lanes)
        need(lane.size(), steps, "imx_bch8::encode: dataP");

    for (std::size_t q = 0; q < steps; ++q)
        for (u32 b = 0; b < 8; ++b)
            data_bits[bits - 1 - 8 * q - b] = (covered[q] >> b) & 1;
    for (u32 j = 0; j < kLanes; ++j)
        for (std::size_t s = 0; s < steps; ++s)
            lanes[j][s] = data_bits[j + 8 * s];

    std::array<s32, kParityBits> reg{};
    for (std::size_t s = steps; s-- > 0;) {
        std::array<s32, kParityBits> v = reg;
        for (u32 j = 0; j < kLanes; ++j)
            v[kParityBits - kLanes + j] ^= lanes[j][s];
        const std::array<u32, 4> q = pack(v.data());
        for (u32 r = 0; r < kParityBits; ++r) {
            const u32 x = (rows[r][0] & q[0]) ^ (rows[r][1] & q[1]) ^ (rows[r][2] & q[2]) ^ (rows[r][3] & q[3]);
            reg[r] = std::popcount(x) & 1;
        }
    }
    for (u32 i = 0; i < kParityBytes; ++i) {
        u32 byte = 0;
        for (u32 b = 0; b < 8; ++b)
            byte |= static_cast<u32>(reg[kParityBits - 1 - 8 * i - b] & 1) << b;
        parity[i] = static_cast<u8>(byte);
    }
}

} // namespace ecc::imx_bch8
