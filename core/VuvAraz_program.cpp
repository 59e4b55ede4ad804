// VuvAraz software program path: every command, address and data cycle of a page program is
// driven by the processor. The status of a page is checked one page late: the device programs
// page n while page n + 1 is transferred; the last page of a run is checked at its end.
#include <algorithm>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/endian.h"

using namespace vuvaraz;

VuvAraz::PageData VuvAraz::FetchPage(ImagePageInfo& info, u32 b, u32 page)
{
    PageData d;
    d.words = m_bb_mgr_p->NumWordsProgPerPageGet(b, page);
    m_bb_mgr_p->PageDataGet(b, page, d.mode, d.data, info);
    d.keep = CheckDutlife(d.mode, d.data) & 0x0F;
    return d;
}

bool VuvAraz::SoftwarePath() const
{
    return (m_DevParms_p->reserved4 & devopt::R4_FORCE_STD) || !m_NandApi_p->SpeedUpInstalled();
}

u32 VuvAraz::RangeEnd(const ImagePageInfo& info, u32 bound)
{
    return static_cast<u32>(std::min<u64>(u64{info.start_sector} + info.num_sectors, bound));
}

int VuvAraz::Program_Std(ImagePageInfo& info)
{
    dbgprintf("VuvAraz::Program() blk %d to %d (same as paging end block)\n", static_cast<int>(info.start_sector),
              static_cast<int>(info.start_sector + info.num_sectors - 1));
    const u32 end = RangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    int r = ResetDevice() != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    PinCE(PIN_LOW);
    m_bImageBBMarkChecked = false;
    m_bProgPending = false;

    auto block = [&](u32 b, u32*, u32* dieblocks, u32* dies) {
        SetChipECC(QueryExpOnChipECCState(b));
        const int d = ForEachDie(dies, [&] { return ProgramBlock_Std(info, b, dieblocks); });
        return d != 0 ? static_cast<int>(RES_PROGRAM_FAIL) : 0;
    };
    if (r == 0)
        r = ForEachSelectedBlock(info.start_sector, end, {SECTLIST_PROGRAM, true, true}, block);
    if (r == 0)
        r = ProgStatusCheck();
    if (ResetDevice() != 0)
        r = RES_PROGRAM_FAIL;
    if (r == 0)
        m_bImageBBMarkChecked = true;
    return r;
}

int VuvAraz::ProgramBlock_Std(ImagePageInfo& info, u32 b, const u32* dieblocks)
{
    CheckBlockFreePages(info, b);
    const u32 polls = m_DevParms_p->prog_poll_count;
    const u32 r2 = m_DevParms_p->reserved2;
    // The status of the page programmed last (or, at the start of a run, of the device as the
    // reset left it) is read before the sockets that get no data for this page are switched off,
    // so that a failure is reported under the page that failed.
    auto lastPage = [&](u32 p) {
        return m_bProgPending ? GetProgResult(m_ProgPendingBlk, dieblocks, m_ProgPendingPage)
                              : GetProgResult(b, dieblocks, p);
    };
    return ForEachPage(info, b, m_PagesPerBlk, true, lastPage, [&](u32 p, PageData& page) {
        int r = 0;
        if (BlkAddSet(CMD_PROGRAM, false, b, dieblocks, p, polls, false) != 0)
            return static_cast<int>(RES_TIMEOUT);

        if (page.mode == BadBlockMgr::DATA_MODE_GANG)
            PageProgramGang(page.data[0], page.words);
        else if (page.mode == BadBlockMgr::DATA_MODE_PER_SOCKET)
            WriteSocketWords(page.data, page.words);
        m_NandApi_p->CmdWrite(CMD_PROGRAM_CONFIRM);
        Idle(10);
        m_bProgPending = true;
        m_ProgPendingBlk = b;
        m_ProgPendingPage = p;

        if (r2 & devopt::R2_STATUS_EACH_PAGE)
            r = GetProgResult(b, dieblocks, p);
        return r;
    });
}

void VuvAraz::WriteSocketWords(u8* const data[4], u32 words)
{
    const bool wide = m_DataWidth == 16;
    for (u32 j = 0; j < words; ++j) {
        unsigned short w[4];
        for (int s = 0; s < 4; ++s) {
            const u8* d = data[s];
            // A socket without data is switched off for the page; its word is not used.
            w[s] = !d ? 0xFFFF : wide ? load_be16(d + u64{j} * 2) : d[j];
        }
        m_NandApi_p->DataWriteSet(w);
    }
}

void VuvAraz::StatusCompareSet()
{
    m_ComparePort.write(static_cast<u16>(m_ReadyBit | STATUS_NOT_PROTECTED));
    m_CompareMaskPort.write(static_cast<u16>(~(m_ReadyBit | STATUS_NOT_PROTECTED | STATUS_FAIL)));
}

u16 VuvAraz::StatusPoll(u32 polls, bool reissue, u32 idle)
{
    StatusCompareSet();
    u16 m = 0;
    for (u32 i = 0; i < polls; ++i) {
        m = m_NandApi_p->CompareRead();
        if (m == 0)
            return 0;
        if (reissue)
            m_NandApi_p->CmdWrite(CMD_STATUS);
        Idle(idle);
    }
    return m;
}

int VuvAraz::GetProgResult(u32 b, const u32*, u32 page) { return ProgResult(b, page, m_bEngineProgram); }

int VuvAraz::ProgResult(u32 b, u32 page, bool engine)
{
    u16 m = 0;
    if (engine) {
        StatusCompareSet();
        // The state machine names a socket whose program failed in the upper half of its answer
        // as well; a machine that hung answers every socket. A page that the interleaved verify
        // read back differently fails its socket only beyond the verify's budgets.
        u8 differ = 0;
        const u8 result = m_NandApi_p->SM_ProgData_GetResult(&differ);
        m = WeighDifferences(b, page, result, differ) & 0x0F;
    } else {
        if (m_uSdelayBusyPoll != 0)
            Idle(10 * m_uSdelayBusyPoll);
        m_NandApi_p->CmdWrite(CMD_STATUS);
        const bool reissue = (m_DevParms_p->reserved4 & devopt::R4_STATUS_EVERY_POLL) != 0;
        m = StatusPoll(m_DevParms_p->prog_poll_count, reissue, 10);
    }
    if (m == 0)
        return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(b), static_cast<int>(page));
    if (!MisCompare(OP_PROGRAM, static_cast<u8>(m & 0xFF), DeviceAddrCompute(b, page), m_ComparePort.read()))
        return RES_PROGRAM_FAIL;
    return 0;
}

u16 VuvAraz::WeighDifferences(u32 b, u32 page, u16 result, u8 differ)
{
    const u16 mask = static_cast<u16>(result | differ);
    // A socket whose transfer failed (bit s + 4) stays failed whatever it read back.
    if ((mask & 0x0F & ~(mask >> 4)) == 0)
        return mask;
    return ProcessVerifyBitFail(b, page, mask, nullptr);
}

int VuvAraz::ProgStatusCheck()
{
    m_NandApi_p->CmdWrite(CMD_STATUS);
    const bool reissue = (m_DevParms_p->reserved4 & devopt::R4_STATUS_EVERY_POLL) != 0;
    const u16 m = StatusPoll(m_DevParms_p->prog_poll_count, reissue, 10);
    if (m != 0 && !MisCompare(OP_PROGRAM, static_cast<u8>(m & 0xFF), 0, m_ComparePort.read()))
        return RES_PROGRAM_FAIL;
    return 0;
}

int VuvAraz::CheckBlockFreePages(ImagePageInfo& info, u32 b)
{
    // The tables cover the image's blocks; a block beyond them has no free pages to skip. The
    // block is analysed at every run, so that the tables always describe the data in hand.
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || b >= m_ImgBlocks || !m_pPageFreeStatus ||
        !m_pBlockLastFreeSpaceBgnPage)
        return 1;
    const u32 bytesPerWord = m_DataWidth / 8u;
    for (u32 p = 0; p < m_PagesPerBlk; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
        bool free = false;
        if (mode == BadBlockMgr::DATA_MODE_GANG && data[0]) {
            const u64 n = u64{words} * bytesPerWord;
            free = std::all_of(data[0], data[0] + n, [](u8 v) { return v == 0xFF; });
        }
        const u64 bit = u64{b} * m_PagesPerBlk + p;
        const u8 m = static_cast<u8>(1u << (bit % 8));
        u8& byte = m_pPageFreeStatus[static_cast<std::size_t>(bit / 8)];
        byte = static_cast<u8>(free ? byte | m : byte & ~m);
    }
    if (m_bSkipLastFreeSpace) {
        u32 first = 0xFFFF;
        for (u32 p = m_PagesPerBlk; p-- > 0;) {
            const u64 bit = u64{b} * m_PagesPerBlk + p;
            if (!(m_pPageFreeStatus[static_cast<std::size_t>(bit / 8)] & (1u << (bit % 8))))
                break;
            first = p;
        }
        m_pBlockLastFreeSpaceBgnPage[b] = static_cast<u16>(first);
    }
    return 1;
}

bool VuvAraz::FreePageSkipped(u32 b, u32 page) const
{
    if (b >= m_ImgBlocks || !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage)
        return false;
    if (m_bSkipFreePages) {
        const u64 bit = u64{b} * m_PagesPerBlk + page;
        return (m_pPageFreeStatus[static_cast<std::size_t>(bit / 8)] & (1u << (bit % 8))) != 0;
    }
    return m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage[b] <= page;
}
