// VuvAraz verify path through the FPGA's page state machine: the machine compares a gang page
// in every socket with one half of its page memory and counts the bit errors, while the next
// page is copied into the other half; the result of a page is collected and weighed against the
// bit-error budgets before the next compare starts. "Verify Level" below 100 verifies only the
// first pages of each block. Pages with data of their own per socket are compared in software
// bus cycles.
#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

int VuvAraz::Verify_SM(ImagePageInfo& info)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u32 first = info.start_sector;
    const u32 end = VerifyEnd(info);
    const u32 pages = m_PagesPerBlk / m_VerifyStep;
    dbgprintf("VuvAraz::Verify_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(first),
              static_cast<int>(end) - 1, static_cast<int>(first + info.num_sectors - 1));
    if (pages != m_PagesPerBlk)
        dbgprintf("VuvAraz::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (end <= first)
        return 0;
    // The program run compared every page as it programmed it.
    const int* op = host->CurrentOperationGet();
    if (m_bVerifyAfterProg && op && *op == CUROP_PROGRAM_VERIFY) {
        dbgprintf("%s - Skip separate Verify\n", strSFVerfiyAfterProg);
        return 0;
    }

    int r = ResetDevice() != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    if (host->SysEvtChk())
        r = RES_ABORTED;
    StateMachineIdle();
    StateMachineSwitchIn();
    m_CompareMaskPort.write(m_DataMask);

    auto block = [&](u32 b, u32*, u32* dieblocks, u32* dies) {
        bus.SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(b));
        StateMachineSwitchIn();
        const int d = ForEachDie(dies, [&] { return VerifyBlock_SM(info, b, dieblocks); });
        return d != 0 ? static_cast<int>(RES_VERIFY_FAIL) : 0;
    };
    if (r == 0)
        r = ForEachSelectedBlock(first, end, {SECTLIST_PROGRAM, false, false}, block);
    bus.SM_ResetSwitchMask();
    if (ResetDevice() != 0)
        r = RES_VERIFY_FAIL;
    return r;
}

void VuvAraz::SetEngineBudgets(u32 b)
{
    SetPageBudget(b);
    for (u32& left : m_pdwErrorBitsAllowLeftInBlock)
        left = static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
}

int VuvAraz::VerifySocketPage(u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words)
{
    if (PageReadCommand(b, dieblocks, p, true) != 0)
        return RES_TIMEOUT;
    return PageVerifySet(b, p, data, words);
}

int VuvAraz::CollectCompare(u32 b, std::optional<u32>& flight)
{
    if (!flight)
        return 0;
    const u32 page = *flight;
    flight.reset();
    const u8 v = m_NandApi_p->SM_VerData_GetResult();
    if (v == 0)
        return 0;
    const u16 f = ProcessVerifyBitFail(b, page, v, nullptr);
    if (f == 0)
        return 0;
    dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(page));
    // A socket that timed out is named in the upper half of the result too: the report names
    // each failing socket once.
    if (!MisCompare(OP_VERIFY, static_cast<u8>(f & 0x0F), DeviceAddrCompute(b, page), m_ComparePort.read()))
        return RES_VERIFY_FAIL;
    return 0;
}

int VuvAraz::VerifyBlock_SM(ImagePageInfo& info, u32 b, const u32* dieblocks)
{
    SetEngineBudgets(b);
    NANDHardwareAPI& bus = *m_NandApi_p;
    bool half = false; // the page memory half and address set of the next page
    std::optional<u32> flight; // the page the machine compares
    int r = ForEachPage(info, b, m_PagesPerBlk / m_VerifyStep, false, [&](u32 p, PageData& page) {
        const bool gang = StateMachineLoad(dieblocks, p, page, half);
        // A stop of the host ends the verify before anything else reaches the devices.
        int rp = CollectCompare(b, flight);
        if (rp != 0)
            return rp;
        const u32 compared = ComparedWords(b, page.words);
        if (gang) {
            bus.SM_DataCompareBuff8(compared, half, true);
            flight = p;
        } else if (page.mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
            bus.SM_ResetSwitchMask();
            rp = VerifySocketPage(b, dieblocks, p, page.data, compared);
            StateMachineSwitchIn();
        }
        half = !half;
        return rp;
    });
    if (r == 0)
        r = CollectCompare(b, flight);
    return r;
}
