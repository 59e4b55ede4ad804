/*
 * Builds erase-counter headers, spare-area BCH parity and a boot record in memory. Both header
 * forms start from StoreEcFields and then differ in byte order and in how the CRC is taken and
 * stored. Both parity functions run the one loop of ChunkParity with their own code, padding and
 * bit order. The only state kept is the two references to BCH codes, fetched on first use.
 */
#include "schemes/ubi/ubi_pages.h"

#include <algorithm>

#include "ecc/bch_engine.h"
#include "ecc/crc32.h"
#include "platform/endian.h"

namespace ubi {

namespace {
constexpr u32 kEcMagic = 0x55424923; // "UBI#"
constexpr u8 kUbiVersion = 1;
constexpr u32 kVidHdrOffset = 2048;
constexpr u32 kDataOffset = 4096;
constexpr u32 kBch4PadBytes = 9; // 0xFF bytes behind each chunk in the BCH-4 message

// Bytes 0 .. 59 of the header in UBI's byte order.
void StoreEcFields(std::span<u8, kEcHeaderBytes> out, const ImageSeq& seq)
{
    std::fill(out.begin(), out.end(), u8{0});
    store_be32(out.data(), kEcMagic);
    out[4] = kUbiVersion;
    // bytes 8 .. 15: the 64-bit erase counter, 0
    store_be32(out.data() + 16, kVidHdrOffset);
    store_be32(out.data() + 20, kDataOffset);
    std::copy(seq.begin(), seq.end(), out.begin() + kImageSeqOffset);
}

// Groups count from the start of the span and a tail under four bytes stays as it is. A second
// call restores the first, which StoreEcHeaderReversed uses to get back to UBI's order.
void ReverseGroups(std::span<u8> bytes)
{
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(i + 4));
}

// The parity of each whole chunk, the chunk followed by `Pad` bytes 0xFF as the message.
template <std::size_t Pad>
void ChunkParity(std::span<const u8> main, std::span<u8> spare, u32 first, u32 group, const ecc::BchCode& code,
                 const ecc::BchLayout& layout)
{
    std::array<u8, kChunkBytes + Pad> message;
    // The padding is filled once: the loop below overwrites only the 512 chunk bytes in front of
    // it.
    std::fill(message.begin() + kChunkBytes, message.end(), u8{0xFF});
    // A partial chunk at the end gets no parity. The spare span is not tested here, so it must
    // have room for every group; ParityChunks answers that.
    for (u32 c = 0; (c + 1) * kChunkBytes <= main.size(); ++c) {
        std::copy_n(main.begin() + c * kChunkBytes, kChunkBytes, message.begin());
        code.encode(message, spare.subspan(first + c * group, code.parity_bytes()), layout);
    }
}
} // namespace

u32 UbiCrc32(std::span<const u8> bytes, u32 preset) { return ecc::crc32_reflected(bytes, preset); }

void StoreEcHeaderBE(std::span<u8, kEcHeaderBytes> out, const ImageSeq& seq)
{
    StoreEcFields(out, seq);
    store_be32(out.data() + kEcCrcBytes, UbiCrc32(out.first(kEcCrcBytes)));
}

void StoreEcHeaderReversed(std::span<u8, kEcHeaderBytes> out, const ImageSeq& seq)
{
    StoreEcFields(out, seq);
    ReverseGroups(out.first(kEcCrcBytes));
    // The reversal above also turned image_seq, so its bytes are put back as given.
    std::copy(seq.begin(), seq.end(), out.begin() + kImageSeqOffset);
    std::array<u8, kEcCrcBytes> ubi_order;
    std::copy_n(out.begin(), kEcCrcBytes, ubi_order.begin());
    // This turns image_seq as well: a stored 11 22 33 44 enters the CRC as 44 33 22 11.
    ReverseGroups(ubi_order);
    store_le32(out.data() + kEcCrcBytes, UbiCrc32(ubi_order));
}

u32 ParityChunks(u32 main_bytes, u32 spare_bytes, u32 first, u32 group, u32 parity)
{
    if (main_bytes == 0 || main_bytes % kChunkBytes != 0)
        return 0;
    const u32 chunks = main_bytes / kChunkBytes;
    // The last group decides, in 64 bits so that the sum cannot wrap. For 2048 main bytes and the
    // BCH-8 layout, 12 + 3 * 13 + 13 = 64, so a 64-byte spare just fits.
    return u64{first} + u64{chunks - 1} * group + parity <= spare_bytes ? chunks : 0;
}

void Bch4Spare(std::span<const u8> main, std::span<u8> spare)
{
    static const ecc::BchCode& code = *ecc::BchCode::get(14, 4, 0x5803);
    ChunkParity<kBch4PadBytes>(main, spare, kBch4First, kBch4Group, code, ecc::BchLayout{});
}

void Bch8Spare(std::span<const u8> main, std::span<u8> spare)
{
    static const ecc::BchCode& code = *ecc::BchCode::get(13, 8, 0x201B);
    const ecc::BchLayout lsb_first{
        .message = ecc::BitOrder::LsbFirst,
        .parity = ecc::BitOrder::LsbFirst,
    };
    ChunkParity<0>(main, spare, kBch8First, kBch8Group, code, lsb_first);
}

std::array<u8, kBootRecordBytes> BootRecord(u32 page_entry1, u32 page_entry2)
{
    std::array<u8, kBootRecordBytes> r;
    // Bytes 32 .. 47 and 52 .. 59 are not written below and stay 0xFF.
    r.fill(0xFF);
    constexpr u8 kFixed[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                               0x33, 0x00, 0x00, 0x00, 5,    3,    3,    1,    64,   64,   1,    1};
    std::copy(std::begin(kFixed), std::end(kFixed), r.begin());
    store_le32(r.data() + kBootPageEntry1At, page_entry1);
    store_le32(r.data() + kBootPageEntry2At, page_entry2);
    store_le32(r.data() + 48, 0x400); // 00 04 00 00
    return r;
}

} // namespace ubi
