/*
 * Checks that a device has room for the control page layout, builds the five page kinds per
 * socket, and serves them on 512-word pages. GeneratePages gives the base generator a callback
 * that fills one page by kind, and PageDataGet512 later picks among the built pages by special
 * block and page number. Page sizes are in words, so the bus width decides how many bytes they
 * mean.
 */
#include "schemes/ftl/gbbm2_core.h"

#include <algorithm>

#include "schemes/ftl/gbbm_pages.h"

using namespace gbbm;

namespace {
constexpr u16 kLineUnderDevelopment = 560;
} // namespace

void Gbbm2Core::CheckLayoutFits()
{
    const u32 spare = m_spare_sz_bytes;
    bool fits = true;
    switch (m_page_size) {
    case 512:
        // The minimum depends on the bus: m_spare512_16bit_bytes for two-byte words,
        // kSpareValueBytes otherwise.
        fits = spare >= (m_dev_word_size == 2 ? m_spare512_16bit_bytes : kSpareValueBytes);
        break;
    case 1024: // put together from sectors: a 2048-byte main area on a 16-bit bus only
        fits = m_dev_word_size == 2 && spare >= kLargeSpareBytes;
        break;
    case 2048:
        // Only a scheme that composes its 2048-word pages from sectors needs the 8-bit bus and the
        // large spare area; the others just need room for the spare values.
        fits = m_composes_2048 ? m_dev_word_size == 1 && spare >= kLargeSpareBytes : spare >= kSpareValueBytes;
        break;
    default: // 256 words and sizes without a layout are refused where their pages are built
        break;
    }
    if (!fits)
        RefuseSpareArea();
}

int Gbbm2Core::GeneratePages(Spare512 spare512)
{
    return GbbmCore::GeneratePages(kGbbm2Kinds, {kKindPartition, kKindUbmp, kKindLbmp}, spare512,
                                   [this](u8 kind, int s, u8* page) {
                                       switch (kind) {
                                       case kKindUpcb:
                                           WriteControlPage(page, kUpcbSignature, m_second_UPCB_blk[s]);
                                           break;
                                       case kKindLpcb:
                                           // The LPCB page carries the number of the first LPCB
                                           // block, whereas the UPCB page carries that of the
                                           // second UPCB block.
                                           WriteControlPage(page, kLpcbSignature, m_first_LPCB_blk[s]);
                                           break;
                                       case kKindUbmp:
                                           // The two maps meet at m_UnlockedAreaStartBlk: this one
                                           // runs from there to the RBA start, the LBMP from block
                                           // 0 up to it.
                                           BuildMapPage(page, s, m_UnlockedAreaStartBlk, m_usRBAStartNo);
                                           break;
                                       case kKindLbmp:
                                           BuildMapPage(page, s, 0, m_UnlockedAreaStartBlk, m_lbmp_flag);
                                           break;
                                       // Any kind without a case ends up here, so a new kind needs
                                       // its own case or it gets a partition page.
                                       default:
                                           BuildPartitionPage(s, page);
                                           break;
                                       }
                                   });
}

void Gbbm2Core::PageDataGet512(u32 k, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // UPCB block: the UPCB page, blank, then the UBMP. LPCB block: the LPCB page, the image's own
    // pages 2 and 3, then the LBMP. The second UPCB block is blank.
    const bool upcb = k == 0;
    // The blank second UPCB block is settled first, so every k other than 0 and 1 is treated as
    // the LPCB block. From page 4 on, each page repeats the map.
    if (k == 1 || (upcb && page >= 2 && page < 4))
        BlankPerSocket(mode, data);
    else if (page < 2)
        PerSocket(upcb ? kKindUpcb : kKindLpcb, mode, data);
    else if (page < 4)
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    else
        PerSocket(upcb ? kKindUbmp : kKindLbmp, mode, data);
}

bbm::DeviceFit Gbbm2Core::ControlPageNeeds(const bbm::DeviceShape& device)
{
    const u32 words = device.main_words();
    // The test counts words: 2048 main bytes pass on a 16-bit bus as 1024 words but are refused on
    // an 8-bit bus as 2048.
    if (words == 2048 || words == 256)
        return bbm::DeviceRefusal{552, kLineUnderDevelopment, "Under development.",
                                  "512- or 1024-word main areas, for its control pages"};
    return std::nullopt;
}

void Gbbm2Core::UnderDevelopment() const
{
    bbm::RefuseUnfit(*this, ControlPageNeeds(bbm::ShapeOf(*this)), m_unit.file);
    Fail(552, kLineUnderDevelopment, "Under development."); // a page size the check takes
}
