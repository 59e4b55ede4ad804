// Models of the iMX DBBT schemes' pages for their tests, worked out from the page formats
// without the schemes' or the codecs' code: the FCB page the image brings, the DBBT page and the
// list page of a socket, the BCH-4 raw page layout (bit stream of chunks and their remainders by
// plain division) and the BCH-8 parity placed after each chunk.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/types.h"
#include "tests/ecc/bch_reference.h"
#include "tests/schemes/bbt/bch8_parity.h"

namespace imxmodel {

using Page = std::vector<u8>;

inline void put32(Page& p, std::size_t at, u32 v)
{
    for (std::size_t i = 0; i < 4; ++i)
        p[at + i] = static_cast<u8>(v >> (8 * i));
}

// The 5-bit FCB parity code: the exclusive or of the codes of the bits set.
inline u8 fcb_parity(u8 d)
{
    static const u8 kBit[8] = {0x1C, 0x16, 0x13, 0x19, 0x1A, 0x07, 0x15, 0x0E};
    u8 p = 0;
    for (int b = 0; b < 8; ++b)
        if (d & (1u << b))
            p ^= kBit[b];
    return p;
}

// A valid FCB page whose bytes 156 and 157 (control block bytes 144, 145) hold `marker`, and
// `alt_marker` at bytes 136, 137.
inline Page fcb_page(std::size_t bytes, u32 marker, u32 alt_marker)
{
    Page p(bytes, 0xFF);
    for (std::size_t i = 16; i < 524; ++i)
        p[i] = static_cast<u8>(i * 7 + 3);
    p[136] = static_cast<u8>(alt_marker);
    p[137] = static_cast<u8>(alt_marker >> 8);
    p[156] = static_cast<u8>(marker);
    p[157] = static_cast<u8>(marker >> 8);
    u32 sum = 0;
    for (std::size_t i = 16; i < 524; ++i)
        sum += p[i];
    put32(p, 12, ~sum);
    for (std::size_t i = 0; i < 512; ++i)
        p[524 + i] = fcb_parity(p[12 + i]);
    return p;
}

// The list-page count a DBBT of n entries announces.
inline u32 list_pages(u32 n, u32 main) { return (4 * n + main - 1) / main; }

// The BCH-4 raw page of logical page `in` (10 metadata bytes, `main` main bytes): chunks of the
// metadata and 512 main bytes, then of 512 main bytes, each followed by its 52 remainder bits,
// all as one stream least significant bit first; the marker byte pair into byte 0 (and set in
// the last chunk's parity), byte `main` and the bytes after the stream 0xFF.
inline Page bch4_raw_page(const Page& in, u32 main, u32 marker, std::size_t page_bytes)
{
    static const bchref::Bits g = bchref::generator(13, 0x201B, 4);
    Page msg(in.begin(), in.begin() + 10 + main);
    msg[0] = static_cast<u8>((msg[10 + marker] >> 4) | (msg[10 + marker + 1] << 4));
    bchref::Bits stream;
    for (u32 c = 0; c < main / 512; ++c) {
        const std::size_t from = c == 0 ? 0 : 10 + 512 * c, len = c == 0 ? 522 : 512;
        Page chunk(msg.begin() + static_cast<long>(from), msg.begin() + static_cast<long>(from + len));
        const bchref::Bits data = bchref::stream_of(chunk, true);
        stream.insert(stream.end(), data.begin(), data.end());
        if (c == main / 512 - 1) {
            chunk[marker - 512 * c] |= 0xF0;
            chunk[marker - 512 * c + 1] |= 0x0F;
        }
        const bchref::Bits r = bchref::remainder(bchref::stream_of(chunk, true), g);
        for (std::size_t k = 0; k < 52; ++k)
            stream.push_back(r[51 - k]);
    }
    Page out(page_bytes, 0xFF);
    std::fill(out.begin(), out.begin() + static_cast<long>(stream.size() / 8), u8{0});
    for (std::size_t s = 0; s < stream.size(); ++s)
        if (stream[s])
            out[s / 8] = static_cast<u8>(out[s / 8] | (1u << (s % 8)));
    out[main] = 0xFF;
    return out;
}

// The BCH-8 page: 13 parity bytes after the first 524 bytes and after each further 512.
inline Page bch8_page(Page p)
{
    const Page source = p;
    for (std::size_t k = 0; k < p.size() / 512; ++k) {
        const std::size_t from = k == 0 ? 0 : 537 + 525 * (k - 1), len = k == 0 ? 524 : 512;
        const Page parity = bbttest::Bch8Parity(Page(source.begin() + static_cast<long>(from),
                                                     source.begin() + static_cast<long>(from + len)),
                                                true);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<long>(from + len));
    }
    return p;
}

// Scheme 349's BCH-8 page: the first chunk's parity over two zero bytes and bytes 0 to 521, at
// 522; each further chunk's over its 512 bytes, after them; 0xFF at 525 n + 10 and 525 n + 11.
inline Page b8_page(Page p)
{
    const Page source = p;
    const std::size_t n = p.size() / 512;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t from = k == 0 ? 0 : 535 + 525 * (k - 1), len = k == 0 ? 522 : 512;
        Page msg(k == 0 ? 2 : 0, 0x00);
        msg.insert(msg.end(), source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(from + len));
        const Page parity = bbttest::Bch8Parity(msg, true);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<long>(from + len));
    }
    p[525 * n + 10] = 0xFF;
    p[525 * n + 11] = 0xFF;
    return p;
}

// The BCH-8 page of schemes 325, 326 and 281: the first chunk's parity over bytes 0 to 521, at
// 522; chunk k's over its 512 bytes from 10 + 525 k, right after them; the bytes past 10 + 525 n
// as they were.
inline Page meta10_page(Page p)
{
    const Page source = p;
    for (std::size_t k = 0; k < p.size() / 512; ++k) {
        const std::size_t from = k == 0 ? 0 : 10 + 525 * k, len = k == 0 ? 522 : 512;
        const Page parity = bbttest::Bch8Parity(Page(source.begin() + static_cast<long>(from),
                                                     source.begin() + static_cast<long>(from + len)),
                                                true);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<long>(from + len));
    }
    return p;
}

// The version-2 DBBT page from the template `tmpl`: n at 22, 4 n / 2048 + 1 list pages at 26,
// then at 10 the complement of the byte sum of 14 to 521; then the parity.
inline Page v2_dbbt_page(Page tmpl, u32 n)
{
    put32(tmpl, 22, n);
    put32(tmpl, 26, 4 * n / 2048 + 1);
    u32 sum = 0;
    for (std::size_t i = 14; i <= 521; ++i)
        sum += tmpl[i];
    put32(tmpl, 10, ~sum);
    return meta10_page(tmpl);
}

// The version-2 list page: 0x00 but for 0xFF at bytes 1 to 9 and at byte `main_words`, 0 at 10,
// the count at 14 and the entries from 18; then the parity.
inline Page v2_list_fields(const std::vector<u32>& listed, std::size_t page_bytes, std::size_t main_words)
{
    Page p(page_bytes, 0x00);
    std::fill(p.begin() + 1, p.begin() + 10, u8{0xFF});
    p[main_words] = 0xFF;
    put32(p, 14, static_cast<u32>(listed.size()));
    for (std::size_t j = 0; j < listed.size(); ++j)
        put32(p, 18 + 4 * j, listed[j]);
    return p;
}
inline Page v2_list_page(const std::vector<u32>& listed, std::size_t page_bytes, std::size_t main_words)
{
    return meta10_page(v2_list_fields(listed, page_bytes, main_words));
}

// The parity of an erased 512-byte chunk, the last chunk of an erased template.
inline Page erased_chunk_parity() { return bbttest::Bch8Parity(Page(512, 0xFF), true); }

using Encode = std::function<Page(Page)>;

// The version-3 DBBT page from the image's template `tmpl`: checksum field 0, version
// 00 00 00 01, the number of list pages; then `encode`'s parity.

inline Page v3_dbbt_page(Page tmpl, u32 n, u32 main, const Encode& encode)
{
    put32(tmpl, 10, 0);
    const u8 version[] = {0, 0, 0, 1};
    std::copy(std::begin(version), std::end(version), tmpl.begin() + 18);
    put32(tmpl, 26, list_pages(n, main));
    return encode(std::move(tmpl));
}

// Scheme 349's DBBT page, and its list page.
inline Page b8_dbbt_page(Page tmpl, u32 n, u32 main) { return v3_dbbt_page(std::move(tmpl), n, main, b8_page); }

// A BCH-8 list page before its parity: 0x00, then 0xFF up to the metadata's end, 0, the count
// and the entries.
inline Page bch8_list_fields(const std::vector<u32>& listed, std::size_t page_bytes, std::size_t meta)
{
    Page p(page_bytes, 0xFF);
    p[0] = 0x00;
    put32(p, meta, 0);
    put32(p, meta + 4, static_cast<u32>(listed.size()));
    for (std::size_t j = 0; j < listed.size(); ++j)
        put32(p, meta + 8 + 4 * j, listed[j]);
    return p;
}

// The list page encoded by `encode`; all 0xFF for an empty list.
inline Page bch8_list_page(const std::vector<u32>& listed, std::size_t page_bytes, std::size_t meta,
                           const Encode& encode)
{
    return listed.empty() ? Page(page_bytes, 0xFF) : encode(bch8_list_fields(listed, page_bytes, meta));
}

inline Page b8_list_page(const std::vector<u32>& listed, std::size_t page_bytes)
{
    return bch8_list_page(listed, page_bytes, 10, b8_page);
}

// Scheme 372's page: the BCH-8 parity behind 10 metadata bytes; on a page of eight chunks 0xFF
// from 4210 to 4351.
inline Page c8_page(const Page& p)
{
    Page out = meta10_page(p);
    if (out.size() / 512 == 8)
        std::fill(out.begin() + 4210, out.begin() + 4352, u8{0xFF});
    return out;
}

// Scheme 372's DBBT page from the image's template `tmpl`: 349's fields under its own parity.
inline Page c8_dbbt_page(Page tmpl, u32 n, u32 main) { return v3_dbbt_page(std::move(tmpl), n, main, c8_page); }

// Scheme 372's list page: the version-2 list page's fields under its own parity; an empty list
// all zero and unencoded (but for the tail of an eight-chunk page).
inline Page c8_list_page(const std::vector<u32>& listed, std::size_t page_bytes, std::size_t main_words)
{
    if (listed.empty()) {
        Page p(page_bytes, 0x00);
        if (page_bytes / 512 == 8)
            std::fill(p.begin() + 4210, p.begin() + 4352, u8{0xFF});
        return p;
    }
    return c8_page(v2_list_fields(listed, page_bytes, main_words));
}

// Scheme 338's pages of a socket whose DBBT lists `listed`.
inline Page bch4_dbbt_page(u32 n, u32 main, u32 marker, std::size_t page_bytes)
{
    Page logical(page_bytes, 0);
    std::fill(logical.begin(), logical.begin() + 10, u8{0xFF});
    const u8 fields[] = {'D', 'B', 'B', 'T', 0, 0, 0, 1};
    std::copy(std::begin(fields), std::end(fields), logical.begin() + 14);
    put32(logical, 26, list_pages(n, main));
    return bch4_raw_page(logical, main, marker, page_bytes);
}

inline Page bch4_list_page(const std::vector<u32>& listed, u32 main, u32 marker, std::size_t page_bytes)
{
    Page logical(page_bytes, 0xFF);
    if (listed.empty())
        return logical;
    put32(logical, 10, 0);
    put32(logical, 14, static_cast<u32>(listed.size()));
    for (std::size_t j = 0; j < listed.size(); ++j)
        put32(logical, 18 + 4 * j, listed[j]);
    return bch4_raw_page(logical, main, marker, page_bytes);
}

// Scheme 342's pages from the image's DBBT page `tmpl`.
inline Page j5_dbbt_page(Page tmpl, u32 n, u32 main)
{
    put32(tmpl, 28, list_pages(n, main));
    return bch8_page(tmpl);
}

// The J5 list page before its parity: 0x00, 0 at 12, the count at 16, the entries from 20.
inline Page j5_list_fields(const std::vector<u32>& listed, std::size_t page_bytes)
{
    return bch8_list_fields(listed, page_bytes, 12);
}

inline Page j5_list_page(const std::vector<u32>& listed, std::size_t page_bytes)
{
    return bch8_list_page(listed, page_bytes, 12, bch8_page);
}

// Exchanges every byte pair, as a 16-bit bus takes a page.
inline Page swapped(Page p)
{
    for (std::size_t i = 0; i + 1 < p.size(); i += 2)
        std::swap(p[i], p[i + 1]);
    return p;
}

} // namespace imxmodel
