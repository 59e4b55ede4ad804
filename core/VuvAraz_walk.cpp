// VuvAraz: the program phase walked at power-up. Once the scan and the scheme's evaluation have
// made the bad-block lists final, and before anything is erased, the algorithm goes through what
// the first program will do: the scheme's own blocks, then every block of the program list
// through the scheme's map, each page as the scheme hands it out for the image or composes it
// itself. It touches no device: the pages are held to the program path's rules in every socket in
// use, against a record of its own of the pages they would program. A socket that would fail at
// program fails here, with the line the program would post; the others go on, and the program's
// guard stays as the last line.
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "core/ImagePageIndex.h"
#include "core/VuvAraz.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFF;
} // namespace

struct VuvAraz::PhaseWalk {
    ProgrammedPages written;                 // the pages the walk has programmed, per socket
    std::array<u32, 4> leftOut{};            // per socket: see FailSocketsLeftOutOfStream
    std::vector<u8> buffer;                  // one image block
    ImagePageInfo window{};
    bool streamed = false;
};

bool VuvAraz::JobPrograms()
{
    const int* op = m_FlashProgApi_p->CurrentOperationGet();
    return !op || *op == CUROP_PROGRAM || *op == CUROP_PROGRAM_VERIFY;
}

bool VuvAraz::WalkProgramPhase()
{
    PhaseWalk walk;
    walk.leftOut.fill(kNoBlock);
    if (!bWalkProgramPhase || !JobPrograms() || (ActiveMask() & 0x0F) == 0)
        return true;
    BadBlockMgr& scheme = *m_bb_mgr_p;
    FlashProgAPI* host = m_FlashProgApi_p;
    // The image's marks are checked on every page the walk meets, whatever an earlier program
    // checked; the program's own check starts afresh.
    m_bImageBBMarkChecked = false;
    walk.written.Reset(m_DevBlocks, m_PagesPerBlk);
    walk.streamed = StreamedProgram();
    const u32 blockBytes = m_PagesPerBlk * m_PageBytes;
    walk.buffer.assign(blockBytes, 0xFF);
    walk.window.beg_data_p = walk.buffer.data();
    walk.window.buf_last = walk.buffer.data() + blockBytes - 1;
    walk.window.num_sectors = 1;
    // The block's image bytes at `offset` (0xFF where the image has none), as its window.
    auto load = [&](u32 b, std::optional<u64> offset) {
        u32 got = 0;
        if (offset && *offset <= 0xFFFFFFFFu)
            got = host->ImageBufGet(static_cast<u32>(*offset), &walk.window, blockBytes);
        std::fill(walk.buffer.begin() + std::min(got, blockBytes), walk.buffer.end(), u8{0xFF});
        walk.window.start_sector = b;
        walk.window.set_img_offset(u64{b} * blockBytes);
    };

    // The scheme's own blocks first, as the first program writes them: each from its place in the
    // image, or blank past it; the program list's block it takes is not programmed again.
    std::set<u32> taken;
    u64 imageSize = 0;
    const bool sized = ParseImageSize(host->JobInfoGet(kJobInfoImageSize), imageSize);
    for (int i = 0; sized && i < scheme.GetNumBlocksPreProg(); ++i) {
        u32 physical[4] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
        const u32 b = scheme.GetPreProgBlock(static_cast<u32>(i), physical);
        u64 place = 0, size = 0;
        const bool inImage = SectorPlace(b, place, size) && place + size <= imageSize;
        const bool selected = host->SectorSelectGet(SECTLIST_PROGRAM, b);
        if ((inImage && !selected) || !scheme.WalkedBeforeErase(b))
            continue;
        if (selected && (inImage || b < m_ImgBlocks))
            taken.insert(b);
        load(b, inImage ? std::optional<u64>(ImageOffset(place)) : std::nullopt);
        if (!WalkBlock(walk, b, physical))
            return false;
    }

    // The host's windows reach no block past the image's address range.
    const u32 n = std::min(scheme.NumBlocksProgGet(), scheme.m_img_blocks);
    for (u32 b = 0; b < n; ++b) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, HostSector(b)) || taken.count(HostSector(b)) ||
            !scheme.WalkedBeforeErase(b))
            continue;
        u32 physical[4] = {b, b, b, b};
        scheme.BlockNumTranslate(b, physical);
        load(b, u64{b} * blockBytes);
        if (!WalkBlock(walk, b, physical))
            return false;
    }
    return FailSocketsLeftOutOfStream(walk.leftOut);
}

bool VuvAraz::WalkBlock(PhaseWalk& walk, u32 b, const u32 physical[4])
{
    const u64 bytesPerWord = m_DataWidth / 8u;
    for (u32 p = 0; p < m_PagesPerBlk; ++p) {
        const u8 active = static_cast<u8>(ActiveMask() & 0x0F);
        if (active == 0)
            return true;
        PageData page = FetchPage(walk.window, b, p);
        const u8 sockets = static_cast<u8>(page.keep & active);
        if (sockets == 0)
            continue;
        const bool gang = page.mode == BadBlockMgr::DATA_MODE_GANG;
        const u64 bytes = u64{page.words} * bytesPerWord;
        const bool inParts = m_bb_mgr_p->PageProgrammedInParts(b, p);
        const u32 last = m_bb_mgr_p->LastDeviceBlockOf(b);
        const bool markPage = m_bCheckBBMarkInDataFile && page.words > m_MainSize && IsMarkPage(b, p);
        // A page every socket takes alike, or the image's own page, with a mark refuses the job
        // as the program would, before anything is erased.
        if (markPage && gang)
            CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words), walk.window,
                                 sockets);
        u8 failed = 0;
        bool anyData = false;
        for (u32 s = 0; s < 4; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            const u8* data = gang ? page.data[0] : page.data[s];
            if (!(sockets & bit) || !data)
                continue;
            const bool holds = HoldsData(data, bytes);
            anyData = anyData || holds;
            SocketPageVerdict v = JudgeSocketPage(s, physical[s], physical[s] >= m_DevBlocks, last, holds, true, inParts,
                                                  walk.written, p);
            if (v.kind == SocketPageVerdict::Write)
                walk.written.Set(static_cast<int>(s), physical[s], p);
            // The program refuses a page that would write a bad-block mark where the device keeps
            // its own; a page the scheme composes for one socket fails that socket alone here.
            if ((v.kind == SocketPageVerdict::Write || v.kind == SocketPageVerdict::Pass) && markPage && !gang &&
                !PageMarkGood(page.words, data)) {
                if (InWindow(data, walk.window))
                    CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words),
                                         walk.window, sockets);
                v = {SocketPageVerdict::Fail,
                     "the scheme's own page holds a bad block mark where the device keeps its own"};
            }
            if (v.kind != SocketPageVerdict::Fail)
                continue;
            failed = static_cast<u8>(failed | bit);
            PostPageFault(b, p, true, static_cast<int>(s), v.why);
        }
        // The engine's transfer reaches every socket in use: a page with data that the scheme
        // leaves out of a socket in use alone.
        if (walk.streamed && !gang && anyData)
            for (u32 s = 0; s < 4; ++s)
                if ((active & (1u << s)) && !page.data[s] && walk.leftOut[s] == kNoBlock)
                    walk.leftOut[s] = b;
        if (failed != 0 && !MisCompare(OP_PROGRAM, failed, DeviceAddrCompute(b, p), 0))
            return false;
    }
    return true;
}
