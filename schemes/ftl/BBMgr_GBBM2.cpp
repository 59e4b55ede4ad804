#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/gbbm2_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2";
constexpr gbbm::Gbbm2Unit kUnit{
    .file = kFile,
    .composes_2048_words = false,
};
} // namespace

// Samsung GBBM2: the UPCB block carries the control page and the unlocked area's map, the
// second UPCB block stays empty, the LPCB block carries the control page over the image's own
// pages and the locked area's map. Reads cover the image blocks only.
class BBMgr_GBBM2 final : public Gbbm2Core {
public:
    template <class... Args>
    explicit BBMgr_GBBM2(Args... args) : Gbbm2Core(kUnit, args...), m_ucBusWidth(static_cast<u8>(m_dev_width_bits))
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return ControlPageNeeds(device); }

    void Initialize() override
    {
        InitializeGbbm2([] {});
    }
    u32 NumBlocksReadGet() override { return m_usLogBlkAmount; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u32 k = 0;
        if (!SpecialBlockOf(block, page, k))
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        switch (m_page_size) {
        case 512:
            return PageDataGet512(k, block, page, mode, data, info);
        case 1024:
            return PageDataGet1024(k, block, page, mode, data, info);
        case 2048:
        case 256:
            UnderDevelopment();
        default:
            RefuseSpareArea();
        }
    }

    ~BBMgr_GBBM2() override { dbgputs("BBMgr_GBBM2: dtor\n"); }

    int PCBBufferGenerate() override { return GeneratePages(m_ucBusWidth == 8 ? gbbm::Spare512::Values : gbbm::Spare512::None); }

    u8 m_ucBusWidth; // bits

private:
    // Put together from the built pages; the second UPCB block and pages 2 on are blank.
    void PageDataGet1024(u32 k, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
    {
        if (k == 1 || page >= 2)
            return BlankPerSocket(mode, data);
        if (page == 1)
            return ComposeMapPage(k == 0 ? gbbm::kKindUbmp : gbbm::kKindLbmp, mode, data);
        if (k == 0)
            return ComposeOver(nullptr, gbbm::kKindUpcb, mode, data);
        u8* image[4] = {};
        BadBlockMgr::PageDataGet(block, page, mode, image, info);
        ComposeOver(image[0], gbbm::kKindLpcb, mode, data);
    }
};

BB_SCHEME_UNIT(BBMgr_GBBM2, "Samsung GBBM2", kFile, 33)
