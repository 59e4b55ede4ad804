// VuvAraz blank check through the FPGA's page state machine: its page memory holds a page of
// 0xFF, and the machine compares each page with it in every socket; a page that is not blank is
// reported once. "Verify Level" below 100 checks only the first pages of each block.
#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

int VuvAraz::BlankCheck_SM()
{
    dbgputs("VuvAraz::BlankCheck_SM()\n");
    NANDHardwareAPI& bus = *m_NandApi_p;
    HostBuffer<u8> buffer;
    ImagePageInfo windowSpace;
    ImagePageInfo* window = BlankCheckWindow(buffer, windowSpace);
    const u32 pages = m_PagesPerBlk / m_VerifyStep;
    if (pages != m_PagesPerBlk)
        dbgprintf("VuvAraz::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));

    int r = ResetDevice() != 0 ? static_cast<int>(RES_BLANK_FAIL) : 0;
    if (m_FlashProgApi_p->SysEvtChk())
        r = RES_ABORTED;
    if (r != 0)
        return r;

    auto prepare = [&] {
        StateMachineIdle();
        StateMachineSwitchIn();
        m_CompareMaskPort.write(m_DataMask);
    };
    prepare();
    {
        const u32 bytes = (m_MainSize + m_SpareSize) * (m_DataWidth / 8u);
        HostBuffer<u8> blank;
        TakeHostMemory(blank, bytes + 10, kLineBlankPage, "No Enough Memory!");
        blank.fill(0xFF);
        bus.CopyData2BRAM(blank.get(), false, bytes);
    }
    prepare();

    const u32 words = m_MainSize + m_SpareSize;
    r = BlankCheckBlocks(false, window, [&](u32 b, const u32* dieblocks) {
        for (u32 p = 0; p < pages; ++p) {
            u32 address[5];
            GenerateDevAddr(dieblocks, p, address);
            bus.SM_SetNandAddr(address, false);
            bus.SM_DataCompareBuff8(words, false, true);
            // A socket that timed out is named in the upper half of the result too.
            const u8 mask = bus.SM_VerData_GetResult() & 0x0F;
            if (mask == 0)
                continue;
            dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(p));
            if (!MisCompare(OP_BLANK_CHECK, mask, DeviceAddrCompute(b, p), 0xFFFF))
                return static_cast<int>(RES_BLANK_FAIL);
        }
        return 0;
    });
    bus.SM_ResetSwitchMask();
    if (ResetDevice() != 0)
        r = RES_BLANK_FAIL;
    return r;
}
