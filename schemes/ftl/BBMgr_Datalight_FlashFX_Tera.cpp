// Datalight FlashFX Tera: the FlashFX Pro 3.3 layout with a smaller reserved area, the header
// block on the highest good block and the image's last block as the logical header block; the
// header pages carry fixed spare bytes and the software Hamming code of every 512-byte sector
// from the byte "ECC store from" names.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/flashfx33_core.h"

namespace {
constexpr flashfx33::Ffx33Variant kTera{
    .file = "..\\BBMgr_Datalight_FlashFX_Tera", .reserve_per_1024 = 20, .header_from_end = 1, .header_on_top = true};
constexpr u16 kLineNoStoreFrom = 171;
constexpr u16 kLineStoreFromRange = 176;
constexpr u16 kLineStoreFromMark = 180;
constexpr u16 kLinePageSize = 472;
} // namespace

class BBMgr_Datalight_FlashFX_Tera final : public flashfx33::Ffx33Core {
public:
    template <class... Args>
    explicit BBMgr_Datalight_FlashFX_Tera(Args... args) : Ffx33Core(kTera, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    ~BBMgr_Datalight_FlashFX_Tera() override { dbgputs("BBMgr_Datalight_FlashFX_Tera: dtor\n"); }

protected:
    void ReadSchemeSettings() override;
    // The signature with its tag and the erased byte beside it, the two fixed code bytes and the
    // sector codes.
    void HeaderSpareBytes(bbm::PageReplacement& r) const override
    {
        TakeSpare(r, 0, 5);
        TakeSpare(r, FixedCodeByte(), FixedCodeByte() + 1);
        TakeSpare(r, m_ECCStoreFrom_Byte, m_ECCStoreFrom_Byte + CodeBytes() - 1);
    }

    // The signature, the fixed code bytes and the sector codes, where the page size takes them.
    void AddHeaderSpare(std::span<u8> page) const override
    {
        if (SpareFits())
            AddSpare(page);
    }

private:
    // Whether the page size is one the spare bytes are laid for, and the fixed bytes fit.
    bool SpareFits() const
    {
        const u32 P = m_mainarea_sz_bytes;
        return (P == 512 || P == 2048) && (P == 512 ? 13u : 46u) <= m_spare_sz_bytes;
    }
    u32 CodeBytes() const { return 3 * m_mainarea_sz_bytes / 512; }
    // The first of the two fixed 0xC2 bytes of a header page's spare area.
    u32 FixedCodeByte() const { return m_mainarea_sz_bytes == 512 ? 11 : 44; }
    void AddSpare(std::span<u8> page) const;

    u32 m_ECCStoreFrom_Byte = 0;
};

BB_SCHEME_UNIT(BBMgr_Datalight_FlashFX_Tera, "Datalight FlashFX Tera", kTera.file, 263)

void BBMgr_Datalight_FlashFX_Tera::ReadSchemeSettings()
{
    if (!m_prog_api_p->SFValueGet("ECC store from", &m_ECCStoreFrom_Byte))
        ThrowError(545, kLineNoStoreFrom, kTera.file, "<<ECC store from>> missed, check Database !!!");
    // The sector codes must stay inside the spare area.
    if (u64{m_ECCStoreFrom_Byte} + CodeBytes() > m_spare_sz_bytes)
        ThrowError(545, kLineStoreFromRange, kTera.file,
                   strprintf("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                             static_cast<int>(m_ECCStoreFrom_Byte), static_cast<int>(m_spare_sz_bytes - CodeBytes()))
                       .c_str());
    // The header pages keep the device's bad-block mark byte erased.
    RefuseCodesOnMark(m_ECCStoreFrom_Byte, CodeBytes(), kLineStoreFromMark, kTera.file);
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
}

void BBMgr_Datalight_FlashFX_Tera::AddSpare(std::span<u8> page) const
{
    const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
    StoreSpareSignature(spare);
    const bool small = m_mainarea_sz_bytes == 512;
    spare[small ? 5 : 0] = 0xFF;
    spare[FixedCodeByte()] = spare[FixedCodeByte() + 1] = 0xC2;
    StoreSectorCodes(page, m_ECCStoreFrom_Byte); // written last: the codes win where they meet
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    Ffx33Core::PageDataGet(block, page, mode, data, info);
    if (!IsHeaderPage(block, page))
        return;
    if (!SpareFits())
        ThrowError(545, kLinePageSize, kTera.file, nullptr);
    WithHeaderPages(data, m_dev_page_sz_bytes, [this](std::span<u8> p) { AddHeaderSpare(p); });
}
