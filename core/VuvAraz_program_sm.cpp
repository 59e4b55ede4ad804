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

    auto block = [&](u32 b, u32*, u32* dieblocks, u32* dies) {
        bus.SM_ResetSwitchMask();
        // The interleaved verify of the block's pages spends the verify's budgets.
        if (m_bVerifyAfterProg)
            SetEngineBudgets(b);
        SetChipECC(QueryExpOnChipECCState(b));
        const int d = ForEachDie(dies, [&] { return ProgramBlock_SM(info, b, dieblocks); });
        return d != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    };
    if (r == 0)
        r = ForEachSelectedBlock(first, end, {SECTLIST_PROGRAM, false, true}, block);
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

bool VuvAraz::StateMachineLoad(const u32* dieblocks, u32 p, const PageData& page, bool half)
{
    u32 address[5];
    GenerateDevAddr(dieblocks, p, address);
    m_NandApi_p->SM_SetNandAddr(address, half);
    if (page.mode != BadBlockMgr::DATA_MODE_GANG)
        return false;
    m_NandApi_p->CopyData2BRAM(page.data[0], half, page.words * (m_DataWidth / 8u));
    return true;
}

int VuvAraz::ProgramBlock_SM(ImagePageInfo& info, u32 b, const u32* dieblocks)
{
    CheckBlockFreePages(info, b);
    NANDHardwareAPI& bus = *m_NandApi_p;
    bool half = false; // the page memory half and address set of the next page
    StateMachineSwitchIn();
    int r = ForEachPage(info, b, m_PagesPerBlk, true, [&](u32 p, PageData& page) {
        const bool gang = StateMachineLoad(dieblocks, p, page, half);
        int rp = CollectProgram();
        if (rp != 0)
            return rp;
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
            rp = ProgramSocketPage(b, dieblocks, p, page.data, page.words);
            StateMachineSwitchIn();
        }
        half = !half;
        return rp;
    });
    if (r == 0)
        r = CollectProgram();
    bus.SM_ResetSwitchMask();
    return r;
}

int VuvAraz::ProgramSocketPage(u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words)
{
    const u32 polls = m_DevParms_p->prog_poll_count;
    // A device still busy before the page, or after it, has been reported; when the host says
    // stop the run ends as a failed program (the page reached no socket, or is not known to be
    // written), as on the software path.
    if (BlkAddSet(CMD_PROGRAM, false, b, dieblocks, p, polls, false) != 0)
        return RES_PROGRAM_FAIL;
    WriteSocketWords(data, words);
    m_NandApi_p->CmdWrite(CMD_PROGRAM_CONFIRM);
    Idle(10);
    // The page's status is read at once, while the data lines are the processor's: the state
    // machine's result of the next page cannot show it.
    if (BusyWait(static_cast<int>(polls), OP_PROGRAM, DeviceAddrCompute(b, p), true) != 0)
        return RES_PROGRAM_FAIL;
    return ProgResult(b, p, false);
}
