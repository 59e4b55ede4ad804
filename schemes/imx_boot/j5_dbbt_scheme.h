// The J5 DBBT schemes (ids 342, 353 and 374) on the BCH-8 DBBT core: their settings with the
// ETFS partition's two keys, the erased-block pattern page, the last partition's erased tail
// (page 0 only from the ETFS erased start on) and a socket without a block for one of its
// blocks left out of it, and the walk's "BB found" line for every bad block it steps over.
#pragma once

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

namespace imx {

class J5DbbtScheme : public Bch8DbbtScheme {
public:
    u32 m_ETFS_Erased_Block_Start = kUnused;
    u32 m_ETFS_scan = kUnused;
    HostBuffer<u8> m_ETFS_erased_page;

protected:
    template <class... Args>
    explicit J5DbbtScheme(const Variant& variant, const Bch8Rules& rules, Args... args)
        : Bch8DbbtScheme(variant, rules, args...), m_ETFS_erased_page(m_prog_api_p)
    {
    }

    // From "Debug Messages in Eventlog" to "ChipID-Sector", with the family's defaults.
    void ReadSettings() override;
    // The erased-block pattern besides the family's pages.
    void BuildPages() override;
    void ReleaseOwnPages() override { m_ETFS_erased_page.reset(); }
    void TraceStep(int socket, const partition::WalkStep& step) override;
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    // A block of the ETFS partition's erased tail, which gets only its page 0: may stay
    // unwritten when that page is the erased-block pattern (or erased). The tail starts at the
    // ETFS erased start where the settings give it; else, as the page data settles it, at the
    // first such block, which the block itself is when its page 0 is the pattern.
    bool MayStayUnwritten(u32 block, HostBuffer<u8>& page) override;
};

} // namespace imx
