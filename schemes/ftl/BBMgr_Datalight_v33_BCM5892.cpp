// FlashFX Pro 3.3 for BCM5892 targets: the FlashFX Pro 3.3 layout, and in the spare area of each
// header page a signature, the software Hamming code of every 512-byte sector from the byte
// "ECC store from" names, and a 2-byte code over the signature's bytes.
#include "bbm/SchemeUnit.h"
#include "ecc/nand_sw_ecc.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/BBMgr_Datalight_v33.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v33_BCM5892";
constexpr u16 kLinePageSize = 212;
constexpr u16 kLineStoreFromMark = 196;
} // namespace

class BBMgrDatalight_v33_BCM5892 final : public BBMgrDatalight_v33 {
public:
    template <class... Args>
    explicit BBMgrDatalight_v33_BCM5892(Args... args) : BBMgrDatalight_v33(args...)
    {
        dbgputs("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    ~BBMgrDatalight_v33_BCM5892() override { dbgputs("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

protected:
    // The signature, the sector codes and the 2-byte code, where the page size takes them.
    void AddHeaderSpare(std::span<u8> page) const override
    {
        if (SpareFits())
            AddSpare(page);
    }
    // The signature, the sector codes and the 2-byte code.
    void HeaderSpareBytes(bbm::PageReplacement& r) const override
    {
        const bool small = m_mainarea_sz_bytes == 512;
        TakeSpare(r, small ? kSignatureFirst512 : kSignatureFirst, small ? kSignatureLast512 : kSignatureLast);
        TakeSpare(r, m_ECCStoreFrom_Byte, m_ECCStoreFrom_Byte + CodeBytes() + 1);
    }

private:
    // Main-area code bytes of a page.
    u32 CodeBytes() const { return 3 * m_mainarea_sz_bytes / 512; }
    // The spare bytes the 2-byte spare code covers.
    u32 SignatureBytes() const { return m_mainarea_sz_bytes == 512 ? 8 : 32; }
    void AddSpare(std::span<u8> page) const;
    // Whether the page size is one the spare bytes are laid for, and the signature and both codes
    // fit the spare area (the default store offset too).
    bool SpareFits() const
    {
        const u32 P = m_mainarea_sz_bytes;
        return (P == 512 || P == 2048) && SignatureBytes() <= m_spare_sz_bytes &&
               u64{m_ECCStoreFrom_Byte} + CodeBytes() + 2 <= m_spare_sz_bytes;
    }

    u16 m_ECCStoreFrom_Byte = 0;
};

BB_SCHEME_UNIT(BBMgrDatalight_v33_BCM5892, "FlashFX Pro 3.3 with BCM5892", kFile, 208)

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgputs("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("ECC store from", &v)) {
        const u64 room = u64{m_spare_sz_bytes};
        if (u64{v} + CodeBytes() + 2 <= room) {
            // The codes must leave the device's bad-block mark byte of the header pages erased.
            RefuseCodesOnMark(v, CodeBytes() + 2, kLineStoreFromMark, kFile);
            m_ECCStoreFrom_Byte = static_cast<u16>(v);
        } else
            m_prog_api_p->EventLogPost(
                strprintf("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", static_cast<int>(v),
                          static_cast<int>(m_spare_sz_bytes - CodeBytes() - 2))
                    .c_str());
    }
    m_prog_api_p->EventLogPost(
        strprintf("ECC result store from #%d byte of spare area, 0 based.\n", m_ECCStoreFrom_Byte).c_str());
}

void BBMgrDatalight_v33_BCM5892::AddSpare(std::span<u8> page) const
{
    const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
    StoreSpareSignature(spare);
    const u32 signature_bytes = SignatureBytes();
    const u32 E = m_ECCStoreFrom_Byte;
    StoreSectorCodes(page, E);
    std::array<u8, 512> work;
    work.fill(0xFF);
    std::copy_n(spare.begin(), signature_bytes, work.begin());
    const u32 e = ~ecc::NANDCalcSwEcc(work);
    spare[E + CodeBytes()] = static_cast<u8>(e);
    spare[E + CodeBytes() + 1] = static_cast<u8>(e >> 12);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BBMgrDatalight_v33::PageDataGet(block, page, mode, data, info);
    if (!IsHeaderPage(block, page))
        return;
    if (!SpareFits())
        ThrowError(553, kLinePageSize, kFile, "Page size note supported yet!\n");
    WithHeaderPages(data, m_page_sz_bytes, [this](std::span<u8> p) { AddHeaderSpare(p); });
}
