// VuvAraz: blocks whose bad-block mark reads bad while the data file's marks are not checked, so
// that the byte at the mark may be data a job wrote there (a device programmed before and put
// back for rework or an update). Each such block is judged, socket by socket, by what its mark
// pages hold, before the scheme hears of any bad block. Every marked page is compared, byte for
// byte, with the pages a job lays there: the scheme's own pages (LayOwnPages: its tables, lists,
// maps, headers and markers, and the image's pages as it codes them, its job-to-job fields read
// from the device page by offset, never at the mark), and the image's pages that carry the
// device page's main area. A mark is made as 0x00:
//   - a page equal to one of the scheme's own pages there is data, even where it reads as marks
//     are made (a list page zero but for its entries; the event log says which was taken);
//   - else a page that reads as marks are made (its spare area all one value other than 0xFF,
//     behind an erased main area or one at that value, or erased but for bytes at a mark place,
//     the settings' or the maker's spare byte 0) is a mark, whoever else claims it;
//   - the image's page a job lays there, byte for byte, is data (the event log names the blocks
//     taken for the image's pages): the same page of one image block the job programs, for every
//     marked page of the block, where that block's pages at the mark pages that read good hold
//     no byte at the mark. An image page found elsewhere (another block's, another page's) is
//     not proven to be laid there;
//   - a page equal to one of those pages but for bytes that read 0x00 where it holds something
//     else, one of them at a mark place, is that page with a mark made over it: a mark, whatever
//     a table read back says;
//   - any page erased in its main area with a byte at a mark place that is not proven this job's
//     page is a mark (whatever its other spare bytes hold); a page with data in its main area and
//     its whole spare area at one value other than 0xFF is a mark where a page a job lays there has
//     that main area;
//   - a page that is none of these is one nobody lays (an earlier, different image's page): 0x00
//     at a byte the mark is read from (the settings' place, the maker's spare byte 0) is a mark,
//     whatever a table read back says, since a table an earlier job wrote cannot know of a mark
//     made since (an earlier image's 0x00 there reads the same, and the event log says so);
//   - else it is not proven: the event log names the bytes where it differs from the nearest page
//     a job lays there, and the scheme's table read back (or page check) stands where it gave an
//     answer, the scan's reading where it did not.
// A block is bad where one of its pages shows a mark, good where every marked page is data.
// Where the scheme's page check calls a block bad on pages a job may have written as the image's
// data, those pages, the image's own byte for byte as above, show that the check read data.
// Whatever the settings read, a page with a byte at spare byte 0 (the device maker's place) is a
// mark where the same ladder calls it one (it reads as marks are made, is a page a job lays there
// with a mark made over it at that byte since, is erased in its main area and not proven the
// scheme's or the image's page, or is a page nobody lays with 0x00 there): such a block is bad and
// gets the settings' mark before anything is programmed. A bad
// block may refuse that program: it stays bad by the maker's mark, and the event log names it.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bbm/image_data.h"
#include "core/LaidPageCompare.h"
#include "core/VuvAraz_ScanState.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
const char* const kJudgeReadTexts[3] = {
    "JudgeMarks BlkAddSet(READ_MAIN_ARRAY, false, block, dieblocks, page, m_read_timeout) != 0\n",
    "JudgeMarks BusyWait(m_read_timeout, READ, addr) != 0\n",
    "JudgeMarks BlkAddSet(READ_MAIN_ARRAY, true, block, dieblocks, page, m_read_timeout) != 0\n",
};

// Per socket, the blocks read bad by `one` (a block's reading) or `many` (several blocks')
// where their pages are the image's own: one line naming them.
void PostTakenAsImageData(FlashProgAPI& host, const std::array<std::vector<u32>, 4>& blocks, const char* one,
                          const char* many)
{
    for (u32 s = 0; s < 4; ++s)
        if (!blocks[s].empty())
            host.EventLogPost(
                strprintf(blocks[s].size() == 1 ? "Block %s on Skt%d reads bad by %s where its pages are the image's "
                                                  "own, byte for byte: taken as the image's data\n"
                                                : "Blocks %s on Skt%d read bad by %s where their pages are the image's "
                                                  "own, byte for byte: taken as the image's data\n",
                          number_runs(blocks[s]).c_str(), socket_number(static_cast<int>(s)),
                          blocks[s].size() == 1 ? one : many)
                    .c_str());
}

} // namespace

bool VuvAraz::ReadPageBytes(u32 block, u32 page, std::array<std::vector<u8>, 4>& pages)
{
    u32 dieblocks[4], die[4];
    BlockNumTranslate(block, nullptr, dieblocks, die);
    SwitchToDie(die[0], nullptr);
    if (StylePageRead(block, dieblocks, page, kJudgeReadTexts))
        return false;
    const bool wide = m_DataWidth == 16;
    for (auto& p : pages)
        p.assign(std::size_t{m_PageWords} * (wide ? 2 : 1), 0xFF);
    for (u32 w = 0; w < m_PageWords; ++w) {
        m_NandApi_p->SetDataPins(0xFFFF, true);
        m_NandApi_p->CompareRead();
        for (std::size_t i = 0; i < 4; ++i) {
            const u16 v = m_ReadBackReg_p[i].read();
            if (wide) {
                pages[i][2 * std::size_t{w}] = static_cast<u8>(v >> 8);
                pages[i][2 * std::size_t{w} + 1] = static_cast<u8>(v);
            } else {
                pages[i][w] = static_cast<u8>(v);
            }
        }
    }
    return true;
}

std::vector<bool> VuvAraz::JudgedMarkBytes(bool maker) const
{
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    std::vector<bool> mark(m_PageBytes, false);
    if (mark.size() <= main)
        return mark;
    BadBlockMgr& scheme = *m_bb_mgr_p;
    const u16* descriptor = scheme.HasSpecialBBmark() ? scheme.GetSpecialBBmark() : nullptr;
    if (descriptor) {
        const std::size_t word = m_DataWidth / 8u;
        for (std::size_t k = 0; k < m_SpareSize && descriptor[k] != kMarkEnd; ++k)
            if (IsCompareCode(descriptor[k]))
                for (std::size_t i = main + k * word; i < main + (k + 1) * word && i < mark.size(); ++i)
                    mark[i] = true;
    } else {
        const bbm::MarkPlace& place = scheme.m_mark_place;
        for (std::size_t i = main + place.spare_byte; i < main + place.spare_byte + place.bytes && i < mark.size(); ++i)
            mark[i] = true;
    }
    if (maker && LargePage())
        mark[main] = true;
    return mark;
}

bool VuvAraz::ReadsBadAtMark(std::span<const u8> page) const
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    const u16* descriptor = scheme.HasSpecialBBmark() ? scheme.GetSpecialBBmark() : nullptr;
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    if (!descriptor || m_BBFlagType != 0) {
        // One place, or a flag matched: any byte at a place the mark is read from.
        const std::vector<bool> mark = JudgedMarkBytes(false);
        for (std::size_t k = 0; k < page.size() && k < mark.size(); ++k)
            if (mark[k] && page[k] != 0xFF)
                return true;
        return false;
    }
    // The descriptor's words as the scan compares them with an erased word, for one socket.
    const std::size_t word = m_DataWidth / 8u;
    const std::optional<u16> bad = WalkMarkDescriptor(
        descriptor, m_SpareSize,
        [&](std::size_t k, u16 code) -> u16 {
            const std::size_t at = main + k * word;
            if (at + word > page.size())
                return 0;
            const u16 value = word == 2 ? load_be16(page.data() + at) : static_cast<u16>(0xFF00 | page[at]);
            const u16 compared = static_cast<u16>(~CompareMaskOf(code));
            return (value & compared) != compared ? 1 : 0;
        },
        [](std::size_t) {}, [](u16 r) { return r; });
    return bad.value_or(0) != 0;
}

bool VuvAraz::MakerPlaceUnread() const
{
    if (!LargePage())
        return false;
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    const std::vector<bool> mark = JudgedMarkBytes(false);
    for (std::size_t i = main; i < mark.size(); ++i)
        if (mark[i] != (i == main))
            return true;
    return false;
}

bool VuvAraz::MadeAsMark(std::span<const u8> page) const
{
    const std::size_t main = std::min<std::size_t>(std::size_t{m_MainSize} * (m_DataWidth / 8u), page.size());
    if (page.size() <= main)
        return false;
    // The whole page at one value, or the spare area at one value behind an erased main area.
    const std::span<const u8> mainArea = page.first(main);
    const u8 v = page[main];
    if (SpareMadeAsMark(page) && (std::all_of(mainArea.begin(), mainArea.end(), [v](u8 b) { return b == v; }) ||
                                  std::all_of(mainArea.begin(), mainArea.end(), [](u8 b) { return b == 0xFF; })))
        return true;
    // Erased but for bytes at a mark place.
    const std::vector<bool> mark = JudgedMarkBytes(true);
    bool marked = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == 0xFF)
            continue;
        if (i >= mark.size() || !mark[i])
            return false;
        marked = true;
    }
    return marked;
}

bool VuvAraz::BlankButAtMark(std::span<const u8> page) const
{
    const std::size_t main = std::min<std::size_t>(std::size_t{m_MainSize} * (m_DataWidth / 8u), page.size());
    if (!std::all_of(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(main), [](u8 b) { return b == 0xFF; }))
        return false;
    const std::vector<bool> mark = JudgedMarkBytes(true);
    for (std::size_t i = main; i < page.size() && i < mark.size(); ++i)
        if (mark[i] && page[i] != 0xFF)
            return true;
    return false;
}

bool VuvAraz::SpareMadeAsMark(std::span<const u8> page) const
{
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    if (page.size() <= main)
        return false;
    const u8 v = page[main];
    return v != 0xFF && std::all_of(page.begin() + static_cast<std::ptrdiff_t>(main), page.end(), [v](u8 b) { return b == v; });
}

std::vector<std::vector<u8>> VuvAraz::OwnPagesLaid(u32 block, u32 page, u32 s, std::span<const u8> bytes,
                                                   bool& fieldAtMark)
{
    const std::vector<bool> mark = JudgedMarkBytes(true);
    bbm::DeviceFields fields(bytes, mark);
    std::vector<std::vector<u8>> laid;
    m_bb_mgr_p->LayOwnPages(block, page, s, fields, laid);
    fieldAtMark = fields.Refused() && !laid.empty();
    if (fields.Refused())
        laid.clear();
    std::erase_if(laid, [&bytes](const std::vector<u8>& p) { return p.size() != bytes.size(); });
    return laid;
}

VuvAraz::PageAgainstLaid VuvAraz::JudgePage(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes)
{
    PageAgainstLaid r;
    const std::vector<bool> mark = JudgedMarkBytes(true);
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    // A job that lays no image (one that only powers up) proves no mark made over the image's pages.
    const bool laysImage = bbm::JobUsesImage(*m_FlashProgApi_p);
    const auto nearest = [&r, &bytes, main](std::span<const u8> laid, bool laysHere) {
        std::vector<u32> differ = DifferingBytes(bytes, laid);
        r.mainLaid = r.mainLaid ||
                     (laysHere && std::all_of(differ.begin(), differ.end(), [main](u32 i) { return i >= main; }));
        if (!r.laid || differ.size() < r.differ.size())
            r.differ = std::move(differ);
        r.laid = true;
    };
    for (const std::vector<u8>& laid : OwnPagesLaid(block, page, s, bytes, r.fieldAtMark)) {
        const LaidPage v = CompareLaid(bytes, laid, mark);
        r.own = r.own || v == LaidPage::Equal;
        r.ownMarked = r.ownMarked || v == LaidPage::MarkedOver;
        nearest(laid, true);
    }
    for (const auto& found : ImageIndex(st).WithMainArea(bytes)) {
        const std::vector<u8> image =
            bbm::ImagePage(*m_FlashProgApi_p, found.first, found.second, m_PagesPerBlk, m_PageBytes);
        const LaidPage v = CompareLaid(bytes, image, mark);
        if (v == LaidPage::Equal)
            r.same.push_back(found);
        r.imageMarked = r.imageMarked || (laysImage && v == LaidPage::MarkedOver);
        if (!ImagePagesLaidAs({found}, page, nullptr).empty())
            nearest(image, laysImage);
    }
    return r;
}

void VuvAraz::PostUnprovenPage(u32 block, u32 page, u32 s, const PageAgainstLaid& against,
                               const std::vector<u32>& zeroAtMark)
{
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    const char* field = against.fieldAtMark ? " (the scheme lays its own page there from a field at the mark, "
                                              "which proves nothing)"
                                            : "";
    const std::string head = strprintf("Block %u page %u on Skt%d is neither a mark as marks are made nor a page a job "
                                       "lays there%s",
                                       block, page, socket_number(static_cast<int>(s)), field);
    // A mark is made as 0x00, and a table an earlier job wrote cannot know of one made since: 0x00
    // where the mark is read makes the page a mark, which an earlier image's 0x00 there reads as too.
    if (!zeroAtMark.empty()) {
        m_FlashProgApi_p->EventLogPost(strprintf("%s, and reads 0x00 at %s, where the mark is read: taken as a mark, "
                                                 "whatever a table read back says (0x00 that an earlier image left "
                                                 "there reads the same)\n",
                                                 head.c_str(), PageBytesText(zeroAtMark, static_cast<u32>(main)).c_str())
                                           .c_str());
        return;
    }
    m_FlashProgApi_p->EventLogPost(
        (against.laid ? strprintf("%s: it differs from the nearest such page at %s\n", head.c_str(),
                                  PageBytesText(against.differ, static_cast<u32>(main)).c_str())
                      : strprintf("%s: no page of the scheme's own and no image page with its main area goes there\n",
                                  head.c_str()))
            .c_str());
}

VuvAraz::MarkPageVerdict VuvAraz::JudgeMarkPage(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes,
                                                const std::vector<u32>* within)
{
    MarkPageVerdict v;
    v.against = JudgePage(st, block, page, s, bytes);
    v.madeAsMark = MadeAsMark(bytes);
    // The scheme's own page there, byte for byte, is data, also where it reads as marks are made
    // (a list page zero but for its entries).
    if (v.against.own) {
        v.is = PageIs::Own;
        return v;
    }
    // Else a page that reads as marks are made is a mark, whoever else claims it.
    v.laid = ImagePagesLaidAs(v.against.same, page, nullptr);
    v.imageHere = !v.laid.empty();
    if (v.madeAsMark) {
        v.is = PageIs::Mark;
        return v;
    }
    // The image's page as the layout lays it there, byte for byte (of the logical blocks `within`).
    if (v.imageHere && within)
        v.laid = ImagePagesLaidAs(v.against.same, page, within);
    if (!v.laid.empty()) {
        v.is = PageIs::ImageLaid;
        return v;
    }
    // A mark made over a page a job writes, the scheme's own or the image's, or a spare area all at
    // one value over the main area of such a page; an erased main area with a byte at a mark place,
    // which only a page proven this job's would make data.
    const PageAgainstLaid& a = v.against;
    if (a.ownMarked || a.imageMarked || (SpareMadeAsMark(bytes) && a.mainLaid) || BlankButAtMark(bytes)) {
        v.is = PageIs::Mark;
        return v;
    }
    // A page nobody lays (an earlier, different image's, or an image page the layout does not put
    // at this page of this block): 0x00 where the mark is read is a mark; other bytes prove
    // nothing, and a table read back decides.
    const std::vector<bool> mark = JudgedMarkBytes(true);
    for (std::size_t i = 0; i < bytes.size() && i < mark.size(); ++i)
        if (mark[i] && bytes[i] == 0x00)
            v.zeroAtMark.push_back(static_cast<u32>(i));
    v.is = v.zeroAtMark.empty() ? PageIs::Untold : PageIs::Mark;
    return v;
}

ImagePageIndex& VuvAraz::ImageIndex(ScanState& st)
{
    if (!st.images) {
        u64 size = 0;
        if (!ParseImageSize(m_FlashProgApi_p->JobInfoGet(kJobInfoImageSize), size))
            size = 0;
        st.images = std::make_unique<ImagePageIndex>(*m_FlashProgApi_p, m_PageBytes, m_MainSize * (m_DataWidth / 8u),
                                                      m_PagesPerBlk, size);
    }
    return *st.images;
}

std::pair<u32, u32> VuvAraz::ImagePageLaidAt(u32 logical, u32 page) const
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    const u32 spareByte = scheme.m_mark_place.spare_byte;
    u64 offset = 0;
    // Where the scheme takes that byte for its own, its page is the image's all the same.
    if (!scheme.ImageSpareByte(logical, page, spareByte, offset))
        offset = (u64{logical} * m_PagesPerBlk + page) * scheme.m_page_sz_bytes;
    const u64 row = scheme.m_page_sz_bytes ? offset / scheme.m_page_sz_bytes : 0;
    return {static_cast<u32>(row / m_PagesPerBlk), static_cast<u32>(row % m_PagesPerBlk)};
}

std::vector<u32> VuvAraz::ImagePagesLaidAs(const std::vector<std::pair<u32, u32>>& found, u32 page,
                                           const std::vector<u32>* within)
{
    // A layout lays page `page` of a logical block from an image page of its own image block, or
    // across the block's edge from a neighbour's (a layout a page off): the logical blocks the
    // job programs whose page `page`, as the layout lays it, is one of the image's pages found.
    std::vector<u32> laid;
    for (const auto& [block, p] : found)
        for (const u32 logical : {block, block - 1, block + 1}) {
            if (logical >= m_DevBlocks || ImagePageLaidAt(logical, page) != std::pair<u32, u32>{block, p} ||
                !m_FlashProgApi_p->SectorSelectGet(SECTLIST_PROGRAM, HostSector(logical)))
                continue;
            laid.push_back(logical);
        }
    std::sort(laid.begin(), laid.end());
    laid.erase(std::unique(laid.begin(), laid.end()), laid.end());
    if (within) {
        std::vector<u32> both;
        std::set_intersection(within->begin(), within->end(), laid.begin(), laid.end(), std::back_inserter(both));
        laid = std::move(both);
    }
    return laid;
}

bool VuvAraz::ImageWritesAtMark(u32 logical, u32 page)
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    FlashProgAPI* host = m_FlashProgApi_p;
    const bbm::MarkPlace& place = scheme.m_mark_place;
    const u32 stride = scheme.m_page_sz_bytes;
    if (scheme.HasSpecialBBmark() || stride == 0) {
        // A descriptor's words are read as the scan reads them, from the image's page laid there.
        u64 offset = 0;
        if (!scheme.ImageSpareByte(logical, page, place.spare_byte, offset))
            return false;
        const auto [imageBlock, imagePage] = ImagePageLaidAt(logical, page);
        return ReadsBadAtMark(bbm::ImagePage(*host, imageBlock, imagePage, m_PagesPerBlk, m_PageBytes));
    }
    // Each byte of the mark from wherever the layout takes it in the image (a sector layout may put
    // a main byte of the image there); a byte of the scheme's own (its list or header page) is not
    // the image's.
    for (u32 k = 0; k < place.bytes; ++k) {
        u64 offset = 0;
        if (!scheme.ImageSpareByte(logical, page, place.spare_byte + k, offset))
            continue;
        const u64 row = offset / stride;
        const std::vector<u8> bytes = bbm::ImagePage(*host, static_cast<u32>(row / m_PagesPerBlk),
                                                     static_cast<u32>(row % m_PagesPerBlk), m_PagesPerBlk, m_PageBytes);
        const u64 at = offset % stride;
        if (at < bytes.size() && bytes[static_cast<std::size_t>(at)] != 0xFF)
            return true;
    }
    return false;
}

VuvAraz::MarkVerdict VuvAraz::JudgeBlock(ScanState& st, u32 block, u32 s, u8 pagesBad,
                                         const std::array<std::array<std::vector<u8>, 4>, 4>& pages)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    const int skt = socket_number(static_cast<int>(s));
    // blankMarked: a page the image's own that is erased in its main area with a byte at a mark
    // place: a mark unless the block is proven the image's.
    bool untold = false, image = false, blankMarked = false;
    // The logical blocks whose pages, as the layout lays them, every image page found here is:
    // the block holds one logical block's pages where a job laid them, or none is proven.
    std::vector<u32> laid;
    for (u32 n = 0; n < 4; ++n) {
        if (!(pagesBad & (1u << n)))
            continue;
        const std::span<const u8> bytes = pages[n][s];
        const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), static_cast<int>(n)));
        if (bytes.empty())
            return MarkVerdict::Mark;
        const MarkPageVerdict v = JudgeMarkPage(st, block, page, s, bytes, image ? &laid : nullptr);
        switch (v.is) {
        case PageIs::Own:
            if (v.madeAsMark)
                host->EventLogPost(strprintf("Block %u page %u on Skt%d reads as marks are made and is the scheme's "
                                             "own page there: taken as the scheme's page\n",
                                             block, page, skt)
                                       .c_str());
            continue;
        case PageIs::ImageLaid:
            image = true;
            laid = v.laid;
            blankMarked = blankMarked || BlankButAtMark(bytes);
            continue;
        case PageIs::Mark:
            if (v.madeAsMark && v.imageHere)
                host->EventLogPost(strprintf("Block %u page %u on Skt%d reads as marks are made, as the image's page "
                                             "there does: taken as a mark\n",
                                             block, page, skt)
                                       .c_str());
            if (!v.zeroAtMark.empty())
                PostUnprovenPage(block, page, s, v.against, v.zeroAtMark);
            return MarkVerdict::Mark;
        case PageIs::Untold:
            // Bytes no job writes there, none of them 0x00 where the mark is read.
            PostUnprovenPage(block, page, s, v.against, {});
            untold = true;
            continue;
        }
    }
    // A mark page that reads good holds no image page with a byte at the mark: a logical block
    // whose image page there has one is not what a job laid on this block.
    if (image && !untold) {
        const int markPages = GetBBMarkPages(static_cast<int>(block));
        std::erase_if(laid, [&](u32 i) {
            for (int n = 0; n < markPages && n < 4; ++n) {
                if (pagesBad & (1u << n))
                    continue;
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), n));
                if (ImageWritesAtMark(i, page))
                    return true;
            }
            return false;
        });
        untold = laid.empty();
    }
    if (untold && blankMarked)
        return MarkVerdict::Mark;
    return untold ? MarkVerdict::Untold : image ? MarkVerdict::ImageData : MarkVerdict::Data;
}

void VuvAraz::JudgePageCheckRecord(ScanState& st, std::vector<u8>& record)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    std::array<std::vector<u32>, 4> taken; // per socket, the blocks taken for the image's data
    bool reset = false;
    for (u32 block = 0; block < m_DevBlocks && block < record.size() && block < st.checkPages.size(); ++block) {
        const u8 bad = static_cast<u8>(record[block] & ActiveMask() & 0x0F);
        const std::vector<u32>& checked = st.checkPages[block];
        if (bad == 0 || checked.empty())
            continue;
        if (!reset) {
            reset = true;
            ResetDevice();
            PinCE(PIN_LOW);
        }
        // Per socket, the logical blocks every checked page that holds data is laid from; a page
        // that cannot be read, reads as marks are made, or is none of the image's pages as laid
        // there, leaves none. A page the scheme answers as its own (a layout that lays the image's
        // pages in a format of its own: no raw image page shows them) is data as in the mark
        // judge, and leaves the logical blocks as they are. An erased page shows no mark and
        // proves nothing.
        std::array<std::vector<u32>, 4> laid;
        u8 open = bad, proven = 0, imageSeen = 0;
        for (const u32 page : checked) {
            if (open == 0)
                break;
            std::array<std::vector<u8>, 4> bytes;
            if (page >= m_PagesPerBlk || !ReadPageBytes(block, page, bytes)) {
                open = 0;
                break;
            }
            for (u32 s = 0; s < 4; ++s) {
                const u8 bit = static_cast<u8>(1u << s);
                if (!(open & bit) || !HoldsData(bytes[s].data(), bytes[s].size()))
                    continue;
                proven = static_cast<u8>(proven | bit);
                const MarkPageVerdict v =
                    JudgeMarkPage(st, block, page, s, bytes[s], (imageSeen & bit) ? &laid[s] : nullptr);
                if (v.is == PageIs::Own)
                    continue;
                if (v.is == PageIs::ImageLaid)
                    laid[s] = v.laid;
                else
                    laid[s].clear();
                imageSeen = static_cast<u8>(imageSeen | bit);
                if (laid[s].empty())
                    open = static_cast<u8>(open & ~bit);
            }
        }
        for (u32 s = 0; s < 4; ++s) {
            if (!(open & proven & (1u << s)))
                continue;
            record[block] = static_cast<u8>(record[block] & ~(1u << s));
            st.info[block] = static_cast<u8>(st.info[block] & ~(1u << s));
            taken[s].push_back(block);
        }
    }
    PostTakenAsImageData(*host, taken, "the page check", "the page check");
}

void VuvAraz::JudgeMarks(ScanState& st, const std::vector<u8>& record)
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    FlashProgAPI* host = m_FlashProgApi_p;
    const bool fromScheme = !record.empty();
    const char* answer = m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK ? "the page check" : "the bad block table read back";
    if (fromScheme)
        m_MarkConflicts.assign(m_DevBlocks, 0);
    std::array<std::vector<u32>, 4> imageData; // per socket, the blocks taken for the image's pages
    bool reset = false;
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        const u8 marks = st.marks[block];
        if (marks == 0)
            continue;
        // The sockets whose verdict the marks decide, and of those, the ones where a mark that
        // cannot be told from data leaves the scheme's answer (good) standing.
        u8 judged = marks, tableStands = 0;
        if (fromScheme) {
            judged = static_cast<u8>(marks & ~record[block] & 0x0F);
            tableStands = static_cast<u8>(judged & ~scheme.BB_MarkScanSockets(block));
        }
        st.info[block] = static_cast<u8>(st.info[block] & ~judged);
        if (judged == 0)
            continue;
        // Every mark page that reads bad in a socket judged, read once for all sockets.
        u8 wantedPages = 0;
        for (u32 s = 0; s < 4; ++s)
            if (judged & (1u << s))
                wantedPages = static_cast<u8>(wantedPages | st.pageMarks[std::size_t{block} * 4 + s]);
        if (!reset) {
            reset = true;
            ResetDevice();
            PinCE(PIN_LOW);
        }
        std::array<std::array<std::vector<u8>, 4>, 4> pages;
        for (u32 n = 0; n < 4; ++n)
            if ((wantedPages & (1u << n)) &&
                !ReadPageBytes(block, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), static_cast<int>(n))),
                               pages[n]))
                for (auto& p : pages[n])
                    p.clear(); // a page that cannot be read shows no data: the mark stands
        for (u32 s = 0; s < 4; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            if (!(judged & bit))
                continue;
            const MarkVerdict v = JudgeBlock(st, block, s, st.pageMarks[std::size_t{block} * 4 + s], pages);
            const bool stands = (tableStands & bit) != 0;
            // A job wrote to the device where the scheme read its table or page check back from it;
            // else the bytes are only known not to be a mark as marks are made.
            if (v == MarkVerdict::Untold)
                host->EventLogPost(
                    strprintf("Block %u reads bad by its mark on Skt%d over %s, and the two cannot be told apart: %s\n",
                              block, socket_number(static_cast<int>(s)),
                              fromScheme ? "data a job wrote there" : "bytes that are not a mark as marks are made",
                              stands ? strprintf("%s calls it good, and it is taken as good", answer).c_str()
                                     : "it is taken as bad, as its mark reads")
                        .c_str());
            if (v == MarkVerdict::ImageData)
                imageData[s].push_back(block);
            if (v == MarkVerdict::Mark || (v == MarkVerdict::Untold && !stands)) {
                st.info[block] = static_cast<u8>(st.info[block] | bit);
                if (fromScheme && stands)
                    m_MarkConflicts[block] = static_cast<u8>(m_MarkConflicts[block] | bit);
            }
        }
    }
    // A mark on a page that is the image's own is taken for the image's data; which blocks, so
    // that a mark set over data that happens to be the image's is not passed over in silence.
    PostTakenAsImageData(*host, imageData, "its mark", "their mark");
}

void VuvAraz::FillMarkedWithZeros(ScanState& st)
{
    std::vector<u8> fill(m_DevBlocks, 0);
    for (u32 block = 0; block < m_DevBlocks; ++block)
        fill[block] = static_cast<u8>(st.marks[block] & st.info[block] & 0x0F);
    ZeroMarkPages(fill);
}

void VuvAraz::ZeroMarkPages(const std::vector<u8>& fill)
{
    HostBuffer<u8> zeros;
    for (u32 block = 0; block < m_DevBlocks && block < fill.size(); ++block) {
        if (fill[block] == 0)
            continue;
        if (!zeros.get()) {
            if (!zeros.reserve(m_FlashProgApi_p, m_PageBytes))
                Fail(553, kLineZeroPage, "No enough memory for the zero page of \"Fill00 to Initial BB\"");
            zeros.fill(0x00);
        }
        u32 dieblocks[4], die[4];
        BlockNumTranslate(block, nullptr, dieblocks, die);
        SwitchToDie(die[0], nullptr);
        const int pages = GetBBMarkPages(static_cast<int>(block));
        for (int i = 0; i < 4; ++i) {
            if (!(fill[block] & (1u << i)))
                continue;
            for (int n = 0; n < pages; ++n)
                PageProgramDut(i, block, dieblocks, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), n)),
                               zeros.get(), m_PageWords);
        }
    }
}

bool VuvAraz::MakersMarkShown(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes,
                              bool& unproven)
{
    const MarkPageVerdict v = JudgeMarkPage(st, block, page, s, bytes, nullptr);
    if (v.is == PageIs::Mark && !v.zeroAtMark.empty())
        PostUnprovenPage(block, page, s, v.against, v.zeroAtMark);
    if (v.is != PageIs::Untold)
        return v.is == PageIs::Mark;
    // Bytes no job writes there, other than 0x00 (an earlier, different image's): the settings'
    // mark, which reads good, stands, and the line says what could not be told.
    PostUnprovenPage(block, page, s, v.against, {});
    unproven = true;
    return false;
}

void VuvAraz::MakerMarks(ScanState& st)
{
    if (!MakerPlaceUnread())
        return;
    FlashProgAPI* host = m_FlashProgApi_p;
    // The mark the settings read in place of spare byte 0: the one a setting moved, else the
    // scheme's own place for it, by the spare bytes it is read from. "BB: mark position" moves
    // the mark only where the scheme neither reads it by a list of its own nor puts its place.
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    std::vector<u32> spare;
    const std::vector<bool> read = JudgedMarkBytes(false);
    for (std::size_t i = main; i < read.size(); ++i)
        if (read[i])
            spare.push_back(static_cast<u32>(i - main));
    std::string mark = strprintf("the scheme's mark at spare byte%s %s", spare.size() == 1 ? "" : "s",
                                 number_runs(spare).c_str());
    const bool positionMoves = !m_bb_mgr_p->HasSpecialBBmark() && !m_MarkOffsetFromScheme;
    for (const char* key : {"Special BB Mark Valid", "Bad Block Marker Offset", "BB: mark position"}) {
        u32 value = 0;
        if (host->SFValueGet(key, &value) && value != 0 &&
            (positionMoves || std::string_view(key) != "BB: mark position")) {
            mark = strprintf("the mark \"%s\" reads", key);
            break;
        }
    }
    std::vector<u8> found(m_DevBlocks, 0);
    bool any = false;
    ResetDevice();
    PinCE(PIN_LOW);
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        const u8 good = static_cast<u8>(ActiveMask() & ~st.info[block] & 0x0F);
        if (good == 0)
            continue;
        u32 dieblocks[4], die[4];
        BlockNumTranslate(block, nullptr, dieblocks, die);
        SwitchToDie(die[0], nullptr);
        // Spare byte 0 of each mark page, read in all sockets at once; only a block that shows a
        // byte there has its pages read whole.
        u8 shown = 0, untold = 0;
        const int pages = GetBBMarkPages(static_cast<int>(block));
        for (int n = 0; n < pages; ++n) {
            bool busyFailed = false, aborted = false;
            const u16 r = ReadMarkPage(st, block, dieblocks,
                                       static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), n)), busyFailed,
                                       aborted, true);
            if (busyFailed || aborted)
                return;
            shown = static_cast<u8>(shown | (r & good));
        }
        for (u32 n = 0; n < static_cast<u32>(pages) && shown != 0; ++n) {
            const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), static_cast<int>(n)));
            std::array<std::vector<u8>, 4> bytes;
            if (!ReadPageBytes(block, page, bytes))
                return;
            // A fresh page marked there, or a page a job writes there marked over since, or an
            // erased main area behind the byte that is not proven a page of this job's. The
            // scheme's own page where its layout writes one that reads as marks are made (a list
            // page zero but for its entries) shows no maker's mark.
            for (u32 s = 0; s < 4; ++s) {
                bool unproven = false;
                if ((shown & (1u << s)) && bytes[s][std::size_t{m_MainSize} * (m_DataWidth / 8u)] != 0xFF &&
                    MakersMarkShown(st, block, page, s, bytes[s], unproven))
                    found[block] = static_cast<u8>(found[block] | (1u << s));
                if (unproven)
                    untold = static_cast<u8>(untold | (1u << s));
            }
        }
        for (u32 s = 0; s < 4; ++s)
            if (untold & ~found[block] & (1u << s))
                host->EventLogPost(strprintf("Block %u reads bad by its mark on Skt%d over bytes that are not a mark "
                                             "as marks are made, at spare byte 0, and the two cannot be told apart: "
                                             "where %s shows none, it is taken as good\n",
                                             block, socket_number(static_cast<int>(s)), mark.c_str())
                                       .c_str());
        if (found[block] == 0)
            continue;
        any = true;
        st.info[block] = static_cast<u8>(st.info[block] | found[block]);
        st.marks[block] = static_cast<u8>(st.marks[block] | found[block]);
        for (u32 s = 0; s < 4; ++s)
            if (found[block] & (1u << s))
                host->EventLogPost(strprintf("Block %u on Skt%d is marked bad at spare byte 0, where %s shows none: "
                                             "taken as bad\n",
                                             block, socket_number(static_cast<int>(s)), mark.c_str())
                                       .c_str());
    }
    if (!any)
        return;
    // The settings' mark over the maker's, before anything is programmed, so that a target that
    // reads marks by those settings agrees with the list. A bad block may refuse the program: it
    // stays bad by the maker's mark, on the list and in a table written again, the program's
    // guard keeps every write off it, and the event log names it. Its settings' mark is then not
    // one the power-down can read again.
    ZeroMarkPages(found);
    std::vector<u8> info(st.info, st.info + m_DevBlocks);
    ScanState again{info.data(), st.hostOption8, 0, 0, 0};
    again.marks.assign(m_DevBlocks, 0);
    if (ResetDevice() != 0 || DefaultScan(again, found.data()) != ScanEnd::Complete)
        return;
    for (u32 block = 0; block < m_DevBlocks; ++block)
        for (u32 s = 0; s < 4; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            if (!(found[block] & bit) || (again.marks[block] & bit))
                continue;
            st.marks[block] = static_cast<u8>(st.marks[block] & ~bit);
            host->EventLogPost(strprintf("Block %u on Skt%d is marked bad at spare byte 0, and %s could not be "
                                         "written there: it stays bad\n",
                                         block, socket_number(static_cast<int>(s)), mark.c_str())
                                   .c_str());
        }
}

void VuvAraz::LostMarksCheck()
{
    if (m_bCheckBBMarkInDataFile || m_MarkedAtPowerUp.empty())
        return;
    std::vector<u8> wanted;
    wanted.swap(m_MarkedAtPowerUp);
    FlashProgAPI* host = m_FlashProgApi_p;
    std::vector<u8> info(m_DevBlocks, 0);
    ScanState st{info.data(), host->HostOptionGet(kHostOptionByteOrder), 0, 0, 0};
    st.marks.assign(m_DevBlocks, 0);
    if (ResetDevice() != 0 || DefaultScan(st, wanted.data()) != ScanEnd::Complete)
        return;
    const u8* primary = m_PrimaryBadBlockInfo_p.get();
    const u8 active = static_cast<u8>(ActiveMask());
    u8 changed = 0;
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 lost = static_cast<u8>(wanted[b] & ~st.marks[b] & active);
        if (lost == 0)
            continue;
        host->EventLogPost(strprintf("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                                     static_cast<int>(b), primary[b], primary[b] & ~lost)
                               .c_str());
        changed = static_cast<u8>(changed | lost);
    }
    if (changed != 0)
        MisCompare(READ, changed, 0, 0);
}

bool VuvAraz::ResolveMarkConflicts()
{
    std::vector<u8> conflicts;
    conflicts.swap(m_MarkConflicts);
    if (std::none_of(conflicts.begin(), conflicts.end(), [](u8 c) { return c != 0; }))
        return true;

    // What the scheme's map still puts on each such device block, per socket: a logical block
    // of the program list, or a block of the scheme's own.
    constexpr u32 kNone = 0xFFFFFFFF;
    struct Writer {
        u32 logical = kNone;
        bool own = false;
    };
    std::array<std::vector<Writer>, 4> writer;
    for (auto& w : writer)
        w.assign(m_DevBlocks, Writer{});
    ForEachLayoutBlock([&](u32 logical, const u32 physical[4], bool own) {
        for (u32 s = 0; s < 4; ++s) {
            const u32 b = physical[s];
            if (b < m_DevBlocks && (conflicts[b] & (1u << s)) && writer[s][b].logical == kNone) {
                // An image block whose every page the scheme leaves out of this socket puts
                // nothing there (a block laid on itself where it is bad).
                bool leftOut = !own;
                for (u32 p = 0; p < m_PagesPerBlk && leftOut; ++p)
                    leftOut = (m_bb_mgr_p->ImagePageReplacement(logical, p).left_out & (1u << s)) != 0;
                if (!leftOut)
                    writer[s][b] = Writer{logical, own};
            }
        }
    });
    FlashProgAPI* host = m_FlashProgApi_p;
    const char* answer = m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK ? "the page check" : "the bad block table read back";
    const int active = ActiveMask();
    u8 failed = 0;
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        for (u32 s = 0; s < 4; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            const Writer& w = writer[s][b];
            if (!(conflicts[b] & bit) || w.logical == kNone || (failed & bit) || !(active & bit))
                continue;
            const std::string what =
                w.own ? std::string("the scheme's own pages there") : strprintf("image block %u", w.logical);
            host->EventLogPost(strprintf("Block %u reads bad by its mark on Skt%d, where %s calls it good and the map "
                                         "puts %s\n",
                                         b, socket_number(static_cast<int>(s)), answer, what.c_str())
                                   .c_str());
            failed = static_cast<u8>(failed | bit);
            if (!MisCompare(READ, bit, b << 12, 1))
                return false;
        }
    }
    return true;
}
