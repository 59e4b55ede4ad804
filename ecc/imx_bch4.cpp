/*
 * Lays metadata and main data out as a page of chunks, each followed by its 52 parity bits, and
 * reads such a page back. The chunks are packed bit by bit, so every second one starts in the
 * middle of a byte. One page byte must read 0xFF as a marker: layout_page moves the data bits that
 * fall there into metadata byte 0, and read_page puts them back. The parity covers the bits as the
 * finished page holds them, so the order of writing, patching and encoding matters.
 */
#include "ecc/imx_bch4.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "ecc/GenericBch.h"

namespace ecc::imx_bch4 {

namespace {

constexpr int kT = 4;
constexpr int kField = 0; // GF(2^13)
constexpr u32 kMarkerPad = 2; // the encoder reads whole 32-bit words: up to two bytes more

// Writes bits into a byte buffer, least significant bit first.
class BitStream {
public:
    explicit BitStream(std::span<u8> out) : m_out(out) {}

    void put_bytes(std::span<const u8> bytes, u32 bits)
    {
        for (u32 s = 0; s < bits; ++s)
            put((bytes[s / 8] >> (s % 8)) & 1u);
    }
    u32 bit() const { return m_bit; }

private:
    void put(unsigned v)
    {
        u8& b = m_out[m_bit / 8];
        const u8 mask = static_cast<u8>(1u << (m_bit % 8));
        b = static_cast<u8>(v ? (b | mask) : (b & ~mask));
        ++m_bit;
    }

    std::span<u8> m_out;
    u32 m_bit = 0;
};

} // namespace

void CalcBCH4ECC7(int nbits, std::span<const u8> data, std::span<u8> parity)
{
    if (parity.size() < kParityBytes)
        throw std::length_error("CalcBCH4ECC7: parity shorter than 7 bytes");
    GenericBchEncoder enc;
    // These three calls share the state in enc and must run in this order: load, divide, write out
    // the remainder.
    enc.read_swap_inv_data(data, nbits, kT, kField);
    enc.pol_div_xnk(nbits, static_cast<int>(kParityBits));
    std::array<u8, kMaxEccOutBytes> out{};
    enc.swap_inv_write_data(kT, static_cast<int>(kParityBits), out);
    std::copy_n(out.begin(), std::min<std::size_t>(parity.size(), out.size()), parity.begin());
}

// Two chunks take 2 * 4148 bits = 1037 bytes, so for 2048 main bytes the stream ends at 10 + 1037
// * 4 / 2 = 2084.
u32 stream_end(u32 main_bytes) { return kMetaBytes + 1037 * (main_bytes / kChunkBytes) / 2; }

bool layout_fits(u32 main_bytes, u32 page_bytes)
{
    // An even number of chunks makes the stream end on a whole byte, which layout_page relies on
    // when it fills the rest of the page.
    return main_bytes != 0 && main_bytes % (2 * kChunkBytes) == 0 && kMetaBytes + main_bytes <= kWorkBytes &&
           page_bytes <= kWorkBytes && stream_end(main_bytes) <= page_bytes;
}

bool marker_in_last_chunk(u32 main_bytes, u32 marker_byte)
{
    // The first test keeps the subtraction from wrapping; the + 2 is needed because the marker
    // bits span two data bytes.
    return main_bytes >= kChunkBytes && marker_byte >= main_bytes - kChunkBytes && marker_byte + 2 <= main_bytes;
}

void layout_page(std::span<const u8> in, u32 main_bytes, u32 marker_byte, std::span<u8> out)
{
    if (out.size() > kWorkBytes || !layout_fits(main_bytes, static_cast<u32>(out.size())))
        throw std::invalid_argument("imx_bch4::layout_page: geometry outside the layout");
    if (!marker_in_last_chunk(main_bytes, marker_byte))
        throw std::invalid_argument("imx_bch4::layout_page: marker outside the last chunk");
    if (in.size() < kMetaBytes + main_bytes)
        throw std::length_error("imx_bch4::layout_page: input shorter than 10 + M bytes");

    const std::span<const u8> main = in.subspan(kMetaBytes, main_bytes);
    const u32 chunks = main_bytes / kChunkBytes;
    std::fill(out.begin(), out.end(), u8{0});
    BitStream stream(out);
    // One chunk and room for the encoder's whole-word read past it.
    std::array<u8, kMetaBytes + kChunkBytes + kMarkerPad> msg{};
    std::array<u8, kParityBytes> parity{};
    for (u32 c = 0; c < chunks; ++c) {
        const u32 len = c == 0 ? kMetaBytes + kChunkBytes : kChunkBytes;
        const std::span<const u8> chunk = c == 0 ? in.first(len) : main.subspan(c * kChunkBytes, kChunkBytes);
        std::copy(chunk.begin(), chunk.end(), msg.begin());
        // The marker covers the upper nibble of one data byte and the lower nibble of the next:
        // with 2048 main bytes, page byte 2048 starts at bit 4 of main byte 2018. The caller's
        // metadata byte 0 is not kept.
        if (c == 0)
            msg[0] = static_cast<u8>((main[marker_byte] >> 4) | (main[marker_byte + 1] << 4));
        stream.put_bytes(std::span<const u8>(msg).first(len), 8 * len);
        if (c == chunks - 1) {
            // The marker bits as the device will hold them: page byte M reads 0xFF.
            const u32 at = marker_byte - c * kChunkBytes;
            msg[at] = static_cast<u8>(msg[at] | 0xF0);
            msg[at + 1] = static_cast<u8>(msg[at + 1] | 0x0F);
        }
        CalcBCH4ECC7(static_cast<int>(8 * len), msg, parity);
        stream.put_bytes(parity, kParityBits);
    }
    const u32 end = stream.bit() / 8;
    // Must follow the loop, which wrote the original data bits here.
    out[main_bytes] = 0xFF;
    std::fill(out.begin() + end, out.end(), u8{0xFF});
}

void read_page(std::span<const u8> raw, u32 main_bytes, u32 marker_byte, std::span<u8> out)
{
    if (raw.size() > kWorkBytes || !layout_fits(main_bytes, static_cast<u32>(raw.size())))
        throw std::invalid_argument("imx_bch4::read_page: geometry outside the layout");
    if (out.size() != kMetaBytes + main_bytes)
        throw std::length_error("imx_bch4::read_page: output not 10 + M bytes");
    // Byte 0 comes out as the moved marker bits, not as the metadata byte once given to
    // layout_page.
    std::copy_n(raw.begin(), kMetaBytes, out.begin());
    // A chunk after the first starts 4148 bits after the one before it; the first one's data
    // starts after the metadata.
    constexpr u32 kFirstChunkBits = 8 * (kMetaBytes + kChunkBytes) + kParityBits;
    constexpr u32 kChunkBits = 8 * kChunkBytes + kParityBits;
    for (u32 i = 0; i < main_bytes; ++i) {
        const u32 c = i / kChunkBytes, o = i % kChunkBytes;
        const u32 bit = c == 0 ? 8 * (kMetaBytes + o) : kFirstChunkBits + kChunkBits * (c - 1) + 8 * o;
        const u32 at = bit / 8;
        // The shift below is 0 or 4: main byte 512 starts at bit 4228, so it takes the high nibble
        // of raw[528] and the low nibble of raw[529].
        const u32 word = raw[at] | (at + 1 < raw.size() ? u32{raw[at + 1]} << 8 : 0u);
        out[kMetaBytes + i] = static_cast<u8>(word >> (bit % 8));
    }
    if (marker_in_last_chunk(main_bytes, marker_byte)) {
        u8& low = out[kMetaBytes + marker_byte];
        u8& high = out[kMetaBytes + marker_byte + 1];
        low = static_cast<u8>((low & 0x0F) | (raw[0] << 4));
        high = static_cast<u8>((high & 0xF0) | (raw[0] >> 4));
    }
}

} // namespace ecc::imx_bch4
