// VuvAraz: the program phase walked at power-up. Once the scan and the scheme's evaluation have
// made the bad-block lists final, and before anything is erased, the algorithm goes through what
// the first program will do: the scheme's own blocks, then every block of the program list
// through the scheme's map, each page as the scheme hands it out for the image or composes it
// itself. It touches no device: the pages are held to the program path's rules in every socket in
// use, against a record of its own of the pages they would program. A socket that would fail at
// program fails here, with the line the program would post; the others go on, and the program's
// guard stays as the last line.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ImagePageIndex.h"
#include "core/VuvAraz.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr int kWalkedSocket = 0; // the one socket walked for the job alone

// The host as the scheme and the walk see it while the job is walked for itself at Initialize:
// settings, image, lists and memory as the host has them; the event log lines, socket failures
// and socket states kept here; program-list changes kept over the host's list. The one socket
// is in use, the others are not. An error passes on as the host raises it, after the lines kept
// so far went to the event log.
class KeptHost final : public FlashProgAPI {
public:
    KeptHost(FlashProgAPI& host, BadBlockMgr& scheme, const u32& walkBlock, const u32& walkPage)
        : h_(host), scheme_(scheme), walk_block_(walkBlock), walk_page_(walkPage)
    {
    }

    std::vector<std::string> lines;  // event log lines, in order
    bool failed = false;             // the scheme failed the walked socket
    std::string line_before_failure; // the last line before that

    void VccSet(u16, int) override {}
    void VppSet(u16, int) override {}
    void VihSet(u16, int) override {}
    void PinLevelSet(PIN_NAME_E, PIN_LEVEL_E, int, int) override {}
    int SysEvtChk() override { return h_.SysEvtChk(); }
    void PinModeSet(PIN_NAME_E, int, int) override {}
    void DelayUs(u32) override {}
    void DelayMs(u32) override {}
    hw::addr_t SktBaseAddrGet() override { return h_.SktBaseAddrGet(); }
    hw::addr_t GangSktBaseAddrGet() override { return h_.GangSktBaseAddrGet(); }
    hw::addr_t ComparePortGet() override { return h_.ComparePortGet(); }
    hw::addr_t CompareMaskPortGet() override { return h_.CompareMaskPortGet(); }
    hw::addr_t SingleSktBaseAddrGet() override { return h_.SingleSktBaseAddrGet(); }
    const char* JobInfoGet(int id) override { return h_.JobInfoGet(id); }
    int HostOptionGet(int option) override { return h_.HostOptionGet(option); }
    void NandPinsSet(int, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) override {}
    // The scheme fails the device without bad blocks: the line it posted last names why. Only
    // the walked socket is that device; the host goes on.
    int SocketFailReport(AlgorithmTypes::DEV_OP_E, u8 mask, u32, u32) override
    {
        if ((mask & (1u << kWalkedSocket)) != 0 && !failed) {
            failed = true;
            line_before_failure = lines.empty() ? std::string() : lines.back();
        }
        return 1;
    }
    int SectorSelectGet(int list, u32 sector) override
    {
        const auto kept = selected_.find({list, sector});
        return kept != selected_.end() ? kept->second : h_.SectorSelectGet(list, sector);
    }
    void SectorSelectSet(int list, u32 sector, bool on) override { selected_[{list, sector}] = on ? 1 : 0; }
    void BusTimingSet(int) override {}
    void* MemAlloc(u32 bytes) override { return h_.MemAlloc(bytes); }
    void MemFree(void* p) override { h_.MemFree(p); }
    int SFValueGet(const char* key, u32* value) override { return h_.SFValueGet(key, value); }
    int SFDataGet(const char* key, void** data) override { return h_.SFDataGet(key, data); }
    void EventLogPost(const char* text) override { lines.emplace_back(text ? text : ""); }
    int PinValidGet(PIN_NAME_E pin) override { return h_.PinValidGet(pin); }
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) override
    {
        // The scheme refuses a page the walk asked it for: the image block, or the block of the
        // scheme's own it is, goes to the event log before the scheme's own words.
        if (walk_block_ != kNoBlock)
            lines.push_back(strprintf("No device can take this job: the scheme refuses %s\n", WalkedAt().c_str()));
        PostLines();
        h_.ExceptionThrow(code, line, file, message);
        std::abort(); // the host's ExceptionThrow does not return
    }
    void SocketStateSet(int, int) override {}
    const int* CurrentOperationGet() override { return h_.CurrentOperationGet(); }
    int SocketStateGet(u16 number) override
    {
        return number == socket_number(kWalkedSocket) ? SKT_STATE_ACTIVE : SKT_STATE_DISABLED;
    }
    u32 WorkSpaceGet(void** start) override { return h_.WorkSpaceGet(start); }
    u32 ImageBufGet(u32 offset, ImagePageInfo* info, u32 length) override
    {
        return h_.ImageBufGet(offset, info, length);
    }
    void ReadPhaseSet(int) override {}
    hw::addr_t HwRegAddrGet(int selector) override { return h_.HwRegAddrGet(selector); }
    void BBScanDoneSet(int) override {}
    void PowerUpDoneSet(int) override {}
    void SectorSelectCommit() override {}
    int JobTypeGet() override { return h_.JobTypeGet(); }
    int MassStorageCtrl(int op, u64* state, u64* position, u64* extra) override
    {
        return h_.MassStorageCtrl(op, state, position, extra);
    }

    // The lines kept so far, to the host's event log.
    void PostLines()
    {
        for (const std::string& l : lines)
            h_.EventLogPost(l.c_str());
        lines.clear();
    }

private:
    // "image block 3 page 0", or "page 0 of its LPCB control block (block 2014 of the program
    // list)" where the block is one the scheme fills with content of its own.
    std::string WalkedAt() const
    {
        const char* own = scheme_.OwnBlockName(walk_block_);
        if (!own)
            return walk_page_ != kNoBlock ? strprintf("image block %u page %u", walk_block_, walk_page_)
                                          : strprintf("image block %u", walk_block_);
        const std::string block = strprintf("its %s (block %u of the program list)", own, walk_block_);
        return walk_page_ != kNoBlock ? strprintf("page %u of %s", walk_page_, block.c_str()) : block;
    }

    FlashProgAPI& h_;
    BadBlockMgr& scheme_;
    const u32& walk_block_; // the image block and page the walk is at, kNoBlock outside the walk
    const u32& walk_page_;
    std::map<std::pair<int, u32>, int> selected_;
};

// The algorithm's and the scheme's host pointers turned to `kept` while it lives.
class HostTurned {
public:
    HostTurned(FlashProgAPI*& alg, FlashProgAPI*& scheme, FlashProgAPI* kept, bool& forJob)
        : alg_(alg), scheme_(scheme), was_alg_(alg), was_scheme_(scheme), for_job_(forJob)
    {
        alg_ = kept;
        scheme_ = kept;
        for_job_ = true;
    }
    ~HostTurned()
    {
        alg_ = was_alg_;
        scheme_ = was_scheme_;
        for_job_ = false;
    }
    HostTurned(const HostTurned&) = delete;
    HostTurned& operator=(const HostTurned&) = delete;

private:
    FlashProgAPI*& alg_;
    FlashProgAPI*& scheme_;
    FlashProgAPI* was_alg_;
    FlashProgAPI* was_scheme_;
    bool& for_job_;
};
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

bool VuvAraz::JobVerifiesAloneStreamed()
{
    const int* op = m_FlashProgApi_p->CurrentOperationGet();
    return op && *op == CUROP_VERIFY_READBACK && StreamedProgram();
}

u8 VuvAraz::WalkSockets()
{
    return m_bWalkForJob ? static_cast<u8>(1u << kWalkedSocket) : static_cast<u8>(ActiveMask() & 0x0F);
}

void VuvAraz::RefuseJobNoDeviceTakes()
{
    if (!bWalkProgramPhase || !(JobPrograms() || JobVerifiesAloneStreamed()))
        return;
    BadBlockMgr& scheme = *m_bb_mgr_p;
    auto lent = std::make_unique<KeptHost>(*m_FlashProgApi_p, scheme, m_WalkBlockAt, m_WalkPageAt);
    KeptHost& kept = *lent;
    m_KeptHosts.push_back(std::move(lent));
    bool stop = false;
    std::size_t reported = 0;
    m_WalkRefusal.clear();
    {
        const HostTurned turned(m_FlashProgApi_p, scheme.m_prog_api_p, &kept, m_bWalkForJob);
        // A device without bad blocks, as the power-up's scan would find it.
        u8* info = m_PrimaryBadBlockInfo_p.get();
        std::fill_n(info, m_DevBlocks, u8{0});
        scheme.ResetVariantBeforeBBScan();
        scheme.NewDevicesNotify();
        scheme.ReportBackBadBlock(info);
        scheme.PostBadBlockInfo();
        reported = kept.lines.size();
        stop = scheme.BadBlocksReadNotify();
        if (!stop)
            WalkProgramPhase();
        // The scheme starts the power-up as on devices it has not seen.
        scheme.NewDevicesNotify();
    }
    if (!stop && !kept.failed && m_WalkRefusal.empty())
        return;
    // The scheme ends the job or fails a device without bad blocks, as it would at power-up (its
    // own lines say why), or the walk found a page no device takes.
    std::string why = !m_WalkRefusal.empty()          ? m_WalkRefusal
                      : kept.failed                   ? kept.line_before_failure
                      : kept.lines.size() > reported ? kept.lines.back()
                                                     : std::string();
    kept.PostLines();
    while (!why.empty() && why.back() == '\n')
        why.pop_back();
    Fail(553, kLineNoDeviceTakesJob,
         strprintf("No device can take this job: %s", why.empty() ? "the scheme refuses a device without bad blocks"
                                                                  : why.c_str())
             .c_str());
}

bool VuvAraz::WalkProgramPhase()
{
    PhaseWalk walk;
    walk.leftOut.fill(kNoBlock);
    // A job that verifies alone is walked for itself only, for the pages the engine takes; its
    // sockets are judged by the verify.
    const bool programs = JobPrograms();
    if (!bWalkProgramPhase || !(programs || (m_bWalkForJob && JobVerifiesAloneStreamed())) || WalkSockets() == 0)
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
        if (!WalkBlock(walk, b, physical, false))
            return false;
    }

    // The host's windows reach no block past the image's address range; a job that verifies
    // alone verifies below the scheme's read count.
    const u32 n = std::min(programs ? scheme.NumBlocksProgGet() : scheme.NumBlocksReadGet(), scheme.m_img_blocks);
    for (u32 b = 0; b < n; ++b) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, HostSector(b)) || taken.count(HostSector(b)) ||
            !scheme.WalkedBeforeErase(b))
            continue;
        u32 physical[4] = {b, b, b, b};
        m_WalkBlockAt = b;
        m_WalkPageAt = kNoBlock;
        scheme.BlockNumTranslate(b, physical);
        m_WalkBlockAt = kNoBlock;
        load(b, u64{b} * blockBytes);
        if (!WalkBlock(walk, b, physical, walk.streamed))
            return false;
    }
    return m_bWalkForJob || FailSocketsLeftOutOfStream(walk.leftOut);
}

bool VuvAraz::WalkBlock(PhaseWalk& walk, u32 b, const u32 physical[4], bool streamed)
{
    const u64 bytesPerWord = m_DataWidth / 8u;
    for (u32 p = 0; p < m_PagesPerBlk; ++p) {
        const u8 active = WalkSockets();
        if (active == 0)
            return true;
        m_WalkBlockAt = b;
        m_WalkPageAt = p;
        PageData page = FetchPage(walk.window, b, p);
        m_WalkBlockAt = kNoBlock;
        // A page the mass-storage engine cannot take refuses the job here; the sockets it cannot
        // serve the page to alone fail with the guard's line.
        u8 failed = streamed ? WalkEnginePage(walk.window, b, p, page, active) : u8{0};
        const u8 sockets = static_cast<u8>(page.keep & active & ~failed);
        if (sockets == 0 && failed == 0)
            continue;
        const bool gang = page.mode == BadBlockMgr::DATA_MODE_GANG;
        const u64 bytes = u64{page.words} * bytesPerWord;
        const bool inParts = m_bb_mgr_p->PageProgrammedInParts(b, p);
        const u32 last = m_bb_mgr_p->LastDeviceBlockOf(b);
        const bool markPage =
            m_bCheckBBMarkInDataFile && JobPrograms() && page.words > m_MainSize && IsMarkPage(b, p);
        // A page every socket takes alike, or the image's own page, with a mark refuses the job
        // as the program would, before anything is erased.
        if (markPage && gang)
            CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words), walk.window,
                                 sockets);
        // Walked for the job alone, only a page the scheme composes can refuse it further.
        if (m_bWalkForJob && gang)
            continue;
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
            bool ownMark = false;
            if ((v.kind == SocketPageVerdict::Write || v.kind == SocketPageVerdict::Pass) && markPage && !gang &&
                !PageMarkGood(page.words, data)) {
                if (InWindow(data, walk.window))
                    CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words),
                                         walk.window, sockets);
                v = {SocketPageVerdict::Fail,
                     "the scheme's own page holds a bad block mark where the device keeps its own; \"Check BB "
                     "Marker In DataFile\" = 0 lets it through"};
                ownMark = true;
            }
            if (v.kind != SocketPageVerdict::Fail)
                continue;
            // Walked for the job alone, a place a device without bad blocks lacks says nothing of
            // the job: another device's bad blocks may give the page one. A mark the scheme puts
            // on its own page there, it puts on every device.
            if (m_bWalkForJob) {
                if (!ownMark)
                    continue;
                m_WalkRefusal = strprintf("image block %u page %u cannot be programmed: %s", b, p, v.why.c_str());
                return false;
            }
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

u8 VuvAraz::WalkEnginePage(const ImagePageInfo& window, u32 b, u32 p, const PageData& page, u8 inUse)
{
    PageData asked = page;
    BadBlockMgr::DATA_MODE_E transfer = asked.mode;
    // An error the scheme raises while asked for the pseudo window names the page.
    m_WalkBlockAt = b;
    m_WalkPageAt = p;
    const SxTake take = SxPageTake(window, b, p, asked.words, asked.mode, asked.data, inUse, transfer);
    m_WalkBlockAt = kNoBlock;
    if (take == SxTake::Transfer || take == SxTake::Unwritten)
        return 0;
    std::string why;
    switch (take) {
    case SxTake::PartialPage:
        why = strprintf("the scheme programs image block %u page %u in part (%u of its %u bus words), and the engine "
                        "transfers whole pages",
                        b, p, page.words, m_PageWords);
        break;
    case SxTake::OwnBuffer:
        why = strprintf("the scheme hands image block %u page %u out from a buffer of its own, and the engine takes "
                        "every socket's page from the image stream",
                        b, p);
        break;
    case SxTake::UnfetchedStart:
    case SxTake::UnfetchedEnd: {
        // The sockets in use that take the page from its own place in the window take it from the
        // stream once the others are out of use: at power-up those others fail, the rest go on.
        u8 own = 0;
        for (u32 s = 0; s < 4; ++s)
            if ((inUse & (1u << s)) && SxAtOwnPlace(window, page.data[s], b, p))
                own = static_cast<u8>(own | (1u << s));
        const u8 failing = static_cast<u8>(inUse & ~own);
        if (!m_bWalkForJob && own != 0 && failing != 0) {
            for (u32 s = 0; s < 4; ++s)
                if (failing & (1u << s))
                    PostPageFault(b, p, true, static_cast<int>(s),
                                  "the scheme composes it for this socket from bytes of the host's window, which the "
                                  "mass-storage engine (SX) does not fill: the engine streams the image's page to "
                                  "every socket");
            return failing;
        }
        why = strprintf("the scheme composes image block %u page %u for each socket from bytes of the host's window, "
                        "which the engine's stream does not fill",
                        b, p);
        break;
    }
    default:
        why = strprintf("the scheme hands image block %u page %u out in a mode the engine does not know", b, p);
        break;
    }
    m_FlashProgApi_p->EventLogPost(
        strprintf("No device can take this job on the mass-storage engine (SX): %s\n", why.c_str()).c_str());
    m_FlashProgApi_p->EventLogPost("Stratoflux can be disabled via speical feature [Disable Stratoflux]\n");
    SxRefuse(take);
    return 0;
}
