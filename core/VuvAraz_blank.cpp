// VuvAraz BlankCheck: every word of the main and spare area of the blocks the scheme maps must
// read 0xFF, in all sockets at once; then the OTP area, when the device has one. A scheme may
// leave sockets out of a block (BBMDisturbBlankCheck): it is asked for the block's first page
// through a window of its own, and a socket it gives no data for is not checked there.
#include <algorithm>

#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

u32 VuvAraz::BlankCheck()
{
    RequirePoweredUp();
    SwitchToDie(0, nullptr);
    int r = SoftwarePath() ? BlankCheck_Std() : BlankCheck_SM();
    if (r != 0)
        return static_cast<u32>(r);
    if (m_OTPInfo_p) {
        r = BlankCheckOTP();
        if (r != 0)
            return static_cast<u32>(r);
    }
    return ResetDevice() != 0 ? RES_BLANK_FAIL : RES_OK;
}

void VuvAraz::TakeHostMemory(HostBuffer<u8>& buf, u32 bytes, u16 line, const char* text)
{
    if (!buf.reserve(m_FlashProgApi_p, bytes))
        Fail(553, line, text);
}

ImagePageInfo* VuvAraz::BlankCheckWindow(HostBuffer<u8>& buffer, ImagePageInfo& window)
{
    if (m_bb_mgr_p->BBMDisturbBlankCheck() == 0)
        return nullptr;
    // Two pages, declared as the one page the blank check asks about (page 0) of the block in
    // hand, whose image page it holds: a window of one page is what a scheme that builds a block
    // from its first page accepts.
    TakeHostMemory(buffer, 2 * m_PageBytes, kLineBlankWindow, "No Enough Memory!");
    buffer.fill(0xFF);
    window.beg_data_p = buffer.get();
    window.buf_last = buffer.get() + m_PageBytes - 1;
    window.num_sectors = 1;
    return &window;
}

int VuvAraz::BlankCheckBlocks(bool hostSector, ImagePageInfo* window,
                              const std::function<int(u32 b, const u32* dieblocks)>& pages)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    int r = 0;
    for (u32 b = 0; b < n && r == 0; ++b) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, hostSector ? HostSector(b) : b))
            continue;
        if (host->SysEvtChk()) {
            r = RES_ABORTED;
            break;
        }
        u8 keep = 0x0F;
        if (window) {
            window->start_sector = b;
            window->set_img_offset(u64{b} * m_PagesPerBlk * m_PageBytes);
            // The window holds the image's page, so that a scheme's check of the image's content
            // reads the image.
            std::fill(window->beg_data_p, window->buf_last + 1, u8{0xFF});
            if (window->img_offset() <= 0xFFFFFFFFu)
                host->ImageBufGet(static_cast<u32>(window->img_offset()), window, m_PageBytes);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[4] = {};
            m_bb_mgr_p->PageDataGet(b, 0, mode, data, *window);
            keep = CheckDutlife(mode, data) & 0x0F;
            if (keep == 0)
                continue;
            if (keep != 0x0F && !SetDutsState(keep)) {
                SetDutsState(0xFF);
                continue;
            }
        }
        u32 physical[4] = {b, b, b, b}, dieblocks[4], dies[4];
        BlockNumTranslate(b, physical, dieblocks, dies);
        // A socket without a device block for the block has nothing to check there: it is left
        // out, unless the scheme's answer gave it the block.
        r = ForEachDie(dies, [&] {
            if (window)
                RequireDeviceBlocks(keep, b);
            return WithoutOutsideSockets([&] { return pages(b, dieblocks); });
        });
        if (keep != 0x0F)
            SetDutsState(0xFF);
    }
    return r;
}

int VuvAraz::BlankCheck_Std()
{
    dbgputs("VuvAraz::BlankCheck_Std()\n");
    HostBuffer<u8> buffer;
    ImagePageInfo windowSpace;
    ImagePageInfo* window = BlankCheckWindow(buffer, windowSpace);
    SwitchToDie(0, nullptr);
    PinCE(PIN_LOW);

    const u32 words = m_MainSize + m_SpareSize;
    int r = BlankCheckBlocks(true, window, [&](u32 b, const u32* dieblocks) {
        for (u32 p = 0; p < m_PagesPerBlk; ++p) {
            if (PageReadCommand(b, dieblocks, p, false) != 0)
                return static_cast<int>(RES_BLANK_FAIL);
            m_CompareMaskPort.write(m_DataMask);
            m_ComparePort.write(0xFFFF);
            for (u32 w = 0; w < words; ++w) {
                const u16 m = m_NandApi_p->CompareRead();
                if (m != 0 &&
                    !MisCompare(OP_BLANK_CHECK, static_cast<u8>(m & 0xFF), DeviceAddrCompute(b, p) + w, 0xFFFF))
                    return static_cast<int>(RES_BLANK_FAIL);
            }
        }
        return 0;
    });
    if (ResetDevice() != 0)
        r = RES_READ_FAIL;
    return r;
}
