// VuvAraz bad-block scan: reads the bad-block marks of every block in all four sockets at once
// into an info buffer (one byte per device block, bit i = bad in socket index i), by the
// manufacturer's marks or by the detection style of the scheme.
#include <string>
#include <vector>

#include "core/VuvAraz_ScanState.h"
#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/cpu.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {

const char* const kTableReadTexts[3] = {
    "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
    "BusyWait(m_read_timeout, READ, addr) != 0\n",
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n",
};
const char* const kPageCheckReadTexts[3] = {
    "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
    "BusyWait(m_read_timeout, READ, addr) != 0\n",
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
};
} // namespace

int VuvAraz::ScanDone(int result)
{
    m_CompareMaskPort.write(m_DataMask);
    m_FlashProgApi_p->BBScanDoneSet(1);
    return result;
}

int VuvAraz::BadBlockMemUpdate(u8* info)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    ScanState st{info, host->HostOptionGet(kHostOptionByteOrder), 0, 0, 0};
    host->BBScanDoneSet(0);
    if (ResetDevice() != 0)
        return 1;
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool filledByScheme = false;
    if (m_BBDetection != 0) {
        PinCE(PIN_LOW);
        if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE)
            TableScan(st);
        else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
            st.checkPages.assign(m_DevBlocks, {});
            PageCheckScan(st);
        }
        if (m_BBMarkStyle != BadBlockMgr::BBMARK_DEFAULT) {
            const int active = ActiveMask();
            if (active == 0) {
                dbgputs("No active sockets left!\n");
                return ScanDone(1);
            }
            if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
                dbgputs("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                filledByScheme = true;
            } else if (m_BBDetection > 1) {
                host->EventLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice() != 0)
                    return ScanDone(1);
            } else {
                // Only what the scheme's style reads back gives the bad blocks here: each socket
                // without it is named, and the failure carries the first page read for it.
                const bool table = m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE;
                u32 address = 0;
                if (table && m_bb_mgr_p->BB_TableGetNumPages() > 0) {
                    int block = 0, page = 0;
                    m_bb_mgr_p->BB_TableQueryPage(0, block, page);
                    address = DeviceAddrCompute(static_cast<u32>(block), static_cast<u32>(page));
                }
                const char* none = table ? "No bad block table was read back on Skt%d\n"
                                         : "No bad block information was read back by the page check on Skt%d\n";
                for (int i = 0; i < 4; ++i)
                    if (active & (1 << i))
                        host->EventLogPost(strprintf(none, socket_number(i)).c_str());
                host->EventLogPost("BB mark style As error met\n");
                MisCompare(OP_BB_DETECT, static_cast<u8>(active), address, 0);
                return ScanDone(kScanSocketsNamed);
            }
        }
    }
    // A block whose mark reads bad is bad, whatever a table or page check says: the mark is the
    // device's only lasting record of it. Where the data file's marks are not checked, a byte at
    // the mark can be data a job wrote: such marks are judged by what the device holds
    // (JudgeMarks) before the scheme hears of any bad block.
    std::vector<u8> wanted, record;
    m_MarkConflicts.clear();
    st.marks.assign(m_DevBlocks, 0);
    if (!m_bCheckBBMarkInDataFile)
        st.pageMarks.assign(std::size_t{m_DevBlocks} * 4, 0);
    if (filledByScheme) {
        wanted.assign(m_DevBlocks, 0x0F);
        record.assign(info, info + m_DevBlocks);
        if (ResetDevice() != 0)
            return ScanDone(1);
    }
    switch (DefaultScan(st, wanted.empty() ? nullptr : wanted.data())) {
    case ScanEnd::Abort: return 1;
    case ScanEnd::IdFailed: return ScanDone(kScanSocketsNamed); // the ID check's line names each socket
    case ScanEnd::ReadFailed:
    case ScanEnd::Complete: break;
    }
    // A page check reads bytes of the main area, which are data whatever the data file's marks
    // say: where the pages it read bad are the image's own as a job laid them, the check read
    // data. With the data file's marks checked, a mark the scan read stays bad all the same.
    if (!record.empty() && !st.checkPages.empty()) {
        JudgePageCheckRecord(st, record);
        if (m_bCheckBBMarkInDataFile)
            for (u32 b = 0; b < m_DevBlocks; ++b)
                st.info[b] = static_cast<u8>(st.info[b] | st.marks[b]);
    }
    if (!m_bCheckBBMarkInDataFile)
        JudgeMarks(st, record);
    if (m_bFill00InitialBB)
        FillMarkedWithZeros(st);
    MakerMarks(st);
    if (!m_bCheckBBMarkInDataFile) {
        m_MarkedAtPowerUp.assign(m_DevBlocks, 0);
        for (u32 b = 0; b < m_DevBlocks; ++b)
            m_MarkedAtPowerUp[b] = static_cast<u8>(st.marks[b] & info[b] & 0x0F);
    }
    if (ResetDevice() != 0)
        st.result = 1;
    return ScanDone(st.result);
}

// The ID re-read before a block; false when the host said stop. A block that follows a found mark
// goes without it when the option word asks so.
bool VuvAraz::ScanIdCheck(ScanState& st, const char* prefix, bool toggleCE)
{
    if ((m_DevParms_p->reserved4 & devopt::R4_STATUS_EVERY_POLL) && st.marksFound != 0) {
        st.marksFound = 0;
        return true;
    }
    if (m_bCloseSafetyIDCheck)
        return true;
    if (toggleCE)
        ToggleCE();
    return IDCheckNoDieSwitch(prefix);
}

// A whole page of a scheme's detection style up to its data output; nonzero when a busy wait
// ended with the host saying stop.
int VuvAraz::StylePageRead(u32 block, const u32 dieblocks[4], u32 page, const char* const texts[3])
{
    if (!LargePage()) {
        if (BlkAddSet(CMD_READ, true, block, dieblocks, page, m_read_timeout, false)) {
            dbgputs(texts[2]);
            return 1;
        }
        return 0;
    }
    if (BlkAddSet(CMD_READ, false, block, dieblocks, page, m_read_timeout, false)) {
        dbgputs(texts[0]);
        return 1;
    }
    m_NandApi_p->CmdWrite(CMD_READ_CONFIRM);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(block, page), true)) {
        dbgputs(texts[1]);
        return 1;
    }
    m_NandApi_p->CmdWrite(CMD_READ);
    return 0;
}

void VuvAraz::TableScan(ScanState&)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    HostBuffer<be16> pages[4];
    for (auto& p : pages)
        if (!p.reserve(host, m_PageWords))
            Fail(553, kLineTablePages, "No enough memory allocated\n");
    be16* words[4] = {pages[0].get(), pages[1].get(), pages[2].get(), pages[3].get()};

    const u64 maxPages = u64{m_PagesPerBlk} * m_DevBlocks;
    for (int index = 0; static_cast<u64>(index) < maxPages && index < m_bb_mgr_p->BB_TableGetNumPages(); ++index) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(index, block, page);
        u32 dieblocks[4], die[4];
        BlockNumTranslate(static_cast<u32>(block), nullptr, dieblocks, die);
        SwitchToDie(die[0], nullptr);
        if (!m_bCloseSafetyIDCheck) {
            const std::string prefix = strprintf(
                "VuvAraz::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d on socket(s): ", index);
            if (!IDCheckNoDieSwitch(prefix.c_str()))
                break;
            SwitchToDie(die[0], nullptr);
        }
        if (StylePageRead(static_cast<u32>(block), dieblocks, static_cast<u32>(page), kTableReadTexts))
            break;
        for (u32 w = 0; w < m_PageWords; ++w) {
            m_NandApi_p->SetDataPins(0xFFFF, true);
            m_NandApi_p->CompareRead();
            for (int i = 0; i < 4; ++i)
                words[i][w] = m_ReadBackReg_p[i].read();
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(index, words) == 0)
            break;
    }
}

void VuvAraz::PageCheckScan(ScanState& st)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    HostBuffer<u16> pcompdata, pcompmask, pcompresult;
    if (!pcompdata.reserve(host, m_PageWords))
        Fail(553, kLineCompData, "NO enough memory for pcompdata\n");
    if (!pcompmask.reserve(host, m_PageWords))
        Fail(553, kLineCompMask, "NO enough memory for pcompmask\n");
    if (!pcompresult.reserve(host, m_PageWords))
        Fail(553, kLineCompResult, "NO enough memory for pcompresult\n");

    bool stopped = false;
    for (u32 d = 0; d < DieCount() && !stopped; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_DieInfo_p[d];
        for (u32 block = die.die_first_blk; block <= die.die_last_blk && block < m_DevBlocks && !stopped; ++block) {
            const std::string prefix = strprintf(
                "VuvAraz::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on socket(s): ",
                static_cast<int>(block));
            if (!ScanIdCheck(st, prefix.c_str(), (m_DevParms_p->reserved2 & devopt::R2_CE_TOGGLE_ID) != 0)) {
                stopped = true;
                break;
            }
            u32 dieblocks[4];
            BlockNumTranslate(block, nullptr, dieblocks, nullptr);
            const int iblock = static_cast<int>(block);
            for (int n = 0; n < static_cast<int>(m_PagesPerBlk) && n < m_bb_mgr_p->BB_MarkGetNumPages(iblock); ++n) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(n, iblock, page, pcompdata.get(), pcompmask.get());
                if (!st.checkPages.empty())
                    st.checkPages[block].push_back(static_cast<u32>(page));
                if (StylePageRead(block, dieblocks, static_cast<u32>(page), kPageCheckReadTexts))
                    break;
                for (u32 w = 0; w < m_PageWords; ++w) {
                    m_CompareMaskPort.write(pcompmask[w]);
                    m_ComparePort.write(pcompdata[w]);
                    m_NandApi_p->SetDataPins(0xFFFF, true);
                    pcompresult[w] = m_NandApi_p->CompareRead();
                }
                const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(n, iblock, pcompresult.get());
                if (r & 0xFF)
                    ++st.marksFound;
                if ((r >> 8) & static_cast<u16>(ActiveMask())) {
                    stopped = true;
                    break;
                }
            }
        }
    }
}

VuvAraz::ScanEnd VuvAraz::DefaultScan(ScanState& st, const u8* wanted)
{
    PinCE(PIN_LOW);
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_DieInfo_p[d];
        for (u32 block = die.die_first_blk; block <= die.die_last_blk && block < m_DevBlocks; ++block) {
            const u8 sockets = wanted ? wanted[block] : 0xFF;
            if (sockets == 0)
                continue;
            const std::string prefix = strprintf(
                "VuvAraz::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", static_cast<int>(block));
            if (!ScanIdCheck(st, prefix.c_str(), false))
                return ScanEnd::IdFailed;
            st.active = ActiveMask();
            u32 dieblocks[4];
            BlockNumTranslate(block, nullptr, dieblocks, nullptr);
            u16 mask = 0;
            const int pages = GetBBMarkPages(static_cast<int>(block));
            for (int n = 0; n < pages; ++n) {
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), n));
                bool busyFailed = false, aborted = false;
                const u16 bad = ReadMarkPage(st, block, dieblocks, page, busyFailed, aborted);
                mask = static_cast<u16>(mask | bad);
                if (!st.pageMarks.empty())
                    for (u32 s = 0; s < 4; ++s)
                        if (bad & (1u << s))
                            st.pageMarks[std::size_t{block} * 4 + s] |= static_cast<u8>(1u << n);
                if (aborted)
                    return ScanEnd::Abort;
                if (busyFailed) {
                    st.result = 1;
                    break;
                }
            }
            st.marks[block] = static_cast<u8>(mask & sockets & 0x0F);
            st.info[block] = static_cast<u8>(wanted ? st.info[block] | (mask & sockets) : mask);
        }
        SetDutsState(0xFF);
    }
    return st.result ? ScanEnd::ReadFailed : ScanEnd::Complete;
}

// The mark of one mark page in all sockets: the sockets whose mark shows a bad block.
u16 VuvAraz::ReadMarkPage(ScanState& st, u32 block, const u32 dieblocks[4], u32 page, bool& busyFailed, bool& aborted,
                          bool maker)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u32 r2 = m_DevParms_p->reserved2;
    const u32 r4 = m_DevParms_p->reserved4;
    const bool large = LargePage();
    const bool builtIn = !maker && m_DataWidth == 16 && m_MainSize < 1024;
    const bool special = !maker && m_bb_mgr_p->HasSpecialBBmark();

    // The first word read: the spare area's start for a descriptor that counts from there, else
    // the mark position.
    const bool fromSpareStart = maker || special || (builtIn && bBBmarkFromSpareStart);
    const u32 column = (fromSpareStart ? 0 : m_BadBlkmarkOffset) + (large ? m_MainSize : 0);
    const u32 address = ((dieblocks[0] << 12) | page) + column;

    if (m_DevParms_p->reserved3 & devopt::R3_RESET_BEFORE_MARK) {
        ToggleCE();
        bus.CmdWrite(CMD_RESET);
        if (BusyWait(static_cast<int>(m_busy_timeout), READ, 0, true)) {
            aborted = true;
            return 0;
        }
    }

    u8 bytes[4][6];
    u32 cycles = 0;
    for (int s = 0; s < 4; ++s)
        cycles = AddressBytes(m_AleStyle, column, dieblocks[s] * m_PagesPerBlk + static_cast<u16>(page), bytes[s]);
    if (cycles != 0) {
        bus.CmdWrite(large ? CMD_READ : CMD_READ_SPARE);
        if (r2 & devopt::R2_CE_TOGGLE_ADDR)
            ToggleCE();
        for (u32 c = 0; c < cycles; ++c) {
            unsigned short cycle[4] = {bytes[0][c], bytes[1][c], bytes[2][c], bytes[3][c]};
            AddressCycle(cycle);
        }
    }
    if (large)
        bus.CmdWrite(CMD_READ_CONFIRM);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, address, true)) {
        busyFailed = true;
        return 0;
    }
    if (large) {
        bus.CmdWrite(CMD_READ);
        if (r2 & devopt::R2_READ_CONFIRM_AGAIN)
            bus.CmdWrite(CMD_READ_CONFIRM);
    } else {
        bus.CmdWrite(CMD_READ_SPARE);
    }

    m_CompareMaskPort.write(m_DataMask);
    const u16 kept = m_CompareMaskPort.read();
    u16 compareMask = maker ? m_DataMask : m_BBMarkCompMask;
    if (!maker && m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        compareMask = (st.hostOption8 & 0xFF) == 0 ? 0x00FF : 0xFF00;
    const bool zeroIsBad = !maker && (r4 & devopt::R4_MARK_00_IS_BAD);
    m_CompareMaskPort.write(compareMask);
    m_ComparePort.write(zeroIsBad ? 0x0000 : 0xFFFF);

    bus.SetDataPins(0xFFFF, true);
    const u16* descriptor = m_bb_mgr_p->GetSpecialBBmark();
    u16 result;
    if (special) {
        if (!descriptor)
            ExcErrorMsg(32, kLineNoDescriptor, kFile, "assert failed: BBmark != NULL");
        // A scheme's list is read from the spare area's first word on: no further than its end.
        result = SpecialBBmarkCompare(descriptor, m_SpareSize);
    } else if (builtIn) {
        result = SpecialBBmarkCompare(default_BBmark_16bitsmallpage, kBuiltInMarkEntries);
    } else {
        result = bus.CompareRead();
    }
    if (zeroIsBad)
        result = static_cast<u16>(st.active & ~result & 0xFF);
    m_CompareMaskPort.write(kept);

    if (result != 0) {
        ++st.marksFound;
        for (int i = 0; i < 4; ++i) {
            if (!(result & (1u << i)))
                continue;
            u16 v = m_ReadBackReg_p[i].read();
            if (m_DataWidth == 8)
                v &= 0xFF;
            if (v != 0)
                dbgprintf("VuvAraz::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", v,
                          static_cast<int>(block), static_cast<int>(page), socket_number(i));
        }
    }
    return result;
}

bool VuvAraz::IsBlockBad(u32 socket, u32 block)
{
    if (block >= m_DevBlocks)
        ExcErrorMsg(32, kLineBlockBad, kFile, "assert failed: nBlockNum<m_DevBlocks");
    return socket < 8 && ((m_PrimaryBadBlockInfo_p[block] >> socket) & 1) != 0;
}

void VuvAraz::AddNewBadBlocksToTable(u8* info)
{
    const int active = ActiveMask();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1 << i)) || !m_NewBadList_p[i])
            continue;
        for (int k = 0; k < m_NewBadCnt_p[i]; ++k) {
            const u32 block = m_NewBadList_p[i][k];
            // A block the device does not have has no byte in the buffer.
            if (block < m_DevBlocks)
                info[block] = static_cast<u8>(info[block] | (1u << i));
        }
    }
}
