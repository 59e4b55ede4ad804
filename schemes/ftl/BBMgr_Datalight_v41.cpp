// The Datalight FlashFX Pro 4.1 scheme: the FlashFX Pro 3.0 layout, with a block status byte
// and two copies of a 3-byte header code per 512-byte sector of the map page's main area in
// page 0 of the map blocks, at spare offsets the job settings may move.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v41";
constexpr u32 kSector = 512;
constexpr u32 kCodeBytes = 3;
constexpr u8 kBlockStatus = 0x0F;

// The header code of one sector as stored, from the byte-run code E: line parities LP15 .. LP8,
// LP7 .. LP0, then CP5 .. CP0 with the two low bits set (the pair of byte-index bit 8 is not
// stored).
std::array<u8, kCodeBytes> HeaderCode(u32 e)
{
    return {static_cast<u8>(e >> 14), static_cast<u8>(e >> 6), static_cast<u8>(((e & 0x3F) << 2) | 0x03)};
}
} // namespace

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    template <class... Args>
    explicit BBMgrDatalight_v41(Args... args) : BBMgrDatalight_v3(args...)
    {
        dbgputs("BBMgrDatalight_v41 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's set-up, then the places of the status byte and the two code copies.
    void Initialize() override
    {
        dbgputs("BBMgrDatalight_v41 Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        m_ECC1StoreFrom = 12;
        m_ECC2StoreFrom = 8;
        u32 value = 0;
        if (m_prog_api_p->SFValueGet("ECC1 store from", &value) && CodeFits(value))
            m_ECC1StoreFrom = static_cast<u16>(value);
        if (m_prog_api_p->SFValueGet("ECC2 store from", &value) && CodeFits(value))
            m_ECC2StoreFrom = static_cast<u16>(value);
        m_BlockStatusPos = static_cast<u16>(m_ECC2StoreFrom - 1);
        if (m_prog_api_p->SFValueGet("Hardware ECC", &value) && value == 1) {
            m_HardwareEcc = true;
            m_BlockStatusPos = 3;
        }
        if (m_prog_api_p->SFValueGet("Block Status Position", &value))
            m_BlockStatusPos = static_cast<u16>(value);

        if (m_HardwareEcc)
            m_prog_api_p->EventLogPost("HW ECC will be used for the header.");
        else
            m_prog_api_p->EventLogPost(
                strprintf("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                          static_cast<int>(m_ECC1StoreFrom), static_cast<int>(m_ECC2StoreFrom))
                    .c_str());
        if (m_BlockStatusPos < m_spare_sz_bytes)
            m_prog_api_p->EventLogPost(
                strprintf("Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                          static_cast<int>(m_BlockStatusPos))
                    .c_str());
        if (m_prog_api_p->SFValueGet("FlashFX: Header ECC", &value) && value == 0)
            m_HeaderEcc = false;
    }

    // The base's page; page 0 of a map block then gets the status byte and the codes.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
        if (block < m_BMPLogBlk || page != 0)
            return;
        for (auto& copies : m_BMPBuf_p)
            StampMapPage(copies[block - m_BMPLogBlk]);
    }

    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v41() override { dbgputs("BBMgrDatalight_v41 Destruct()\n"); }

    // Page 0 of map block 0 where the status byte or a code byte lies on the bad-block mark.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        if (!m_HeaderEcc || !m_mark_place.OnPage(0))
            return false;
        bool on_mark = m_BlockStatusPos < m_spare_sz_bytes && m_mark_place.Within(m_BlockStatusPos, 1);
        if (!m_HardwareEcc)
            ForEachCodeCopy([&](u32, u32 at) {
                for (u32 i = 0; i < kCodeBytes; ++i)
                    on_mark = on_mark || m_mark_place.Within(m_dev_word_size == 1 ? at + i : (at + i) ^ 1u, 1);
            });
        if (!on_mark)
            return false;
        block = m_BMPLogBlk;
        page = 0;
        return true;
    }

private:
    // Whether a code copy starting at spare byte `from` lies within the spare area.
    bool CodeFits(u64 from) const { return from + kCodeBytes <= m_spare_sz_bytes; }

    // Calls f(k, at) for each code copy a map page carries: the code of sector k at spare byte
    // `at` as the page is built. The copies may not overlap: the distance between them bounds the
    // sectors covered.
    template <class F>
    void ForEachCodeCopy(F&& f) const
    {
        const u32 gap = static_cast<u32>(std::abs(int{m_ECC1StoreFrom} - int{m_ECC2StoreFrom}));
        for (u32 k = 0; u64{k} * kSector < m_mainarea_sz_bytes; ++k) {
            const u32 offset = k * kCodeBytes;
            if (offset + kCodeBytes > gap)
                break;
            for (const u16 from : {m_ECC1StoreFrom, m_ECC2StoreFrom})
                if (CodeFits(u64{from} + offset))
                    f(k, from + offset);
        }
    }

protected:
    // The map page as the job writes it, with the status byte and the codes.
    void SealMapPage(std::span<u8> page) override { StampMapPage(page); }

private:
    // Writes the status byte and the codes into a map page. The codes are worked out and placed
    // on the page in the byte order it is built in, so on a 16-bit device each code byte lands
    // at its offset XOR 1, while the status byte stays where it is set. Writing them again
    // changes nothing.
    void StampMapPage(std::span<u8> page)
    {
        if (!m_HeaderEcc)
            return;
        if (m_BlockStatusPos < m_spare_sz_bytes)
            page[m_mainarea_sz_bytes + m_BlockStatusPos] = kBlockStatus;
        if (m_HardwareEcc)
            return;
        BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
        ForEachCodeCopy([&](u32 k, u32 at) {
            const u32 start = k * kSector;
            const auto code =
                HeaderCode(DclEccGenerate(page.data() + start, std::min(kSector, m_mainarea_sz_bytes - start)));
            std::copy(code.begin(), code.end(), page.begin() + m_mainarea_sz_bytes + at);
        });
        BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    }

    u16 m_ECC1StoreFrom = 12; // spare offset of the first code copy
    u16 m_ECC2StoreFrom = 8;  // spare offset of the second code copy
    u16 m_BlockStatusPos = 7; // spare offset of the status byte; none at or past the spare end
    bool m_HardwareEcc = false; // the controller writes the header code
    bool m_HeaderEcc = true;    // the status byte and the codes are written at all
};

BB_SCHEME_UNIT(BBMgrDatalight_v41, "Datalight FlashFX Pro 4.1", kFile, 210)
