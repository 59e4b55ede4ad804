// BBM ICERA: the earlier form of the ICERA layout. Its header leaves bytes 56 .. 59 to the
// image, and each 528-byte fragment of the header and bitmap pages carries a 16-bit code (low
// byte first), computed with its own code bytes zeroed. A copy read back is checked fragment by
// fragment.
#include "bbm/SchemeUnit.h"
#include "ecc/icera_codes.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/bbt/icera_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ICERA";
constexpr icera::Variant kVariant{
    .cls = "BBMgr_ICERA",
    .file = kFile,
};
} // namespace

class BBMgr_ICERA : public icera::IceraCore {
public:
    BBMgr_ICERA(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_words,
                FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset)
        : IceraCore(kVariant, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                    dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                    bb_mark_offset)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_ICERA() override { dbgputs("BBMgr_ICERA: dtor\n"); }

protected:
    // Fragment q's code with its own code bytes zeroed; a later fragment covers the codes stored
    // before it.
    u16 FragmentCode(std::span<u8> page, u32 q) const
    {
        page[CodeAt(q)] = page[CodeAt(q) + 1] = 0;
        return ecc::icera_fragment_code(page.subspan(kChunk * q, kChunk));
    }

    void ProtectPage(std::span<u8> page) override
    {
        for (u32 q = 0; q < Chunks(); ++q)
            store_le16(&page[CodeAt(q)], FragmentCode(page, q));
    }

    u32 CodeBytes() const override { return 2; }

    bool CopyPasses(int s, int index, std::span<u8> page) override
    {
        for (u32 q = 0; q < Chunks(); ++q) {
            const u16 stored = load_le16(&page[CodeAt(q)]);
            const u16 code = FragmentCode(page, q);
            if (code != stored) {
                dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
                dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n",
                          socket_number(s),
                          static_cast<unsigned>(q), static_cast<int>(CodeAt(q)), static_cast<int>(kChunk * q));
                dbgprintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(code), static_cast<unsigned>(stored));
                return false;
            }
            store_le16(&page[CodeAt(q)], code);
        }
        return true;
    }
};

BB_SCHEME_UNIT(BBMgr_ICERA, "BBM ICERA", kFile, 152)
