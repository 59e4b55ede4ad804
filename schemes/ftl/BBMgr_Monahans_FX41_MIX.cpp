// The Monahans and FlashFX Pro 4.1 composite: the Monahans boot-ROM scheme (id 108) serves the
// first M blocks and owns the R replacement blocks at the device's end; the FlashFX Pro 4.1
// scheme (id 210) serves the blocks between them, in its own numbering from M on.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/flashfx_composite.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_FX41_MIX";
constexpr u16 kLinePageSize = 133;
constexpr u16 kLineAreaTooLarge = 141;

constexpr flashfx::CompositeVariant kVariant{
    .file = kFile,
    .front_id = 108,
    .front_missing = "Monahans not contructed",
    .front_gets_every_report = true,
};
} // namespace

class BBMgr_Monahans_FX41_MIX : public flashfx::CompositeCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans_FX41_MIX(Args... args) : CompositeCore(kVariant, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        return CompositeNeeds(kVariant, kLinePageSize, device);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id) { return ConstructById(params, id, kFile); }

    void Initialize() override
    {
        dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
                  static_cast<int>(m_dev_word_size));
        BadBlockMgr::Initialize();
        bbm::RefuseUnfit(*this, PageNeeds(kLinePageSize, bbm::ShapeOf(*this)), kFile);
        m_MonahansBlks = 6;
        m_prog_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_MonahansBlks);
        m_ReservedBlks = m_MonahansBlks - 1;
        m_prog_api_p->SFValueGet("MON: Number of Reserved blocks", &m_ReservedBlks);
        m_prog_api_p->EventLogPost(strprintf("Monahans Managed Area takes #%d blocks(in the front of the chip) and "
                                             "reserved #%d blocks for BB(at the end of the chip)\n",
                                             static_cast<int>(m_MonahansBlks), static_cast<int>(m_ReservedBlks))
                                       .c_str());
        // The FlashFX area is what is left between the two: it must hold at least a block.
        const u64 taken = u64{m_MonahansBlks} + m_ReservedBlks;
        if (taken >= m_dev_blocks || taken > m_img_blocks)
            ThrowError(553, kLineAreaTooLarge, kFile, "Monahans area settings exceed device size");
        const u32 cut = static_cast<u32>(taken);
        InnerSchemesSetUp(m_MonahansBlks, 0, m_dev_blocks - m_ReservedBlks, cut);
    }

    // The device's on-chip ECC is off in the Monahans area.
    int QueryExpOnChipECCState(int block) override { return static_cast<u32>(block) < m_MonahansBlks ? 0 : 15; }

    ~BBMgr_Monahans_FX41_MIX() override { dbgputs("BBMgr_Monahans_FX41_MIX: dtor\n"); }

    u32 m_MonahansBlks = 0; // M: blocks at the front served by the Monahans scheme
    u32 m_ReservedBlks = 0; // R: replacement blocks at the end, owned by the Monahans scheme
};

BB_SCHEME_UNIT(BBMgr_Monahans_FX41_MIX, "Monahans_FX41_MIX", kFile, 236)
