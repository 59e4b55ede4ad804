// VuvAraz program path through the FPGA's page state machine: a gang page goes into one half of
// the page memory, with its address into the matching address set, and the machine programs it
// in every socket by itself while the next page is prepared in the other half. The result of a
// page is collected before the next one starts. Pages with data of their own per socket are
// programmed in software bus cycles, with the data lines taken back from the machine.
#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

namespace {
// The state machine takes its data from the page memory (input 1) through multiplexer 2.
constexpr int kMachineMux = 2;
constexpr int kPageMemoryInput = 1;

// A state-machine program run: the status of a page is the machine's result of its transfer.
class EngineProgram {
public:
    explicit EngineProgram(bool& flag) : flag_(flag) { flag_ = true; }
    ~EngineProgram() { flag_ = false; }
    EngineProgram(const EngineProgram&) = delete;
    EngineProgram& operator=(const EngineProgram&) = delete;

private:
    bool& flag_;
};
} // namespace

void VuvAraz::StateMachineIdle()
{
    m_NandApi_p->CompareRead();
    PinCE(PIN_LOW);
    m_NandApi_p->SM_Clear();
}

void VuvAraz::StateMachineSwitchIn() { m_NandApi_p->SM_SetSwitchMask(kMachineMux, kPageMemoryInput); }

int VuvAraz::Program_SM(ImagePageInfo& info)
{
    const u32 first = info.start_sector;
    const u32 end = RangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("VuvAraz::Program_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end) - 1, static_cast<int>(first + info.num_sectors - 1));
    if (end <= first)
        return 0;

    FlashProgAPI* host = m_FlashProgApi_p;
    NANDHardwareAPI& bus = *m_NandApi_p;
    EngineProgram engine(m_bEngineProgram);
    m_bProgPending = false;
    int r = ResetDevice() != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    PinCE(PIN_LOW);
    if (host->SysEvtChk())
        r = RES_ABORTED;
    StateMachineIdle();
    bus.SM_SetInterleavedVerify(m_bVerifyAfterProg);
    m_CompareMaskPort.write(m_DataMask);

    for (u32 b = first; b < end && r == 0; ++b) {
        if (host->SysEvtChk()) {
            r = RES_ABORTED;
            break;
        }
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, b))
            continue;
        u32 physical[4] = {b, b, b, b}, dieblocks[4], dies[4];
        BlockNumTranslate(b, physical, dieblocks, dies);
        bus.SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(b));
        if (ForEachDie(dies, [&] { return ProgramBlock_SM(info, b, dieblocks); }) != 0)
            r = RES_PROGRAM_FAIL;
    }
    bus.SM_ResetSwitchMask();
    if (r == 0)
        r = ProgStatusCheck();
    if (ResetDevice() != 0)
        r = RES_PROGRAM_FAIL;
    return r;
}

int VuvAraz::CollectProgram()
{
    if (!m_bProgPending)
        return 0;
    m_bProgPending = false;
    return GetProgResult(m_ProgPendingBlk, nullptr, m_ProgPendingPage);
}

int VuvAraz::ProgramBlock_SM(ImagePageInfo& info, u32 b, const u32* dieblocks)
{
    CheckBlockFreePages(info, b);
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u32 polls = m_DevParms_p->prog_poll_count;
    const u32 bytesPerWord = m_DataWidth / 8u;
    bool half = false; // the page memory half and address set of the next page
    StateMachineSwitchIn();
    int r = 0;
    for (u32 p = 0; p < m_PagesPerBlk && r == 0; ++p) {
        if (FreePageSkipped(b, p))
            continue;
        PageData page = FetchPage(info, b, p);
        if (page.keep == 0)
            continue;
        PageSockets sockets(*this, page.keep);
        if (m_bCheckBBMarkInDataFile && !m_bImageBBMarkChecked && IsMarkPage(b, p))
            CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words));

        u32 address[5];
        GenerateDevAddr(dieblocks, p, address);
        bus.SM_SetNandAddr(address, half);
        const bool gang = page.mode == BadBlockMgr::DATA_MODE_GANG;
        if (gang)
            bus.CopyData2BRAM(page.data[0], half, page.words * bytesPerWord);
        r = CollectProgram();
        if (r != 0)
            break;

        if (gang) {
            // The status check has left its own compare mask; an interleaved verify compares the
            // page under this register, every bit of the bus word.
            m_CompareMaskPort.write(m_DataMask);
            bus.SM_DataWriteBuff8(page.words, half);
            m_bProgPending = true;
            m_ProgPendingBlk = b;
            m_ProgPendingPage = p;
        } else if (page.mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
            bus.SM_ResetSwitchMask();
            // An address or busy timeout answered with stop leaves the page out; the run goes on.
            if (BlkAddSet(CMD_PROGRAM, false, b, dieblocks, p, polls, false) == 0) {
                WriteSocketWords(page.data, page.words);
                bus.CmdWrite(CMD_PROGRAM_CONFIRM);
                Idle(10);
                // The page's status is read at once, while the data lines are the processor's:
                // the state machine's result of the next page cannot show it.
                if (BusyWait(static_cast<int>(polls), OP_PROGRAM, DeviceAddrCompute(b, p), true) == 0)
                    r = ProgResult(b, p, false);
            }
            StateMachineSwitchIn();
        }
        half = !half;
    }
    if (r == 0)
        r = CollectProgram();
    bus.SM_ResetSwitchMask();
    return r;
}
