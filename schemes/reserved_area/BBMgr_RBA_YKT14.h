// "RBAYKT14" (id 277): block 0 holds the table, blocks 1-959 the user area,
// blocks 960 to the device's end the reserve, handed out from the last block
// downwards to the bad blocks below it. Page 0 of block 0 is each socket's
// table (words least significant byte first) in 528-byte chunks of 512 data
// bytes and 16 spare bytes, the last 10 of them a Reed-Solomon parity over
// GF(2^10); block 0's other pages carry an empty table in the same layout. A
// bad block 0 does not fail a socket at the evaluation; it is reported when the
// maps are built.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "ecc/reed_solomon.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/bcm_core.h"

inline constexpr reserved_area::BcmCore::Variant kYkt14Variant{
    .file = "..\\BBMgr_RBA_YKT14",
    .magic = 0x8192A5A6,
    .order = reserved_area::BcmCore::WordOrder::LeastSignificantFirst,
    .chunked = true,
    .report_block0 = true,
    .needs_reserve = true,
};

class BBMgrRBAYKT14 final : public reserved_area::BcmCore {
public:
    static constexpr u32 kReserveStart = 960;
    static constexpr u32 kSector = 512;
    static constexpr u32 kChunk = 528;
    static constexpr u32 kSpareFree = 6; // spare bytes covered by the parity, 0xFF
    static constexpr u32 kMessageSymbols = kSector + kSpareFree;
    static constexpr u32 kParitySymbols = 8;
    static constexpr u32 kFieldPoly = 0x409; // x^10 + x^3 + 1
    static constexpr int kProgramList = 1;
    static constexpr u16 kLine = 0;

    template <class... Args> explicit BBMgrRBAYKT14(Args... args) : BcmCore(kYkt14Variant, args...) { }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    u32 NumBlocksProgGet() override { return m_usUBABlkAmount + 1; }

    // The chunk's parity: the 512 data bytes and spare bytes 0 to 5, the two
    // bytes of each pair exchanged, as 518 symbols of GF(2^10) (the first the
    // highest power); the 8 parity symbols packed into spare bytes 6 to 15.
    static void Calculate_ECC(const u8* data, u8* spare)
    {
        static const ecc::ReedSolomonEncoder* const rs = ecc::ReedSolomonEncoder::get(10, kFieldPoly, kParitySymbols,
                                                                                      1);
        std::array<u16, kMessageSymbols> message{};
        const auto byte = [&](u32 i) { return i < kSector ? data[i] : spare[i - kSector]; };
        for (u32 i = 0; i < kMessageSymbols; i += 2) {
            message[i] = byte(i + 1);
            message[i + 1] = byte(i);
        }
        std::array<u16, kParitySymbols> parity{};
        rs->remainder(message, parity);
        sym2word_parity(parity, spare + kSpareFree);
    }

    // p7 .. p0, ten bits each, most significant first, as one 80-bit string cut
    // into five 16-bit words (the string's first bits the most significant), each
    // stored low byte first.
    static void sym2word_parity(const std::array<u16, kParitySymbols>& parity, u8* out)
    {
        u32 acc = 0;
        unsigned bits = 0;
        u8* at = out;
        for (u32 k = kParitySymbols; k-- > 0;) {
            acc = (acc << 10) | (parity[k] & 0x3FFu);
            bits += 10;
            if (bits >= 16) {
                bits -= 16;
                store_le16(at, static_cast<u16>(acc >> bits));
                at += 2;
                acc &= (1u << bits) - 1;
            }
        }
    }

    u32 m_usMapBlk = 0; // the table block

protected:
    void SetLayout() override
    {
        m_usUBAStart = 1;
        m_usRBAStart = kReserveStart;
        m_usMapBlk = m_usMapBlk1 = m_usMapBlk2 = 0;
        m_usUBABlkAmount = kReserveStart - 1;
        m_usRBABlkAmount = m_dev_blocks - kReserveStart;
        PostLayoutLines();
        m_replace_below = m_list_below = m_count_below = kReserveStart;
    }

    void CheckLayout() override
    {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ThrowError(553, kLine, kYkt14Variant.file, "device data width specified niether 16 nor 8!?");
    }

    // The chunks with all data bytes 0x00 and their parity, once per object.
    void BuildBankPage() override
    {
        if (m_PBankpage)
            return;
        if (!m_PBankpage.allocate(PageBytes(), 0x00))
            ThrowError(553, kLine, kYkt14Variant.file, "No enough space for malloc m_PBankpage.");
        LayChunks(m_PBankpage.span(), {});
    }

    void SelectProgramBlocks() override
    {
        m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk, true);
        m_prog_api_p->SectorSelectCommit();
        for (u32 b = kReserveStart; b < m_dev_blocks; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        m_prog_api_p->SectorSelectCommit();
    }

    bool EvaluateLists() override { return EvaluateBadBlocks(false); }

    // Block 0 keeps the table, also when it is bad.
    bool PlaceTableBlocks(int s) override
    {
        m_dwBlockMap[s][m_usMapBlk] = m_usMapBlk;
        return false;
    }

    bool IsTableBlock(u32 block) const override { return block == m_usMapBlk; }

    void LayTablePage(std::span<u8> page, std::span<const u8> stream) override { LayChunks(page, stream); }

private:
    // The stream's bytes in the data parts of the chunks (0x00 past its end),
    // spare bytes 0xFF, then each chunk's parity. Bytes past the last chunk stay
    // as they are.
    void LayChunks(std::span<u8> page, std::span<const u8> stream) const
    {
        for (u32 c = 0; c < Sectors(); ++c) {
            const auto chunk = page.subspan(u64{c} * kChunk, kChunk);
            std::fill(chunk.begin(), chunk.begin() + kSector, u8{0x00});
            std::fill(chunk.begin() + kSector, chunk.end(), u8{0xFF});
            const std::size_t from = std::size_t{c} * kSector;
            if (from < stream.size()) {
                const auto part = stream.subspan(from, std::min<std::size_t>(kSector, stream.size() - from));
                std::copy(part.begin(), part.end(), chunk.begin());
            }
            Calculate_ECC(chunk.data(), chunk.data() + kSector);
        }
    }
};
