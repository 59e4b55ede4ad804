// VuvAraz program and verify with the image streamed through the Stratoflux engine: the host
// positions its mass-storage stream at the window, the engine loads the stream into its page
// memory in units of 512 bytes, and the page state machine programs or compares each gang page
// straight from there. The page memory is a ring: loads run one fill (16 units) ahead of the
// pages, and the processor only asks for the next page's data, starts each transfer and
// collects the previous page's result.
//
// The stream carries every page of the window in order, so every page has to pass through the
// engine whether it is programmed or not: the pages of a block the host did not select, the
// rest of a block whose pages a failure ended, and on a window the stream reaches for the first
// time the blocks past the scheme's count or past a stop. At the end of every block the engine
// has loaded exactly what the pages needed.
//
// This works only with a scheme whose gang pages are the window's own pages. A page with data of
// its own per socket is written or compared in software bus cycles between the engine's pages;
// the scheme must fetch its image data itself, which a one-page window filled with a marker
// (the pseudo window) checks, as the host's window buffer need not hold the image here. A gang
// page without data (the trailing free pages a scheme leaves out) is not written, and passes
// through the engine as the pages of a block the host did not select. The engine's transfer
// reaches every socket in use: a socket that the scheme leaves a block of the program out of
// alone fails at power-up, and the block's pages, per socket only for sockets out of use, go
// from the stream to the others.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u64 kUnit = 512;            // the engine loads the stream in units of this size
constexpr u64 kFill = 16 * kUnit;     // what a seek pre-loads, and where the second buffer starts
constexpr u64 SX_PAGE_RAM_SIZE = 0x4800; // the engine's page memory, which it uses as a ring
constexpr int kPagesPerLoad = 16;     // the engine's load size between calls
constexpr u64 kStreamReady = 1;       // state of the host's stream
// The state machine takes its data through multiplexer 2 from input 0, the engine's page memory.
constexpr int kMachineMux = 2;
constexpr int kEngineInput = 0;

// The pseudo window: its buffer starts out filled with this marker; a scheme that leaves a run of
// this many marker bytes at either end has not fetched the page.
constexpr u8 kPseudoMarker = 0xDE;
constexpr u32 kUntouchedRun = 8;
constexpr u32 kPseudoSource = 1; // an image source the engine does not stream

constexpr const char* kSxIncompatible = "SX not compatible with this BBM\n";
constexpr const char* kFillAssert = "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS";

struct SxOperation {
    AlgorithmTypes::DEV_OP_E op;
    const char* label;
    int failure;
};
constexpr SxOperation kSxOperations[] = {
    {AlgorithmTypes::OP_PROGRAM, "Program", AlgorithmTypes::RES_PROGRAM_FAIL},
    {AlgorithmTypes::OP_VERIFY, "Verify ", AlgorithmTypes::RES_VERIFY_FAIL},
};

// A pseudo window whose buffer goes back to the host also when an error unwinds the caller.
struct PseudoWindow {
    FlashProgAPI* host;
    ImagePageInfo info{};
    ~PseudoWindow()
    {
        if (info.beg_data_p)
            host->MemFree(info.beg_data_p);
    }
};
} // namespace

// Where the engine stands in one call. Addresses are byte addresses of the engine's page memory
// counted without wrap; the engine takes them modulo its size.
struct VuvAraz::SxRun {
    SxRun(NANDHardwareAPI& engine, const SxOperation& operation, u32 pageBytes)
        : bus(engine), what(operation), scratch(pageBytes)
    {
    }

    NANDHardwareAPI& bus;
    const SxOperation& what;
    u64 address = 0;     // the window's stream address
    bool newWindow = false;
    u64 fill = 0;        // the engine has been told to load up to here
    u64 required = 0;    // the pages handled so far need data up to here
    u64 page = 0;        // the current page's address
    u64 loaded = 0;      // units loaded by this call
    bool half = false;   // address set of the current page
    std::optional<u32> flight; // the page whose transfer the state machine runs
    std::vector<u8> scratch;   // pages passed through the engine's read window land here

    // The current page's place in the page memory.
    u32 RingAddress() const { return static_cast<u32>(page % SX_PAGE_RAM_SIZE); }

    // The next `bytes` of the stream are needed: the engine loads what it has not loaded yet
    // (at least one unit whenever it is behind).
    void Need(u64 bytes)
    {
        required += bytes;
        if (fill >= required)
            return;
        const u64 units = (required - fill + kUnit - 1) / kUnit;
        bus.SD_MassStorageWaitDone();
        bus.SD_MassStorageLoad(static_cast<int>(units));
        fill += units * kUnit;
        loaded += units;
    }
};

u64 VuvAraz::StreamAddress(const ImagePageInfo& info)
{
    if (info.ms_addr_hi == 0xFFFFFFFFu && info.ms_addr_lo == 0xFFFFFFFFu)
        return info.img_offset();
    return (u64{info.ms_addr_hi} << 32) | info.ms_addr_lo;
}

int VuvAraz::SX_Seek(u64 address, u64& fill, u64& required, u64& pageAddr)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    NANDHardwareAPI& bus = *m_NandApi_p;
    bus.SD_MassStorageWaitDone();
    u64 state = 0, position = 0, extra = 0;
    host->MassStorageCtrl(MSCTRL_QUERY, &state, &position, &extra);
    if (state != kStreamReady)
        Fail(552, kLineSxNotReady, nullptr);
    if (position != address) {
        dbgputs("VuvAraz::PV_SX: runnning Seek\n");
        state = kStreamReady;
        position = address;
        extra = 0;
        if (host->MassStorageCtrl(MSCTRL_SEEK, &state, &position, &extra) == 0)
            Fail(ERR_SX_SEEK, kLineSxSeek, nullptr);
    }
    // The stream's first fill is in the buffer the engine names; the pages start there.
    fill = kFill;
    required = 0;
    pageAddr = 0;
    if (bus.SX_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += kFill;
        required += kFill;
        pageAddr += kFill;
    }
    bus.SD_MassStorageWaitDone();
    bus.SX_MassStorageSetAddrWrapMode(1);
    bus.SX_MassStorageSetBRAMAddr(static_cast<u32>(fill));
    return 1;
}

int VuvAraz::PV_SX(ImagePageInfo& info, DEV_OP_E op)
{
    const auto* what = std::find_if(std::begin(kSxOperations), std::end(kSxOperations),
                                    [op](const SxOperation& o) { return o.op == op; });
    if (what == std::end(kSxOperations))
        Fail(32, kLineSxOperation, nullptr);
    FlashProgAPI* host = m_FlashProgApi_p;
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u32 first = info.start_sector;
    const u32 windowEnd = RangeEnd(info, ~u32{0});
    const u32 end = VerifyEnd(info); // the scheme's count bounds program and verify alike
    dbgprintf("VuvAraz::PV_SX runs blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end) - 1, static_cast<int>(first + info.num_sectors - 1));

    SxRun run(bus, *what, m_PageBytes);
    run.address = StreamAddress(info);
    run.newWindow = run.address != m_SxSeekPos;
    SX_Seek(run.address, run.fill, run.required, run.page);

    int r = ResetDevice() != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    PinCE(PIN_LOW);
    if (host->SysEvtChk())
        r = RES_ABORTED;
    if (first < end)
        dbgprintf("VuvAraz::%s_SX() blk %d to %d\n", what->label, static_cast<int>(first), static_cast<int>(end) - 1);
    bus.SM_Clear();

    // The loop leaves b where the rest of the window starts: after the block whose failure ended
    // it, or at the block before which the host asked to stop.
    u32 b = first;
    for (; b < end && r == 0; ++b) {
        if (host->SysEvtChk()) {
            r = RES_ABORTED;
            break;
        }
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, b)) {
            SxPassBlock(run, kLineSxFillLevel);
            continue;
        }
        r = SxBlock(run, info, b);
    }
    // The first time the stream reaches a window, all of it passes through the engine.
    if (run.newWindow && b < windowEnd) {
        dbgprintf("VuvAraz::%s_SX() blk %d to %d - Calc CRC\n", what->label, static_cast<int>(b),
                  static_cast<int>(windowEnd) - 1);
        for (; b < windowEnd; ++b)
            SxPassBlock(run, kLineSxTailFillLevel);
    }

    bus.SD_MassStorageWaitDone();
    bus.SX_MassStorageSetAddrWrapMode(0);
    bus.SD_MassStorageSetNumPages(kPagesPerLoad);
    bus.SM_ResetSwitchMask();
    m_SxSeekPos = run.address;
    if (run.loaded > 0) {
        u64 state = kStreamReady, position = run.address + run.loaded * kUnit, extra = 0;
        host->MassStorageCtrl(MSCTRL_UPDATE, &state, &position, &extra);
    }
    if (r == 0)
        r = ProgStatusCheck();
    if (ResetDevice() != 0)
        r = RES_PROGRAM_FAIL;
    return r;
}

int VuvAraz::SxBlock(SxRun& run, ImagePageInfo& info, u32 b)
{
    // Words at the end of a page that a verify leaves out: the device's own ECC writes them.
    u32 unchecked = 0;
    if (run.what.op == OP_VERIFY) {
        m_NandApi_p->CompareRead();
        SetEngineBudgets(b);
        if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)) != 0)
            unchecked = m_SpareSize;
    } else if (m_bVerifyAfterProg) {
        SetEngineBudgets(b); // a program transfer that verifies its page spends the same budgets
    }
    u32 physical[4] = {b, b, b, b}, dieblocks[4], dies[4];
    BlockNumTranslate(b, physical, dieblocks, dies);
    SetChipECC(QueryExpOnChipECCState(b));
    return ForEachDie(dies, [&] { return SxBlockInDie(run, info, b, dieblocks, unchecked); });
}

int VuvAraz::SxBlockInDie(SxRun& run, ImagePageInfo& info, u32 b, const u32* dieblocks, u32 unchecked)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    bus.CompareRead();
    bus.SM_SetSwitchMask(kMachineMux, kEngineInput);
    m_CompareMaskPort.write(m_DataMask);
    run.Need(m_PageBytes);
    int r = 0;
    u32 p = 0;
    for (; p < m_PagesPerBlk; ++p) {
        r = SxPage(run, info, b, dieblocks, p, unchecked);
        if (r != 0)
            break;
        // The next page's data loads while the machine works on this one.
        if (p + 1 < m_PagesPerBlk)
            run.Need(m_PageBytes);
        run.page += m_PageBytes;
        run.half = !run.half;
    }
    if (r == 0)
        r = SxCollect(run, b, true);
    else
        SxPassPages(run, p); // the failure is reported, and the stream stays in step
    SxCheckFill(run, kLineSxFillLevel);
    bus.SM_ResetSwitchMask();
    return r;
}

int VuvAraz::SxPage(SxRun& run, ImagePageInfo& info, u32 b, const u32* dieblocks, u32 p, u32 unchecked)
{
    const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
    if (words != m_PageWords)
        SxRefuse(SxTake::PartialPage);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
    BadBlockMgr::DATA_MODE_E transfer = mode;
    const SxTake take = SxPageTake(info, b, p, words, mode, data, static_cast<u8>(ActiveMask() & 0x0F), transfer);
    // A page without data is not written, as on the other paths; its bytes pass through the
    // engine all the same.
    if (take == SxTake::Unwritten)
        return SxUnwrittenPage(run, b);
    if (take != SxTake::Transfer)
        SxRefuse(take);

    u32 address[5];
    GenerateDevAddr(dieblocks, p, address);
    m_NandApi_p->SM_SetNandAddr(address, run.half);
    const int r = SxCollect(run, b, false);
    if (r != 0)
        return r; // the host's stop ends the block before this page reaches the devices
    m_NandApi_p->SD_MassStorageWaitDone();
    if (transfer == BadBlockMgr::DATA_MODE_GANG) {
        PageData page{words, mode, {data[0], data[1], data[2], data[3]}, 0x0F};
        const int g = GuardPage(b, p, page, run.what.op == OP_PROGRAM);
        if (g != 0)
            return g;
        if (ActiveMask() == 0)
            return run.what.failure; // no socket is left for the page
        // The engine's transfer reaches every socket in use: where the guard left a socket
        // without a device block out of this (blank) page, the others take it one by one.
        const u8 active = static_cast<u8>(ActiveMask() & 0x0F);
        if ((page.keep & active) != active) {
            if ((page.keep & active) == 0)
                return 0;
            u8* const each[4] = {data[0], data[0], data[0], data[0]};
            m_NandApi_p->SM_ResetSwitchMask();
            const int sent = SxSocketsByBus(run, b, dieblocks, p, each, words - unchecked, page.keep & active);
            m_NandApi_p->SM_SetSwitchMask(kMachineMux, kEngineInput);
            return sent;
        }
        RequireDeviceBlocks(0x0F, b);
        m_NandApi_p->SX_StartOp(run.what.op, words - unchecked, run.RingAddress(), true, run.newWindow, run.half);
        run.flight = p;
        return 0;
    }
    if (transfer != BadBlockMgr::DATA_MODE_PER_SOCKET)
        return 0;
    return SxSocketPage(run, b, dieblocks, p, data, words - unchecked);
}

VuvAraz::SxTake VuvAraz::SxPageTake(const ImagePageInfo& info, u32 b, u32 p, u32 words, BadBlockMgr::DATA_MODE_E& mode,
                                    u8* data[4], u8 inUse, BadBlockMgr::DATA_MODE_E& transfer)
{
    transfer = mode;
    if (words != m_PageWords)
        return SxTake::PartialPage;
    if (mode == BadBlockMgr::DATA_MODE_GANG) {
        if (!data[0])
            return SxTake::Unwritten;
        return SxAtOwnPlace(info, data[0], b, p) ? SxTake::Transfer : SxTake::OwnBuffer;
    }
    if (mode != BadBlockMgr::DATA_MODE_PER_SOCKET)
        return SxTake::NoMode;
    // A page without data for any socket in use is not written either.
    bool holds = false;
    for (int s = 0; s < 4 && !holds; ++s)
        holds = (inUse & (1u << s)) && HoldsData(data[s], u64{words} * (m_DataWidth / 8u));
    if (!holds)
        return SxTake::Unwritten;
    // A page that every socket in use takes from its own place in the window, and that is per
    // socket only for sockets out of use (they failed), is a gang page for the sockets in use:
    // it goes from the stream.
    if (SxSocketsTakeOwnPage(info, data, b, p, inUse)) {
        mode = transfer = BadBlockMgr::DATA_MODE_GANG;
        data[0] = data[std::countr_zero(static_cast<unsigned>(inUse))];
        return SxTake::Transfer;
    }
    // Otherwise the page goes to the devices as the scheme answers for the pseudo window (where
    // it answers with a gang page, the page goes from the stream), and only where the scheme
    // fetched the page's image bytes into that window itself.
    u16 unwritten = 0;
    transfer = SxPseudoMode(b, p, unwritten);
    if (unwritten == kLineSxPseudoStart)
        return SxTake::UnfetchedStart;
    if (unwritten == kLineSxPseudoEnd)
        return SxTake::UnfetchedEnd;
    return SxTake::Transfer;
}

void VuvAraz::SxRefuse(SxTake take) const
{
    switch (take) {
    case SxTake::PartialPage: Fail(553, kLineSxPartialPage, "SX des not support  partial page yet\n");
    case SxTake::OwnBuffer:
        dbgputs("This special BBM might can't run with SX\n");
        Fail(553, kLineSxPagePlace, "buf_p != data_pp[0]");
    case SxTake::UnfetchedStart: Fail(552, kLineSxPseudoStart, kSxIncompatible);
    case SxTake::UnfetchedEnd: Fail(552, kLineSxPseudoEnd, kSxIncompatible);
    case SxTake::NoMode: Fail(553, kLineSxPageMode, nullptr);
    case SxTake::Transfer:
    case SxTake::Unwritten: return;
    }
}

int VuvAraz::SxSocketPage(SxRun& run, u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    bus.SM_ResetSwitchMask();
    int r = 0;
    PageData page{words, BadBlockMgr::DATA_MODE_PER_SOCKET, {data[0], data[1], data[2], data[3]},
                  static_cast<u8>(CheckDutlife(BadBlockMgr::DATA_MODE_PER_SOCKET, data) & 0x0F)};
    if (page.keep != 0)
        r = GuardPage(b, p, page, run.what.op == OP_PROGRAM);
    if (r == 0 && page.keep != 0)
        r = SxSocketsByBus(run, b, dieblocks, p, data, words, page.keep);
    bus.SM_SetSwitchMask(kMachineMux, kEngineInput);
    return r;
}

int VuvAraz::SxSocketsByBus(SxRun& run, u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words, u8 keep)
{
    PageSockets sockets(*this, keep);
    return run.what.op == OP_PROGRAM ? ProgramSocketPage(b, dieblocks, p, data, words)
                                     : VerifySocketPage(b, dieblocks, p, data, words);
}

int VuvAraz::SxCollect(SxRun& run, u32 b, bool lastPage)
{
    if (!run.flight)
        return 0;
    const u32 page = *run.flight;
    run.flight.reset();
    const u8 v = m_NandApi_p->SM_VerData_GetResult();
    if (v == 0)
        return 0;
    const u16 failed =
        run.what.op == OP_VERIFY ? ProcessVerifyBitFail(b, page, v, nullptr) : WeighDifferences(b, page, v, 0);
    if (failed == 0)
        return 0;
    if (lastPage)
        dbgprintf("Final Prog/Verify fail @ blk %d, page %d\n", static_cast<int>(b), static_cast<int>(page));
    else
        dbgprintf("Prog/Verify fail @ blk %d, page %d\n", static_cast<int>(b), static_cast<int>(page));
    // A socket whose transfer timed out is named in the upper half of the result too: the report
    // names each failing socket once.
    const int answer = m_FlashProgApi_p->SocketFailReport(run.what.op, static_cast<u8>(failed & 0x0F),
                                                           DeviceAddrCompute(b, page), 0);
    // The first pass over a window goes on to its end: the whole window passes the engine.
    return answer == 0 && !run.newWindow ? run.what.failure : 0;
}

bool VuvAraz::SxAtOwnPlace(const ImagePageInfo& info, const u8* data, u32 b, u32 p) const
{
    if (!data)
        return false;
    // Offsets from the window's first byte, compared as signed 64-bit values.
    const u64 image = u64{m_PageBytes} * (u64{b} * m_PagesPerBlk + p);
    const s64 own = static_cast<s64>(image - info.img_offset());
    const s64 given = static_cast<s64>(static_cast<u64>(reinterpret_cast<std::uintptr_t>(data)) -
                                       static_cast<u64>(reinterpret_cast<std::uintptr_t>(info.beg_data_p)));
    return given == own;
}

bool VuvAraz::SxSocketsTakeOwnPage(const ImagePageInfo& info, u8* const data[4], u32 b, u32 p, u8 inUse) const
{
    bool others = false; // a socket out of use takes something else
    for (int s = 0; s < 4; ++s) {
        const bool own = SxAtOwnPlace(info, data[s], b, p);
        if (inUse & (1 << s)) {
            if (!own)
                return false;
        } else if (!own) {
            others = true;
        }
    }
    return inUse != 0 && others;
}

bool VuvAraz::StreamedProgram() { return !SoftwarePath() && IsSupported(ALG_SUPPORT_STRATOFLUX, nullptr); }

bool VuvAraz::FailSocketsLeftOutOfStream(const std::array<u32, 4>& leftOut)
{
    if (!StreamedProgram())
        return true;
    const int active = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        u32 block = 0;
        // A page without data needs no transfer: only a block whose pages carry data for the
        // others fails the socket the scheme leaves out of it.
        if (!(active & (1 << s)) || leftOut[static_cast<std::size_t>(s)] == 0xFFFFFFFF ||
            !m_bb_mgr_p->BlockLeftOutOfSocket(s, block))
            continue;
        block = leftOut[static_cast<std::size_t>(s)];
        m_FlashProgApi_p->EventLogPost(strprintf("Image block %u is left out of Skt%d alone, where its device block "
                                                 "is bad: the mass-storage engine (SX) takes a page to every socket\n",
                                                 block, socket_number(s))
                                           .c_str());
        if (!MisCompare(READ, static_cast<u8>(1u << s), block << 12, 1))
            return false;
    }
    return true;
}

int VuvAraz::SxUnwrittenPage(SxRun& run, u32 b)
{
    // The previous page's result first: its transfer may use the address set that a page two
    // on takes. When the host stops there, the block's pass (from this page on) keeps the
    // stream in step.
    const int r = SxCollect(run, b, false);
    if (r == 0 && run.newWindow)
        m_NandApi_p->SX_CopyBRAMBuffer(run.scratch.data(), m_PageBytes, run.RingAddress(), true);
    return r;
}

BadBlockMgr::DATA_MODE_E VuvAraz::SxPseudoMode(u32 b, u32 p, u16& unwritten)
{
    PseudoWindow pseudo{m_FlashProgApi_p};
    CreatePseudoImagePageInfo(pseudo.info, b, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo.info);
    unwritten = PseudoLeftUnwritten(pseudo.info);
    return mode; // the window's buffer goes back with `pseudo`
}

void VuvAraz::SxPassPages(SxRun& run, u32 from)
{
    for (u32 p = from; p < m_PagesPerBlk; ++p) {
        if (p + 1 < m_PagesPerBlk)
            run.Need(m_PageBytes);
        // A new window's pages go through the engine's read window, with their byte counts, so
        // that the engine's check of the stream covers the whole window.
        if (run.newWindow)
            m_NandApi_p->SX_CopyBRAMBuffer(run.scratch.data(), m_PageBytes, run.RingAddress(), true);
        run.page += m_PageBytes;
    }
}

void VuvAraz::SxPassBlock(SxRun& run, u16 line)
{
    run.Need(m_PageBytes);
    SxPassPages(run, 0);
    SxCheckFill(run, line);
}

void VuvAraz::SxCheckFill(const SxRun& run, u16 line) const
{
    if (run.fill != run.required)
        Fail(32, line, kFillAssert);
}

int VuvAraz::CreatePseudoImagePageInfo(ImagePageInfo& info, u32 b, u32 page)
{
    info.beg_data_p = static_cast<u8*>(m_FlashProgApi_p->MemAlloc(m_PageBytes));
    if (!info.beg_data_p)
        ExcErrorMsg(32, kLineSxPseudoAlloc, kFile, "assert failed: impi.beg_data_p != NULL");
    std::memset(info.beg_data_p, kPseudoMarker, m_PageBytes);
    info.buf_last = info.beg_data_p + m_PageBytes - 1;
    const u64 offset = u64{m_PageBytes} * (u64{b} * m_PagesPerBlk + page);
    info.set_img_offset(offset);
    info.start_sector = b;
    info.num_sectors = 1;
    info.host_field1 = 0;
    info.host_field2 = 1;
    info.host_field3 = 1;
    info.host_field4 = 1;
    info.host_field5 = 0;
    info.img_source = kPseudoSource;
    info.ms_addr_hi = info.img_offset_hi;
    info.ms_addr_lo = info.img_offset_lo;
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", static_cast<int>(b), static_cast<int>(page),
              static_cast<u32>(offset));
    return 1;
}

u16 VuvAraz::PseudoLeftUnwritten(const ImagePageInfo& info) const
{
    const u8* buffer = info.beg_data_p;
    if (!buffer || m_PageBytes < kUntouchedRun)
        return 0;
    const auto marker = [](u8 v) { return v == kPseudoMarker; };
    if (std::all_of(buffer, buffer + kUntouchedRun, marker))
        return kLineSxPseudoStart;
    if (std::all_of(buffer + m_PageBytes - kUntouchedRun, buffer + m_PageBytes, marker))
        return kLineSxPseudoEnd;
    return 0;
}

void VuvAraz::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    u8* buffer = info.beg_data_p;
    if (!buffer)
        return;
    const u16 unwritten = PseudoLeftUnwritten(info);
    // The buffer goes back before an error leaves.
    m_FlashProgApi_p->MemFree(buffer);
    info.beg_data_p = nullptr;
    info.buf_last = nullptr;
    if (unwritten != 0)
        Fail(552, unwritten, kSxIncompatible);
}
