// VuvAraz: the read command of a page, which verify, blank check and Read share, and Read,
// which copies the devices into the host's image window through the single-socket data window
// (the socket the host reads from).
#include <optional>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/cpu.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
} // namespace

int VuvAraz::PageReadCommand(u32 b, const u32* dieblocks, u32 page, bool confirmAgain, bool irqMasked)
{
    if (!LargePage())
        return BlkAddSet(CMD_READ, true, b, dieblocks, page, m_read_timeout, false);
    {
        std::optional<cpu::IrqGuard> masked;
        if (irqMasked)
            masked.emplace();
        if (BlkAddSet(CMD_READ, false, b, dieblocks, page, m_read_timeout, false) != 0)
            return 1;
        m_NandApi_p->CmdWrite(CMD_READ_CONFIRM);
    }
    if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(b, page), true) != 0)
        return 1;
    m_NandApi_p->CmdWrite(CMD_READ);
    if (confirmAgain && (m_DevParms_p->reserved2 & devopt::R2_READ_CONFIRM_AGAIN))
        m_NandApi_p->CmdWrite(CMD_READ_CONFIRM);
    Idle(10);
    return 0;
}

u32 VuvAraz::Read(ImagePageInfo& info)
{
    RequirePoweredUp();
    const u32 end = RangeEnd(info, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("VuvAraz::Read()  blk %d to %d (paging end block is %d)\n", static_cast<int>(info.start_sector),
              static_cast<int>(end - 1), static_cast<int>(info.start_sector + info.num_sectors - 1));
    FlashProgAPI* host = m_FlashProgApi_p;
    m_bReadSinceScan = true;
    SwitchToDie(0, nullptr);
    PinCE(PIN_LOW);
    const u32 bytesPerWord = m_DataWidth / 8u;

    // The pages of logical block b in the die in hand, from the socket the host reads.
    auto readBlock = [&](u32 b, const u32* dieblocks) {
        for (u32 p = 0; p < m_PagesPerBlk; ++p) {
            const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
            u8* dest = nullptr;
            m_bb_mgr_p->PageDataGetRead(b, p, dest, info);
            if (!dest)
                continue;
            // Nothing read may land outside the host's buffer.
            if (!info.holds(dest, u64{words} * bytesPerWord))
                Fail(553, kLineReadOutsideWindow,
                     strprintf("Read: block %d page %d does not fit into the image window", static_cast<int>(b),
                               static_cast<int>(p))
                         .c_str());
            host->ReadPhaseSet(READPHASE_COMMAND);
            if (PageReadCommand(b, dieblocks, p, true) != 0)
                return static_cast<int>(RES_READ_FAIL);
            host->ReadPhaseSet(READPHASE_DATA);
            for (u32 w = 0; w < words; ++w) {
                const u16 v = m_NandApi_p->SingleDataRead();
                if (bytesPerWord == 2)
                    store_be16(dest + u64{w} * 2, v);
                else
                    dest[w] = static_cast<u8>(v);
            }
        }
        return 0;
    };

    int r = 0;
    for (u32 b = info.start_sector; r == 0 && b < end; ++b) {
        if (host->SysEvtChk()) {
            r = RES_ABORTED;
            break;
        }
        u32 physical[4] = {b, b, b, b}, dieblocks[4], dies[4];
        BlockNumTranslate(b, physical, dieblocks, dies);
        // Nothing is read from a socket without a device block for the block: its place in the
        // window stays as it is.
        const int reader = theLM_Phapi.ReadDUTGet();
        if (reader >= 0 && (m_OutsideDuts & (1u << reader)))
            continue;
        r = ForEachDie(dies, [&] { return WithoutOutsideSockets([&] { return readBlock(b, dieblocks); }); });
    }
    if (r == 0 && m_OTPInfo_p)
        r = ReadOTP(info);
    host->ReadPhaseSet(READPHASE_COMMAND);
    if (ResetDevice() != 0)
        r = RES_READ_FAIL;
    host->ReadPhaseSet(READPHASE_DATA);
    if (r == 0)
        m_bb_mgr_p->NewImageDataNotify();
    return static_cast<u32>(r);
}
