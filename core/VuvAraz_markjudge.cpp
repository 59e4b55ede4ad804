// VuvAraz: blocks whose bad-block mark reads bad while the data file's marks are not checked, so
// that the byte at the mark may be data a job wrote there (a device programmed before and put
// back for rework or an update). Each such block is judged, socket by socket, by what its mark
// pages hold, before the scheme hears of any bad block:
//   - a page of the scheme's own format (its signature and codes hold) is data, also where it
//     reads as marks are made (a list page zero but for its entries);
//   - any other page that reads as marks are made (erased but for the mark, or its whole spare
//     area at one value) is a mark, and so is a mark on a page where the scheme's layout never
//     puts a byte at the mark;
//   - one of the image's pages, byte for byte, is data (the event log names the blocks taken for
//     the image's pages);
//   - a page that is neither cannot be told from a mark: the scheme's table read back (or page
//     check) stands where it gave an answer, and the scan's reading where it did not; the event
//     log names the block and socket.
// A block is bad where one of its pages shows a mark, good where every marked page is data.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/VuvAraz_ScanState.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u16 kMarkEndCode = 15;
const char* const kJudgeReadTexts[3] = {
    "JudgeMarks BlkAddSet(READ_MAIN_ARRAY, false, block, dieblocks, page, m_read_timeout) != 0\n",
    "JudgeMarks BusyWait(m_read_timeout, READ, addr) != 0\n",
    "JudgeMarks BlkAddSet(READ_MAIN_ARRAY, true, block, dieblocks, page, m_read_timeout) != 0\n",
};
bool IsCompareCode(u16 code) { return code >= 1 && code <= 6; }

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

bool VuvAraz::MadeAsMark(std::span<const u8> page) const
{
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    if (page.size() <= main)
        return false;
    const std::span<const u8> spare = page.subspan(main);
    if (spare[0] != 0xFF && std::all_of(spare.begin(), spare.end(), [&](u8 v) { return v == spare[0]; }))
        return true;
    // The bytes the mark is read from: the words a descriptor compares, else the mark's place.
    std::vector<bool> mark(spare.size(), false);
    BadBlockMgr& scheme = *m_bb_mgr_p;
    const u16* descriptor = scheme.HasSpecialBBmark() ? scheme.GetSpecialBBmark() : nullptr;
    if (descriptor) {
        const std::size_t word = m_DataWidth / 8u;
        for (std::size_t k = 0; k < m_SpareSize && descriptor[k] != kMarkEndCode; ++k)
            if (IsCompareCode(descriptor[k]))
                for (std::size_t i = k * word; i < (k + 1) * word && i < mark.size(); ++i)
                    mark[i] = true;
    } else {
        const bbm::MarkPlace& place = scheme.m_mark_place;
        for (std::size_t i = place.spare_byte; i < u64{place.spare_byte} + place.bytes && i < mark.size(); ++i)
            mark[i] = true;
    }
    if (!std::all_of(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(main), [](u8 v) { return v == 0xFF; }))
        return false;
    for (std::size_t i = 0; i < spare.size(); ++i)
        if (spare[i] != 0xFF && !mark[i])
            return false;
    return true;
}

VuvAraz::MarkVerdict VuvAraz::JudgeBlock(ScanState& st, u32 block, u32 s, u8 pagesBad,
                                         const std::array<std::array<std::vector<u8>, 4>, 4>& pages)
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    bool untold = false, image = false;
    for (u32 n = 0; n < 4; ++n) {
        if (!(pagesBad & (1u << n)))
            continue;
        const std::span<const u8> bytes = pages[n][s];
        const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), static_cast<int>(n)));
        if (bytes.empty())
            return MarkVerdict::Mark;
        // The scheme's own page is told first: a page of its format may itself read as marks
        // are made (a list page zero but for its entries, spare area included), while a mark
        // made over such a page breaks its signature or codes.
        if (scheme.OwnPageOnDevice(block, page, s, bytes))
            continue;
        if (MadeAsMark(bytes))
            return MarkVerdict::Mark;
        if (!scheme.MarkByteWritten(block, page))
            return MarkVerdict::Mark;
        if (!st.images) {
            u64 size = 0;
            if (!ParseImageSize(m_FlashProgApi_p->JobInfoGet(kJobInfoImageSize), size))
                size = 0;
            st.images = std::make_unique<ImagePageIndex>(*m_FlashProgApi_p, m_PageBytes, size);
        }
        if (st.images->Holds(bytes))
            image = true;
        else
            untold = true;
    }
    return untold ? MarkVerdict::Untold : image ? MarkVerdict::ImageData : MarkVerdict::Data;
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
            if (v == MarkVerdict::Untold)
                host->EventLogPost(
                    strprintf("Block %u reads bad by its mark on Skt%d over data a job wrote there, and the two cannot "
                              "be told apart: %s\n",
                              block, socket_number(static_cast<int>(s)),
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
    for (u32 s = 0; s < 4; ++s)
        if (!imageData[s].empty())
            host->EventLogPost(
                strprintf(imageData[s].size() == 1
                              ? "Block %s on Skt%d reads bad by its mark where its pages are the image's own, byte for "
                                "byte: taken as the image's data\n"
                              : "Blocks %s on Skt%d read bad by their mark where their pages are the image's own, byte "
                                "for byte: taken as the image's data\n",
                          number_runs(imageData[s]).c_str(), socket_number(static_cast<int>(s)))
                                   .c_str());
}

void VuvAraz::FillMarkedWithZeros(ScanState& st)
{
    HostBuffer<u8> zeros;
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        const u8 fill = static_cast<u8>(st.marks[block] & st.info[block] & 0x0F);
        if (fill == 0)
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
            if (!(fill & (1u << i)))
                continue;
            for (int n = 0; n < pages; ++n)
                PageProgramDut(i, block, dieblocks, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), n)),
                               zeros.get(), m_PageWords);
        }
    }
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
            if (b < m_DevBlocks && (conflicts[b] & (1u << s)) && writer[s][b].logical == kNone)
                writer[s][b] = Writer{logical, own};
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
