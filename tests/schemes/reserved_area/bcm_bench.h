// Helpers of the tests of the schemes with a {magic, count, next} table page: a
// reference binary BCH remainder computed bit by bit from the generator, and
// the bench of one scheme object.
#pragma once

#include <string>

#include "schemes/reserved_area/reserve_bench.h"

namespace bcmtest {

using reservetest::Page;

// The remainder of d(x) * x^56 modulo g(x) (of degree deg, at most 56) as 7
// big-endian bytes; d(x) is the bits of `data`, the first bit the highest
// power.
inline Page BchRemainder(const Page& data, u64 generator, unsigned deg)
{
    u64 r = 0;
    const auto step = [&](unsigned bit) {
        r = (r << 1) | bit;
        if ((r >> deg) & 1u)
            r ^= generator;
    };
    for (const u8 byte : data)
        for (int b = 7; b >= 0; --b)
            step((byte >> b) & 1u);
    for (unsigned i = 0; i < 56; ++i)
        step(0);
    Page out(7);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[out.size() - 1 - i] = static_cast<u8>(r >> (8 * i));
    return out;
}

inline constexpr u64 kGenerator13 = 0x14523043AB86ABull; // GF(2^13), t = 4, degree 52
inline constexpr u64 kGenerator14 = 0x1B98B3A06375B75ull; // GF(2^14), t = 4, degree 56

// The table page of a main-area layout: `stream` from byte 0, zeros to the main
// area's end, the spare area 0xFF with each sector's code (over it and nine
// 0xFF bytes) at spare 16i + 9.
inline Page MainAreaTablePage(const Page& stream, u32 main_bytes, u32 page_bytes, u64 generator, unsigned deg)
{
    Page p(page_bytes, 0x00);
    std::copy(stream.begin(), stream.end(), p.begin());
    std::fill(p.begin() + main_bytes, p.end(), u8{0xFF});
    for (u32 i = 0; i * 512 < main_bytes; ++i) {
        Page covered(p.begin() + 512 * i, p.begin() + 512 * i + 512);
        covered.insert(covered.end(), 9, 0xFF);
        const Page code = BchRemainder(covered, generator, deg);
        std::copy(code.begin(), code.end(), p.begin() + main_bytes + 16 * i + 9);
    }
    return p;
}

// Initialize of scheme `id` on geometry g fails with error 553 from `file` with `message`.
inline void ExpectRefusal(u32 id, const testsupport::Geometry& g, const std::string& file, const std::string& message,
                          const std::string& what)
{
    testsupport::SchemeBench bench;
    auto s = bench.construct(id, g);
    reservetest::ExpectError(testsupport::host_error([&] { s->Initialize(); }), 553, file, message, what);
}

// One device Initialize refuses, and why.
struct Refusal {
    const char* what;
    testsupport::Geometry g;
    std::string message;
};
inline void ExpectRefusals(u32 id, const std::string& file, std::initializer_list<Refusal> cases)
{
    for (const Refusal& c : cases)
        ExpectRefusal(id, c.g, file, c.message, c.what);
}

} // namespace bcmtest
