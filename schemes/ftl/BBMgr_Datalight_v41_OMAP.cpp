// FlashFX Pro 4.1 on an OMAP target: the FlashFX Pro 3.0 layout with spare byte 3 of the map
// pages cleared, the device's on-chip ECC off for the first logical blocks, and the spare offset
// of the OMAP ECC result checked and reported.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v41_OMAP";
constexpr u32 kSector = 512;
constexpr u32 kCodeBytes = 3;
constexpr u32 kClearedSpareByte = 3;
constexpr int kOnChipEccOff = 0;
constexpr int kOnChipEccOn = 15;
} // namespace

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    template <class... Args>
    explicit BBMgrDatalight_v41_OMAP(Args... args) : BBMgrDatalight_v3(args...)
    {
        dbgputs("BBMgrDatalight_v41_OMAP construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        dbgputs("BBMgrDatalight_v41_OMAP Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        m_OmapEccBlkCnt = 4;
        u32 value = 0;
        if (m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &value))
            m_OmapEccBlkCnt = value;
        m_ECCStoreFrom = 2;
        if (m_prog_api_p->SFValueGet("ECC store from", &value)) {
            // Room for the 3-byte code of every sector of the main area after the offset.
            const u32 limit = m_spare_sz_bytes - kCodeBytes * (m_mainarea_sz_bytes / kSector);
            if (value < limit)
                m_ECCStoreFrom = static_cast<u16>(value);
            else
                m_prog_api_p->EventLogPost(
                    strprintf("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                              static_cast<int>(value), static_cast<int>(limit - 1))
                        .c_str());
        }
        m_prog_api_p->EventLogPost(strprintf("OMAP ECC result store from #%d byte of spare area, 0 based.\n",
                                             static_cast<int>(m_ECCStoreFrom))
                                       .c_str());
    }

    // The base's page; page 0 of a map block then gets a zero at spare byte 3 of the page as
    // the target reads it, which on a 16-bit device is spare byte 2 as built.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
        if (block < m_BMPLogBlk || page != 0 || m_spare_sz_bytes <= kClearedSpareByte)
            return;
        for (auto& copies : m_BMPBuf_p)
            SealMapPage(copies[block - m_BMPLogBlk]);
    }

    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    // The on-chip ECC is off below the block count, compared as signed numbers.
    int QueryExpOnChipECCState(int block) override
    {
        return static_cast<s32>(m_OmapEccBlkCnt) > block ? kOnChipEccOff : kOnChipEccOn;
    }

    ~BBMgrDatalight_v41_OMAP() override { dbgputs("BBMgrDatalight_v41_OMAP Destruct()\n"); }

protected:
    // The zero at spare byte 3 of the map page as the target reads it. Writing it again changes
    // nothing.
    void SealMapPage(std::span<u8> page) override
    {
        if (m_spare_sz_bytes <= kClearedSpareByte)
            return;
        BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
        page[m_mainarea_sz_bytes + kClearedSpareByte] = 0x00;
        BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    }

private:
    u16 m_ECCStoreFrom = 2;  // spare offset of the OMAP ECC result, reported only
    u32 m_OmapEccBlkCnt = 4; // logical blocks programmed with the on-chip ECC off
};

BB_SCHEME_UNIT(BBMgrDatalight_v41_OMAP, "FlashFX Pro 4.1 with OMAP", kFile, 212)
