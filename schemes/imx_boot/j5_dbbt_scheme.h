// The J5 DBBT schemes (ids 342, 353 and 374) on the BCH-8 DBBT core: their settings with the
// ETFS partition's two keys, the erased-block pattern page, the last partition's erased tail
// (page 0 only from the ETFS erased start on) and a socket without a block for one of its
// blocks left out of it, and the walk's "BB found" line for every bad block it steps over.
#pragma once

#include <algorithm>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

namespace imx {

class J5DbbtScheme : public Bch8DbbtScheme {
public:
    u32 m_ETFS_Erased_Block_Start = kUnused;
    u32 m_ETFS_scan = kUnused;
    HostBuffer<u8> m_ETFS_erased_page;

    // Besides the family's answer: pages 1 and up of the ETFS partition's erased tail, which gets
    // only its page 0, in every socket, and a block from the last partition on in each socket
    // whose map gives it no device block.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;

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

private:
    // Where the settings start the erased tail: the ETFS erased start, else the ETFS scan
    // block; kUnused where neither lies on the device.
    u32 TailFromSettings() const;
    // The first block of the erased tail: from the settings, else as the page data settles it,
    // the first block from the last partition on in program list 1 whose page 0 is the pattern
    // (looked for once); kUnused without one.
    u32 TailStart();
    // Page 0 of image block `block` as a program window holds it, into `page`; false past the
    // image's 32-bit offsets.
    bool FirstPage(u32 block, HostBuffer<u8>& page);
    bool IsPattern(const HostBuffer<u8>& page) const
    {
        return std::equal(page.get(), page.get() + page.size(), m_ETFS_erased_page.get());
    }

    u32 m_tail_found = kUnused;
    bool m_tail_looked_for = false;
};

} // namespace imx
