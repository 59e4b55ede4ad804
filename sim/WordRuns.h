// Runs of bus words between 8- and 16-bit buffers. A page goes over the simulated bus a word at
// a time; these take a run in blocks of fixed size, through locals, so that the compiler takes
// each block with vector instructions.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/types.h"

namespace sim {

namespace detail {
// to[i] = combine(to[i], from[i]) for each i below n.
template <class To, class From, class Combine>
void each_word(To* to, const From* from, std::size_t n, Combine combine)
{
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::array<From, kBlock> in;
        std::memcpy(in.data(), from + i, sizeof in);
        std::array<To, kBlock> out;
        std::memcpy(out.data(), to + i, sizeof out);
        for (std::size_t k = 0; k < kBlock; ++k)
            out[k] = combine(out[k], in[k]);
        std::memcpy(to + i, out.data(), sizeof out);
    }
    for (; i < n; ++i)
        to[i] = combine(to[i], from[i]);
}
} // namespace detail

// The low byte of each word: what an 8-bit bus carries of it.
inline void narrow_words(u8* to, const u16* from, std::size_t n)
{
    detail::each_word(to, from, n, [](u8, u16 word) { return static_cast<u8>(word); });
}
// Each byte as the word that carries it.
inline void widen_bytes(u16* to, const u8* from, std::size_t n)
{
    detail::each_word(to, from, n, [](u16, u8 byte) -> u16 { return byte; });
}
// Each word ANDed with the byte an 8-bit die drives (its upper bits read as 0).
inline void and_bytes(u16* to, const u8* from, std::size_t n)
{
    detail::each_word(to, from, n, [](u16 word, u8 byte) { return static_cast<u16>(word & byte); });
}

} // namespace sim
