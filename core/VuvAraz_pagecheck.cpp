// VuvAraz: the scheme's page check over pages a job wrote. A page check reads chosen bytes of
// chosen pages of every block for a mark of the scheme's own; on a device programmed before and
// put back for rework or an update, those bytes may be the image's data. While the data file's
// marks are not checked, a block the check found bad in a socket is read back there: where
// every page the check read is the image's page, byte for byte, or erased, and one of them is
// the image's, the block holds a job's data, not a mark, and is taken as good. A page that reads
// as marks are made (all one value, or erased but for a mark place) is a mark, whatever image
// page it equals.
#include <algorithm>
#include <array>
#include <vector>

#include "core/VuvAraz_ScanState.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

void VuvAraz::PageCheckOverImage(ScanState& st, u8* info)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    const u8 active = static_cast<u8>(ActiveMask() & 0x0F);
    std::array<std::vector<u32>, 4> taken; // per socket, the blocks taken for the image's data
    bool reset = false;
    for (u32 block = 0; block < m_DevBlocks && block < st.checkPages.size(); ++block) {
        const u8 found = static_cast<u8>(info[block] & active);
        const std::vector<u32>& checked = st.checkPages[block];
        if (found == 0 || checked.empty())
            continue;
        if (!reset) {
            reset = true;
            ResetDevice();
            PinCE(PIN_LOW);
        }
        u8 proven = found, image = 0;
        for (const u32 page : checked) {
            std::array<std::vector<u8>, 4> pages;
            if (page >= m_PagesPerBlk || !ReadPageBytes(block, page, pages)) {
                proven = 0;
                break;
            }
            for (u32 s = 0; s < 4; ++s) {
                const u8 bit = static_cast<u8>(1u << s);
                if (!(proven & bit))
                    continue;
                const std::span<const u8> bytes = pages[s];
                if (std::all_of(bytes.begin(), bytes.end(), [](u8 b) { return b == 0xFF; }))
                    continue;
                if (!MadeAsMark(bytes) && ImagesOf(st).Find(bytes).same)
                    image = static_cast<u8>(image | bit);
                else
                    proven = static_cast<u8>(proven & ~bit);
            }
        }
        proven = static_cast<u8>(proven & image);
        info[block] = static_cast<u8>(info[block] & ~proven);
        for (u32 s = 0; s < 4; ++s)
            if (proven & (1u << s))
                taken[s].push_back(block);
    }
    for (u32 s = 0; s < 4; ++s)
        if (!taken[s].empty())
            host->EventLogPost(
                strprintf(taken[s].size() == 1
                              ? "Block %s on Skt%d reads bad by the page check where its pages are the image's own, "
                                "byte for byte: taken as the image's data\n"
                              : "Blocks %s on Skt%d read bad by the page check where their pages are the image's own, "
                                "byte for byte: taken as the image's data\n",
                          number_runs(taken[s]).c_str(), socket_number(static_cast<int>(s)))
                    .c_str());
}

ImagePageIndex& VuvAraz::ImagesOf(ScanState& st)
{
    if (!st.images) {
        u64 size = 0;
        if (!ParseImageSize(m_FlashProgApi_p->JobInfoGet(kJobInfoImageSize), size))
            size = 0;
        st.images = std::make_unique<ImagePageIndex>(*m_FlashProgApi_p, m_PageBytes, m_MainSize * (m_DataWidth / 8u),
                                                      m_PagesPerBlk, size, JudgedMarkBytes(true));
    }
    return *st.images;
}
