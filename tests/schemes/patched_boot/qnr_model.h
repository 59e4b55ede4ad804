// An independent model of the QNR header pages: the i.MX NFC Hamming code worked out bit by bit
// from its definition, and a socket's patched header page worked out from the set of its bad
// blocks (the k-th good block from the bottom or from the top).
#pragma once

#include <cstddef>
#include <iterator>
#include <set>
#include <vector>

#include "platform/types.h"

namespace qnrtest {

// The complemented line and column parities of `bytes` (m address bits): from bit 0 up
// LP2 .. LP(2m - 1), CP0 .. CP5, LP0, LP1, every bit inverted.
inline u32 NfcHamming(const std::vector<u8>& bytes, unsigned m)
{
    std::vector<u32> lp(2 * m, 0);
    u32 cp[6] = {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (!((bytes[i] >> b) & 1))
                continue;
            for (unsigned k = 0; k < m; ++k)
                lp[2 * k + ((i >> k) & 1)] ^= 1;
            cp[0 + (b & 1)] ^= 1;        // bits 0, 2, 4, 6 | 1, 3, 5, 7
            cp[2 + ((b >> 1) & 1)] ^= 1; // bits 0, 1, 4, 5 | 2, 3, 6, 7
            cp[4 + ((b >> 2) & 1)] ^= 1; // bits 0 .. 3 | 4 .. 7
        }
    u32 code = 0;
    unsigned at = 0;
    for (unsigned k = 2; k < 2 * m; ++k)
        code |= lp[k] << at++;
    for (u32 c : cp)
        code |= c << at++;
    code |= lp[0] << at++;
    code |= lp[1] << at++;
    return code ^ ((u32{1} << at) - 1);
}

inline u32 Le32(const std::vector<u8>& p, std::size_t at)
{
    return u32{p[at]} | u32{p[at + 1]} << 8 | u32{p[at + 2]} << 16 | u32{p[at + 3]} << 24;
}
inline void PutLe32(std::vector<u8>& p, std::size_t at, u32 v)
{
    for (std::size_t i = 0; i < 4; ++i)
        p[at + i] = static_cast<u8>(v >> (8 * i));
}
// Page byte of a header field's logical offset: the first chunk's 16 spare bytes lie between.
inline std::size_t At(u32 logical) { return logical <= 512 ? logical : logical + 16; }
inline std::size_t EntryAt(u32 j) { return At(96 + 48 * j + 8); }

// A header over page p: the signature, block field 40, entries 0 to 5 rising (2, 3, 49, 60,
// 1200, 5000), entry 6 below them (7), entries 7 to 14 zero and entry 15 = 2046.
inline void PutRisingHeader(std::vector<u8>& p)
{
    PutLe32(p, 0, 0x400DB1B1);
    PutLe32(p, At(52), 40);
    const u32 entries[] = {2, 3, 49, 60, 1200, 5000, 7};
    for (u32 j = 0; j < 15; ++j)
        PutLe32(p, EntryAt(j), j < std::size(entries) ? entries[j] : 0);
    PutLe32(p, EntryAt(15), 2046);
}

// The k-th good block (from 0) counted up from block 0 (k moved up past every bad block at or
// below where it has got to, so that a header field holding a large number costs no walk over
// it), and down from block `top`.
inline u32 GoodFromBottom(u32 k, const std::set<u32>& bad)
{
    u32 b = k;
    for (u32 x : bad)
        if (x <= b)
            ++b;
    return b;
}
inline u32 GoodFromTop(u32 k, const std::set<u32>& bad, u32 top)
{
    u32 b = top;
    for (;; --b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// A socket's copy of header page `image`: the block field and the rising entries (at most 14,
// those naming device blocks) moved to the socket's good blocks, entry 15 counted from the top,
// the bad-block count, then the code of each of the four chunks.
inline std::vector<u8> PatchedHeader(std::vector<u8> p, const std::set<u32>& bad, u32 dev_blocks)
{
    PutLe32(p, At(52), GoodFromBottom(Le32(p, At(52)), bad));
    PutLe32(p, At(68), static_cast<u32>(bad.size()));
    u32 n = 1;
    while (n < 14 && Le32(p, EntryAt(n)) > Le32(p, EntryAt(n - 1)))
        ++n;
    std::vector<u32> moved;
    for (u32 j = 0; j < n; ++j) {
        const u32 e = Le32(p, EntryAt(j));
        moved.push_back(e < dev_blocks ? GoodFromBottom(e, bad) : e);
    }
    for (u32 j = 0; j < n; ++j)
        PutLe32(p, EntryAt(j), moved[j]);
    const u32 e15 = Le32(p, EntryAt(15));
    if (e15 < dev_blocks)
        PutLe32(p, EntryAt(15), GoodFromTop(dev_blocks - 1 - e15, bad, dev_blocks - 1));
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t chunk = 528 * c;
        const u32 code = NfcHamming(std::vector<u8>(p.begin() + chunk, p.begin() + chunk + 512), 9);
        p[chunk + 518] = static_cast<u8>(code);
        p[chunk + 519] = static_cast<u8>(code >> 8);
        p[chunk + 520] = static_cast<u8>(code >> 16);
    }
    return p;
}

} // namespace qnrtest
