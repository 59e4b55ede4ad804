// VuvAraz: the check that keeps an image from writing a bad-block mark where the device keeps
// its own. A block whose mark page the image fills with a mark would read as bad at the next
// scan, so such an image is refused: at Initialize, from the image's bytes at the mark, before
// anything is erased; and as a last guard when its page reaches the device.
#include <functional>
#include <string>
#include <vector>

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

// The walk of a mark descriptor over page data from byte `first`, one entry per bus word:
// whether the page is good, and the entry the walk stopped at.
struct DescriptorWalk {
    bool good;
    u32 entry;
};

DescriptorWalk WalkDescriptor(const PageBytes& pb, const u16* descriptor, u64 first, u32 bytesPerWord, bool wide)
{
    Mark state = Mark::Undecided;
    bool orSeen = false;
    u32 k = 0;
    for (; descriptor[k] != kMarkEnd && state == Mark::Undecided; ++k) {
        const u64 q = first + u64{k} * bytesPerWord;
        if (q >= pb.size)
            break; // the list runs past the page data
        const u8 low = wide ? pb.at(q + 1) : pb.at(q);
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
    return {state == Mark::Good || (state == Mark::Undecided && orSeen), k};
}

// A page the scheme built itself (a table or list page of its format) carries the mark byte
// on purpose: the text names it so, and the setting that lets it through.
std::string SchemePageText(u32 b, u32 page)
{
    return strprintf("Bad block scheme's own page has a bad block mark: blk=%d, page=%d; \"Check BB Marker In "
                     "DataFile\" = 0 lets it through\n",
                     static_cast<int>(b), static_cast<int>(page));
}

constexpr u64 kNoImageByte = ~u64{0};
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

VuvAraz::MarkBytes VuvAraz::ImageMarkBytes(const u16* descriptor, bool hostByteOrder) const
{
    const u32 bytesPerWord = m_DataWidth / 8u;
    const u64 spare = u64{m_MainSize} * bytesPerWord;
    if (descriptor) {
        // The built-in list counts from the mark position unless the settings rebuilt it to count
        // from the spare area's first word, as the scan reads it.
        const bool builtIn = descriptor == default_BBmark_16bitsmallpage;
        const u64 first =
            spare + (builtIn && !bBBmarkFromSpareStart ? u64{m_BadBlkmarkOffset} * bytesPerWord : 0);
        return {first, 0, 0};
    }
    if (m_DataWidth == 8)
        return {spare + m_BadBlkmarkOffset, 1, 0};
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
        const u32 adjusted = 2 * m_BadBlkmarkOffset + (hostByteOrder ? 1u : 0u);
        return {spare + adjusted, 1, adjusted};
    }
    if (m_DataWidth == 16)
        return {spare + m_BadBlkmarkOffset, 2, 0};
    return {spare, 0, 0};
}

std::vector<u64> VuvAraz::ImageMarkBytesCompared(const u16* descriptor, const MarkBytes& mark) const
{
    std::vector<u64> bytes;
    if (!descriptor) {
        for (u64 i = 0; i < mark.span; ++i)
            bytes.push_back(mark.first + i);
        return bytes;
    }
    const u32 bytesPerWord = m_DataWidth / 8u;
    const bool wide = m_DataWidth == 16;
    for (u32 k = 0; descriptor[k] != kMarkEnd; ++k) {
        const u64 q = mark.first + u64{k} * bytesPerWord;
        switch (descriptor[k]) {
        case 1:
        case 2: // the whole word
            bytes.push_back(q);
            bytes.push_back(q + 1);
            break;
        case 3:
        case 4: bytes.push_back(wide ? q + 1 : q); break; // its low byte
        case 5:
        case 6: bytes.push_back(q); break;
        default: break; // an entry that compares nothing
        }
    }
    return bytes;
}

bool VuvAraz::ImageMarkGood(const u8* data, u64 size, const u16* descriptor, const MarkBytes& mark, u32& entry) const
{
    const PageBytes pb{data, size};
    if (descriptor) {
        const DescriptorWalk walk = WalkDescriptor(pb, descriptor, mark.first, m_DataWidth / 8u, m_DataWidth == 16);
        entry = walk.entry;
        return walk.good;
    }
    if (mark.span == 2)
        return (pb.word(mark.first) | m_BBMarkCompMask) == 0xFFFF;
    return mark.span == 0 || pb.at(mark.first) == 0xFF;
}

bool VuvAraz::PageMarkGood(u32 words, const u8* data)
{
    const u16* descriptor = ImageMarkDescriptor(words);
    u32 entry = 0;
    return words <= m_MainSize ||
           ImageMarkGood(data, u64{words} * (m_DataWidth / 8u), descriptor, PageMarkBytes(descriptor), entry);
}

// Whether `p` points into the image window's buffer; a window without one counts every page as
// the image's.
bool VuvAraz::InWindow(const u8* p, const ImagePageInfo& info)
{
    if (!info.beg_data_p || !info.buf_last)
        return true;
    const std::less<const u8*> below;
    return !below(p, info.beg_data_p) && !below(info.buf_last, p);
}

VuvAraz::MarkBytes VuvAraz::PageMarkBytes(const u16* descriptor) const
{
    const bool hostByteOrder = m_DataWidth == 16 && m_bUse8BitBadBlockMarking && !descriptor &&
                               m_FlashProgApi_p->HostOptionGet(kHostOptionByteOrder) != 0;
    return ImageMarkBytes(descriptor, hostByteOrder);
}

void VuvAraz::CheckImageBadBlkmark(u32 words, u8* const data[4], BadBlockMgr::DATA_MODE_E mode, u32 b, u32 page,
                                   const u16* descriptor, const ImagePageInfo& info, u8 sockets)
{
    if (m_bImageBBMarkChecked || words <= m_MainSize)
        return;
    const MarkBytes mark = PageMarkBytes(descriptor);
    const bool gang = mode == BadBlockMgr::DATA_MODE_GANG;

    // In gang mode the page that is written is data[0], whatever the other slots hold.
    for (int slot = 0; slot < 4; ++slot) {
        if (gang && slot > 0)
            break;
        // A socket out of use (one the power-up failed) takes no page of its own.
        if (!data[slot] || (!gang && !(sockets & (1u << slot))))
            continue;
        u32 entry = 0;
        if (ImageMarkGood(data[slot], u64{words} * (m_DataWidth / 8u), descriptor, mark, entry))
            continue;
        if (descriptor) {
            if (!InWindow(data[slot], info))
                FailSchemePage(kLineImageMarkList, b, page);
            const std::string text =
                gang ? strprintf("Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                 static_cast<int>(b), static_cast<int>(page), static_cast<int>(entry))
                     : strprintf("Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                                 static_cast<int>(b), static_cast<int>(page), socket_number(slot),
                                 static_cast<int>(entry));
            m_FlashProgApi_p->EventLogPost(text.c_str());
            Fail(553, kLineImageMarkList, text.c_str());
        }
        if (!InWindow(data[slot], info))
            FailSchemePage(kLineImageMarkByte, b, page);
        m_FlashProgApi_p->EventLogPost(strprintf("Datafile has invalid bad block mark: blk=%d, page=%d\n",
                                                 static_cast<int>(b), static_cast<int>(page))
                                           .c_str());
        const std::string text =
            strprintf("m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(mark.adjusted),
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

void VuvAraz::CheckImageMarksBeforeErase()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    // Only a job that programs writes the image's pages.
    if (!m_bCheckBBMarkInDataFile || !JobPrograms())
        return;
    const bool hostByteOrder = m_DataWidth == 16 && m_bUse8BitBadBlockMarking &&
                               host->HostOptionGet(kHostOptionByteOrder) != 0;
    const u64 spare = u64{m_MainSize} * (m_DataWidth / 8u);
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    std::vector<u8> page;
    std::vector<u64> from; // per page byte read: its place in the image
    for (u32 b = 0; b < blocks; ++b) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, HostSector(b)))
            continue;
        const int pages = GetBBMarkPages(static_cast<int>(b));
        for (int j = 0; j < pages; ++j) {
            const u32 p = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j));
            const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
            if (words <= m_MainSize)
                continue;
            const u16* descriptor = ImageMarkDescriptor(words);
            const MarkBytes mark = ImageMarkBytes(descriptor, hostByteOrder);
            const std::vector<u64> compared = ImageMarkBytesCompared(descriptor, mark);
            // The page as the devices would get it at the bytes the check compares; the others,
            // and the scheme's own bytes, erased.
            page.assign(static_cast<std::size_t>(words) * (m_DataWidth / 8u), 0xFF);
            from.assign(page.size(), kNoImageByte);
            for (const u64 i : compared) {
                u64 at = 0;
                if (i < spare || i >= page.size() || from[i] != kNoImageByte ||
                    !m_bb_mgr_p->ImageSpareByte(b, p, static_cast<u32>(i - spare), at) || at > 0xFFFFFFFFu)
                    continue;
                ImagePageInfo one{};
                one.beg_data_p = &page[i];
                one.buf_last = &page[i];
                host->ImageBufGet(static_cast<u32>(at), &one, 1);
                from[i] = at;
            }
            u32 entry = 0;
            if (ImageMarkGood(page.data(), page.size(), descriptor, mark, entry))
                continue;
            // The first compared byte that is not erased is the image's byte on the mark.
            for (const u64 i : compared)
                if (i < page.size() && from[i] != kNoImageByte && page[i] != 0xFF)
                    FailImageMark(from[i], page[i]);
        }
    }
}

void VuvAraz::FailImageMark(u64 image_offset, u8 value)
{
    const u64 pageBytes = u64{m_PageBytes};
    const u64 mainBytes = u64{m_MainSize} * (m_DataWidth / 8u);
    const u64 inPage = image_offset % pageBytes;
    const u64 page = image_offset / pageBytes;
    const std::string text = strprintf(
        "Datafile has invalid bad block mark: image block %u page %u %s byte %u holds 0x%02X where the device keeps "
        "its bad block mark; \"Check BB Marker In DataFile\" = 0 lets it through\n",
        static_cast<unsigned>(page / m_PagesPerBlk), static_cast<unsigned>(page % m_PagesPerBlk),
        inPage < mainBytes ? "main" : "spare", static_cast<unsigned>(inPage < mainBytes ? inPage : inPage - mainBytes),
        value);
    m_FlashProgApi_p->EventLogPost(text.c_str());
    Fail(553, kLineImageMarkAtInit, text.c_str());
}
