// The BCH-4 raw page of the i.MX6 boot devices, the layout of the DBBT pages written for their
// boot ROM: 10 metadata bytes and the main area in chunks of 512 bytes, each chunk followed by the
// 52 parity bits of the t = 4 binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1), all as
// one bit stream packed least significant bit first, so every odd chunk starts at bit 4 of a
// byte. The first chunk covers the metadata too. The main byte pair that falls on the device's
// bad-block marker (page byte M, the first spare byte) moves into metadata byte 0, byte M is
// written 0xFF, and the last chunk's parity is taken with those marker bits set to 1, so every
// chunk as written is a code word.
//
// For M main bytes (N = M / 512 chunks) the stream is 80 + 4148 N bits and ends at byte
// 10 + 1037 N / 2; bytes from there to the end of the page are 0xFF.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc::imx_bch4 {

inline constexpr u32 kMetaBytes = 10;
inline constexpr u32 kChunkBytes = 512;
inline constexpr u32 kParityBits = 52;
inline constexpr u32 kParityBytes = 7;     // the seven bytes a chunk keeps
inline constexpr u32 kWorkBytes = 8192;    // the work buffers: the largest page served
inline constexpr u32 kMaxEccOutBytes = 12; // what the generic encoder writes for 52 bits

// Parity of one chunk with the generic encoder (t = 4, GF(2^13)): nbits message bits of data
// (4176 or 4096 here; data must hold the bytes of the whole 32-bit words the encoder reads,
// 524 for 4176 bits). Writes the 7 parity bytes (bits 4 .. 7 of the seventh 0) and zero bytes
// after them up to the end of parity or to the encoder's 12 bytes, whichever comes first: 8 with
// an 8-byte parity, 12 with a larger one. parity needs at least 7 bytes.
void CalcBCH4ECC7(int nbits, std::span<const u8> data, std::span<u8> parity);

// Page byte where the stream ends, for M main bytes.
u32 stream_end(u32 main_bytes);

// Whether the layout serves the geometry: M a nonzero multiple of 1024, 10 + M and P at most
// 8192, and the stream ending inside the page.
bool layout_fits(u32 main_bytes, u32 page_bytes);

// Whether the marker byte position B (a main-area byte index) lies in the last chunk with its
// successor: 512 (N - 1) <= B <= M - 2.
bool marker_in_last_chunk(u32 main_bytes, u32 marker_byte);

// Lays out one page: in holds the 10 metadata bytes and the M main bytes (nothing after them is
// read); out receives the P bytes of the raw page (P = out.size()). The geometry must fit and
// the marker lie in the last chunk (std::invalid_argument if not).
void layout_page(std::span<const u8> in, u32 main_bytes, u32 marker_byte, std::span<u8> out);

// The data of a raw page laid out so, as a reader takes it back: out (10 + M bytes) receives the
// 10 metadata bytes and the M main bytes from their places in the stream of raw (a page of the
// layout's geometry). Metadata byte 0 is what the page holds there, the marker byte; with B in
// the last chunk, the halves of main bytes B and B + 1 that it keeps are put back in place of
// what page byte M covers. No parity is checked. std::invalid_argument for a geometry outside
// the layout or an out of another size.
void read_page(std::span<const u8> raw, u32 main_bytes, u32 marker_byte, std::span<u8> out);

} // namespace ecc::imx_bch4
