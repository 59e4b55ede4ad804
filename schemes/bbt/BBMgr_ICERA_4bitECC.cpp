// BBM ICERA 4bit ECC: the ICERA layout with a 52-bit BCH parity (t = 4 over GF(2^13)) per
// 528-byte chunk of the header and bitmap pages; the last chunk is 520 bytes and ends where its
// own parity begins. A copy read back passes when recomputing its parity leaves its spare area
// as it was.
#include "bbm/SchemeUnit.h"
#include "ecc/icera_codes.h"
#include "platform/debug.h"
#include "schemes/bbt/icera_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ICERA_4bitECC";
constexpr icera::Variant kVariant{
    .cls = "BBMgr_ICERA_4bitECC",
    .file = kFile,
    .header_last_copy = true,
};
constexpr u16 kLineSpareCopy = 575;
constexpr u32 kParityBytes = 8, kLastChunk = 520;
} // namespace

class BBMgr_ICERA_4bitECC : public icera::IceraCore {
public:
    BBMgr_ICERA_4bitECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                        u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                        u32 bb_mark_offset)
        : IceraCore(kVariant, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                    dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                    bb_mark_offset),
          m_spare_copy(prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int BB_TableAnalyzeResult(int index, be16** words) override
    {
        if (index < 0 || index >= BB_TableGetNumPages())
            return 0;
        if (!m_spare_copy.allocate(m_spare_sz_bytes))
            ThrowError(553, kLineSpareCopy, kFile, "Malloc is not successful.");
        const int passed = IceraCore::BB_TableAnalyzeResult(index, words);
        m_spare_copy.reset();
        return passed;
    }

    ~BBMgr_ICERA_4bitECC() override { dbgputs("BBMgr_ICERA_4bitECC: dtor\n"); }

protected:
    // Chunks in order: a later chunk covers the parity of an earlier one as just stored.
    void ProtectPage(std::span<u8> page) override
    {
        for (u32 q = 0; q < Chunks(); ++q) {
            const u32 length = q + 1 == Chunks() ? kLastChunk : kChunk;
            ecc::icera_bch4_parity(page.subspan(kChunk * q, length), page.subspan(CodeAt(q)).first<kParityBytes>());
        }
    }

    u32 CodeBytes() const override { return kParityBytes; }

    bool CopyPasses(int, int, std::span<u8> page) override
    {
        const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
        std::copy(spare.begin(), spare.end(), m_spare_copy.get());
        ProtectPage(page);
        return std::equal(spare.begin(), spare.end(), m_spare_copy.get());
    }

private:
    HostBuffer<u8> m_spare_copy;
};

BB_SCHEME_UNIT(BBMgr_ICERA_4bitECC, "BBM ICERA 4bit ECC", kFile, 240)
