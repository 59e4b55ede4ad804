// Skip DBBT MPF iMX6 J5 (id 342): an image of up to 16 partitions for an iMX6 target that
// boots from the device, a DBBT under BCH-8 parity when the job asks for one, an ETFS
// partition's erased tail, a chip-ID block and a special bad-block-mark descriptor. Base class
// of a scheme that puts its own map in place through MapBlocks.
#pragma once

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_iMX6_J5 : public imx::Bch8DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_iMX6_J5(Args... args)
        : Bch8DbbtScheme(imx::kSkipDbbtJ5, kRules, args...), m_ETFS_erased_page(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_iMX6_J5() override;

    u32 m_ETFS_Erased_Block_Start = imx::kUnused;
    u32 m_ETFS_scan = imx::kUnused;
    HostBuffer<u8> m_ETFS_erased_page;

protected:
    static const imx::Bch8Rules kRules;

    void ReadSettings() override;
    // The erased-block pattern besides the family's pages.
    void BuildPages() override;
    void ReleaseOwnPages() override { m_ETFS_erased_page.reset(); }
    // Every bad block the walk steps over.
    void TraceStep(int socket, const partition::WalkStep& step) override;
    // The last partition's blocks: only page 0 from the ETFS erased start on, and a socket
    // without a block for one left out of it.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
};
