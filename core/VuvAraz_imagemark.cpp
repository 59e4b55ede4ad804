// VuvAraz: the check that keeps an image from writing a bad-block mark where the device keeps
// its own. A block whose mark page the image fills with a mark would read as bad at the next
// scan, so such an image is refused before its page reaches the device.
#include <functional>
#include <string>

#include "core/VuvAraz.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {

// The bytes of one slot's page data; a byte past the data reads as erased.
struct PageBytes {
    const u8* data;
    u64 size;
    u8 at(u64 i) const { return i < size ? data[i] : 0xFF; }
    u16 word(u64 i) const { return static_cast<u16>((at(i) << 8) | at(i + 1)); }
};

enum class Mark { Undecided, Good, Bad };

// Whether `p` points into the image window's buffer; a window without one counts every page as
// the image's.
bool InImageWindow(const u8* p, const ImagePageInfo& info)
{
    if (!info.beg_data_p || !info.buf_last)
        return true;
    const std::less<const u8*> below;
    return !below(p, info.beg_data_p) && !below(info.buf_last, p);
}

// A page the scheme built itself (a table or list page of its format) carries the mark byte
// on purpose: the text names it so, and the setting that lets it through.
std::string SchemePageText(u32 b, u32 page)
{
    return strprintf("Bad block scheme's own page has a bad block mark: blk=%d, page=%d; \"Check BB Marker In "
                     "DataFile\" = 0 lets it through\n",
                     static_cast<int>(b), static_cast<int>(page));
}
} // namespace

bool VuvAraz::IsMarkPage(u32 b, u32 page)
{
    const int n = GetBBMarkPages(static_cast<int>(b));
    for (int j = 0; j < n; ++j)
        if (static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j)) == page)
            return true;
    return false;
}

const u16* VuvAraz::ImageMarkDescriptor(u32 words)
{
    if (m_bb_mgr_p->HasSpecialBBmark())
        return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && words < 1024)
        return default_BBmark_16bitsmallpage;
    return nullptr;
}

void VuvAraz::CheckImageBadBlkmark(u32 words, u8* const data[4], BadBlockMgr::DATA_MODE_E mode, u32 b, u32 page,
                                   const u16* descriptor, const ImagePageInfo& info)
{
    if (m_bImageBBMarkChecked || words <= m_MainSize)
        return;
    const u32 bytesPerWord = m_DataWidth / 8u;
    const u64 spare = u64{m_MainSize} * bytesPerWord;
    // The built-in list counts from the mark position unless the settings rebuilt it to count
    // from the spare area's first word, as the scan reads it.
    const bool builtIn = descriptor == default_BBmark_16bitsmallpage;
    const u64 first = spare + (builtIn && !bBBmarkFromSpareStart ? u64{m_BadBlkmarkOffset} * bytesPerWord : 0);
    const bool gang = mode == BadBlockMgr::DATA_MODE_GANG;

    // In gang mode the page that is written is data[0], whatever the other slots hold.
    for (int slot = 0; slot < 4; ++slot) {
        if (gang && slot > 0)
            break;
        if (!data[slot])
            continue;
        const PageBytes pb{data[slot], u64{words} * bytesPerWord};

        if (descriptor) {
            Mark state = Mark::Undecided;
            bool orSeen = false;
            u32 k = 0;
            for (; descriptor[k] != kMarkEnd && state == Mark::Undecided; ++k) {
                const u64 q = first + u64{k} * bytesPerWord;
                if (q >= pb.size)
                    break; // the list runs past the page data
                const u8 low = m_DataWidth == 16 ? pb.at(q + 1) : pb.at(q);
                switch (descriptor[k]) {
                case 1: state = pb.word(q) == 0xFFFF ? Mark::Good : state; break;
                case 2:
                    orSeen = true;
                    state = pb.word(q) != 0xFFFF ? Mark::Bad : state;
                    break;
                case 3: state = low == 0xFF ? Mark::Good : state; break;
                case 4:
                    orSeen = true;
                    state = low != 0xFF ? Mark::Bad : state;
                    break;
                case 5: state = pb.at(q) == 0xFF ? Mark::Good : state; break;
                case 6:
                    orSeen = true;
                    state = pb.at(q) != 0xFF ? Mark::Bad : state;
                    break;
                default: break;
                }
                if (state != Mark::Undecided)
                    break;
            }
            if (state == Mark::Good || (state == Mark::Undecided && orSeen))
                continue;
            if (!InImageWindow(data[slot], info))
                FailSchemePage(kLineImageMarkList, b, page);
            const std::string text =
                gang ? strprintf("Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                 static_cast<int>(b), static_cast<int>(page), static_cast<int>(k))
                     : strprintf("Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                                 static_cast<int>(b), static_cast<int>(page), slot, static_cast<int>(k));
            m_FlashProgApi_p->EventLogPost(text.c_str());
            Fail(553, kLineImageMarkList, text.c_str());
        }

        bool good = true;
        u32 adjusted = 0;
        if (m_DataWidth == 8) {
            good = pb.at(spare + m_BadBlkmarkOffset) == 0xFF;
        } else if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
            adjusted = 2 * m_BadBlkmarkOffset + (m_FlashProgApi_p->HostOptionGet(kHostOptionByteOrder) != 0 ? 1 : 0);
            good = pb.at(spare + adjusted) == 0xFF;
        } else if (m_DataWidth == 16) {
            good = (pb.word(spare + m_BadBlkmarkOffset) | m_BBMarkCompMask) == 0xFFFF;
        }
        if (good)
            continue;
        if (!InImageWindow(data[slot], info))
            FailSchemePage(kLineImageMarkByte, b, page);
        m_FlashProgApi_p->EventLogPost(strprintf("Datafile has invalid bad block mark: blk=%d, page=%d\n",
                                                 static_cast<int>(b), static_cast<int>(page))
                                           .c_str());
        const std::string text =
            strprintf("m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                      static_cast<int>(m_BadBlkmarkOffset));
        m_FlashProgApi_p->EventLogPost(text.c_str());
        Fail(553, kLineImageMarkByte, text.c_str());
    }
}

void VuvAraz::FailSchemePage(u16 line, u32 b, u32 page)
{
    const std::string text = SchemePageText(b, page);
    m_FlashProgApi_p->EventLogPost(text.c_str());
    Fail(553, line, text.c_str());
}
