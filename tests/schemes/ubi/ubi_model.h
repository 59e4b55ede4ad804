// Independent models of the pages the UBI schemes build, for their tests: the CRC-32 by its
// bit-serial definition and the BCH-4 parity by plain polynomial division.
#pragma once

#include <span>
#include <vector>

#include "tests/ecc/bch_reference.h"

namespace ubitest {

using Bytes = std::vector<u8>;

// Reflected CRC-32 (0x04C11DB7), register preset to all ones, no final complement.
inline u32 ModelCrc32(std::span<const u8> bytes)
{
    u32 r = 0xFFFFFFFF;
    for (u8 b : bytes) {
        r ^= b;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return r;
}

// The 7 BCH-4 parity bytes of a 512-byte chunk: GF(2^14), x^14 + x^12 + x^11 + x + 1, t = 4; the
// message is the chunk and nine 0xFF bytes, most significant bit first; the remainder's bits
// from x^55 down, most significant bit first.
inline Bytes ModelBch4(Bytes message)
{
    message.insert(message.end(), 9, 0xFF);
    static const bchref::Bits g = bchref::generator(14, 0x5803, 4);
    const bchref::Bits r = bchref::remainder(bchref::stream_of(message, false), g);
    Bytes p(7, 0);
    for (unsigned s = 0; s < 56; ++s)
        if (r[55 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | 0x80u >> (s % 8));
    return p;
}

// A template page of scheme 250 for a page of `main` + `spare` bytes: the erase-counter header,
// each 4-byte group as UBI stores it reversed (image_seq as the image has it), the CRC-32 over
// UBI's byte order least significant byte first, BCH-4 parity at spare 9 + 16c.
inline Bytes ModelVorpaTemplate(u32 main, u32 spare, const Bytes& seq)
{
    Bytes ubi(60, 0); // UBI's big-endian header
    const u8 head[] = {0x55, 0x42, 0x49, 0x23, 0x01};
    std::copy(std::begin(head), std::end(head), ubi.begin());
    ubi[18] = 0x08;
    ubi[22] = 0x10;
    for (int k = 0; k < 4; ++k)
        ubi[24 + k] = seq[3 - k]; // turned back with its group, as the CRC sees it
    const u32 crc = ModelCrc32(ubi);
    Bytes page(main + spare, 0xFF);
    for (std::size_t i = 0; i < 60; ++i)
        page[i] = ubi[(i / 4) * 4 + 3 - i % 4];
    for (int k = 0; k < 4; ++k)
        page[60 + k] = static_cast<u8>(crc >> (8 * k));
    for (u32 c = 0; c * 512 < main; ++c) {
        const Bytes p = ModelBch4(Bytes(page.begin() + 512 * c, page.begin() + 512 * (c + 1)));
        std::copy(p.begin(), p.end(), page.begin() + main + 9 + 16 * c);
    }
    return page;
}

} // namespace ubitest
