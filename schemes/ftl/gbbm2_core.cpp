#include "schemes/ftl/gbbm2_core.h"

#include <algorithm>

#include "schemes/ftl/gbbm_pages.h"

using namespace gbbm;

namespace {
constexpr u16 kLinePageRange = 520;
constexpr u16 kLineControlRange = 526;
constexpr u16 kLineUnderDevelopment = 560;
} // namespace

void Gbbm2Core::CheckLayoutFits()
{
    const u32 spare = m_spare_sz_bytes;
    bool fits = true;
    switch (m_page_size) {
    case 512:
        fits = spare >= kSpareValueBytes;
        break;
    case 1024: // put together from sectors: a 2048-byte main area on a 16-bit bus only
        fits = m_dev_word_size == 2 && spare >= kLargeSpareBytes;
        break;
    case 2048:
        fits = m_composes_2048 ? m_dev_word_size == 1 && spare >= kLargeSpareBytes : spare >= kSpareValueBytes;
        break;
    default: // 256 words and sizes without a layout are refused where their pages are built
        break;
    }
    if (!fits)
        RefuseSpareArea();
}

int Gbbm2Core::GeneratePages(bool spare512)
{
    if (const int r = CalculateReplacementBlks(); r != 0)
        return r;
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        for (u8 kind : {kKindUbmp, kKindLbmp})
            std::fill_n(SpecialPage(kind, s), m_PageBufSize, u8{0xFF});
        if (m_bad_blk_cnt[s] > kMapEntriesPerSector) {
            if (FailMapTooSmall(s))
                result = 1;
            continue;
        }
        for (u8 kind = 0; kind < kGbbm2Kinds; ++kind) {
            u8* page = SpecialPage(kind, s);
            switch (kind) {
            case kKindUpcb:
                WriteControlPage(page, kUpcbSignature, m_second_UPCB_blk[s]);
                break;
            case kKindLpcb:
                WriteControlPage(page, kLpcbSignature, m_first_LPCB_blk[s]);
                break;
            case kKindUbmp:
                BuildMapPage(page, s, m_UnlockedAreaStartBlk, m_usRBAStartNo);
                break;
            case kKindLbmp:
                BuildMapPage(page, s, 0, m_UnlockedAreaStartBlk);
                break;
            default: // the empty control page
                break;
            }
            SetSpareByGeometry(page, kind, spare512);
            ApplyByteOrder(page);
        }
    }
    return result;
}

bool Gbbm2Core::ControlBlockOf(u32 block, u32 page, u32& k)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk)
        FailRange(kLinePageRange);
    if (block < m_usLogBlkAmount)
        return false;
    k = block - m_usLogBlkAmount;
    if (k >= kGbbm2Plan.specials())
        FailRange(kLineControlRange);
    return true;
}

void Gbbm2Core::PageDataGet512(u32 k, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // UPCB block: the UPCB page, blank, then the UBMP. LPCB block: the LPCB page, the image's own
    // pages 2 and 3, then the LBMP. The second UPCB block is blank.
    const bool upcb = k == 0;
    if (k == 1 || (upcb && page >= 2 && page < 4))
        BlankPerSocket(mode, data);
    else if (page < 2)
        PerSocket(upcb ? kKindUpcb : kKindLpcb, mode, data);
    else if (page < 4)
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    else
        PerSocket(upcb ? kKindUbmp : kKindLbmp, mode, data);
}

void Gbbm2Core::ComposeOver(const u8* source, u8 kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        std::copy_n(source ? source : m_BlankPage_p.data(), m_PageBufSize, out.begin());
        const u8* built = SpecialPage(kind, s);
        ComposeLargePage(out, {{built, built, nullptr, nullptr}, {Spare(built), Spare(built), nullptr, nullptr}});
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

void Gbbm2Core::ComposeMapPage(u8 map_kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        std::ranges::copy(m_BlankPage_p, out.begin());
        const u8* map = SpecialPage(map_kind, s);
        std::array<u8, kSectorBytes> headed;
        std::copy_n(m_BlankPage_p.begin() + 2 * kSectorBytes, kSectorBytes, headed.begin());
        std::copy_n(map, 4, headed.begin());
        const u8* group = Spare(map);
        ComposeLargePage(out, {{map, map, headed.data(), headed.data()}, {group, group, group, group}});
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

void Gbbm2Core::PerSocket(u8 kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s)
        data[s] = SpecialPage(kind, s);
    mode = DATA_MODE_PER_SOCKET;
}

void Gbbm2Core::BlankPerSocket(DATA_MODE_E& mode, u8* data[4])
{
    std::fill_n(data, 4, m_BlankPage_p.data());
    mode = DATA_MODE_PER_SOCKET;
}

void Gbbm2Core::BlankGang(DATA_MODE_E& mode, u8* data[4])
{
    std::fill_n(data, 4, m_BlankPage_p.data());
    mode = DATA_MODE_GANG;
}

void Gbbm2Core::UnderDevelopment() const { Fail(552, kLineUnderDevelopment, "Under development."); }
