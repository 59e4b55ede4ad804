// VuvAraz power-up and power-down: supplies and pins through the host, the device reset, the
// safety ID check, the bad-block scan and the scheme's view of the devices; at power-down the
// rescan that shows whether a mark changed during the run.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/os.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr int kSafetyIdRounds = 256;
constexpr u32 kPowerUpSettleMs = 10;

// The conversions are an int and then a string, the order in which PostEarlyEnd passes them; any
// other text handed to PostEarlyEnd needs the same two in the same order.
const char* const kResetFailed = "Unknown error calling ResetDie, line %d, File %s\n";
} // namespace

// Returns 0 only when SetUpPostPowerUp reached its end and set m_bPowerUpComplete; each early end
// there leaves the flag false and gives 1. The pins and the run's state are prepared before any
// supply is switched.
u32 VuvAraz::PowerUp()
{
    dbgputs("VuvAraz::PowerUp()\n");
    RequireInitialized();
    SetUpPrePowerUp();
    FlashProgAPI* host = m_FlashProgApi_p;
    // The option only swaps Vcc and Vih; Vpp follows in either case. The last supply call of the
    // sequence is the one that passes 1 as its second argument, as at power-down.
    if (m_DevParms_p->reserved4 & devopt::R4_VIH_FIRST) {
        host->VihSet(m_DevParms_p->voltage_vih, 0);
        host->VccSet(m_DevParms_p->voltage_vcc, 0);
    } else {
        host->VccSet(m_DevParms_p->voltage_vcc, 0);
        host->VihSet(m_DevParms_p->voltage_vih, 0);
    }
    host->VppSet(m_DevParms_p->voltage_vpp, 1);
    SetUpPostPowerUp();
    m_SxSeekPos = ~u64{0};
    return m_bPowerUpComplete ? 0 : 1;
}

// Brings the run's state back to its start while the supplies are still untouched. Clearing both
// completion flags first keeps a power-up that ends early from being taken for a finished one, and
// keeps PowerDown from comparing against a table of an earlier run.
void VuvAraz::SetUpPrePowerUp()
{
    dbgputs("VuvAraz::SetUpPrePowerUp\n");
    m_bPowerUpComplete = false;
    m_bPrimaryScanned = false;
    m_FirstOpFlags = 0xFF;
    m_DisabledDuts = 0;
    m_ChipECCState = 0xF0;
    for (int s = 0; s < 4; ++s) {
        m_pdwErrorBitsAllowLeftInBlock[s] = 0xFFFFFFFF;
        // The per-chip budget is signed, so it is capped at INT32_MAX: an allowance of 0xFFFFFFFF
        // would otherwise become -1.
        m_pErrorBitsAllowLeftPerChip[s] = static_cast<s32>(std::min<u32>(m_ErrBitsAllowedPerChip, INT32_MAX));
    }
    for (auto& counts : m_BitErrCnt)
        std::fill(std::begin(counts), std::end(counts), 0u);
    m_PrimaryBadBlockInfo_p.fill(0);
    m_SecondaryBadBlockInfo_p.fill(0);
    // The devices may be others than before: nothing is known to be programmed on them.
    m_ProgrammedPages.Reset(m_DevBlocks, m_PagesPerBlk);

    if (m_NandApi_p->SpeedUpInstalled())
        StateMachineSetUp();
    m_NandApi_p->InitPins(m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE);
    FlashProgAPI* host = m_FlashProgApi_p;
    if (host->PinValidGet(m_pinSE))
        host->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    host->PinLevelSet(PIN_POWER_CTRL, PIN_LOW, 0, 0);
    if (DrivesPin179())
        host->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    // Chip enable is active low, so the devices stay deselected while the supplies rise.
    PinCE(PIN_HIGH);
}

// The table lists the adapters on which the pin must be left alone: the answer is true for an
// adapter that is not found in it.
bool VuvAraz::DrivesPin179() const
{
    const u32 adapter = m_DevParms_p->adapter;
    return std::find(std::begin(kPin179Adapters), std::end(kPin179Adapters), adapter) == std::end(kPin179Adapters);
}

// The line is a constant chosen by the caller, not the position of the call, so the logged number
// stays the same when code moves.
void VuvAraz::PostEarlyEnd(const char* text, u16 line)
{
    m_FlashProgApi_p->EventLogPost(strprintf(text, static_cast<int>(line), kFile).c_str());
}

// Runs with the supplies on. Every failing step returns before the last statement, so
// m_bPowerUpComplete stays false and PowerUp reports the failure.
void VuvAraz::SetUpPostPowerUp()
{
    dbgputs("VuvAraz::SetUpPostPowerUp\n");
    FlashProgAPI* host = m_FlashProgApi_p;
    SwitchToDie(0, nullptr);
    host->PinLevelSet(PIN_POWER_CTRL, PIN_HIGH, 0, 0);
    if (DrivesPin179())
        host->PinLevelSet(PIN_179, PIN_LOW, 0, 0);
    PinCE(PIN_HIGH);
    host->PowerUpDoneSet(1);
    // The devices get 10 ms to settle before the reset sends them their first command.
    os::delay_ms(kPowerUpSettleMs);

    if (ResetDevice() != 0) {
        PostEarlyEnd(kResetFailed, kLineResetBeforeScan);
        return;
    }
    if (!m_bCloseSafetyIDCheck)
        IDCheckLoop(kSafetyIdRounds); // failing sockets have been reported and failed by the host
    if (!PostPowerUpScan())
        return;
    // The scan leaves the devices in whatever state its reads ended in; a second reset gives the
    // operations that follow a known start.
    if (ResetDevice() != 0) {
        PostEarlyEnd(kResetFailed, kLineResetAfterScan);
        return;
    }
    PreProgVeriBlocksFlagRestore();
    m_bPowerUpComplete = true;
}

// The scan and the scheme's notifications; false when the power-up ends here.
bool VuvAraz::PostPowerUpScan()
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    // One byte per block, with bit s for the socket of index s: 0x05 means that the block is bad
    // in sockets 0 and 2.
    u8* info = m_PrimaryBadBlockInfo_p.get();
    scheme.ResetVariantBeforeBBScan();
    if (const int scan = BadBlockMemUpdate(info); scan != 0) {
        // Where the scan ended after failing sockets, each with a line naming it and its cause,
        // the power-up ends as where the bad blocks read fail them.
        if (scan == kScanSocketsNamed)
            PostEarlyEnd("unexpected number or position of bad blocks see eventlog, line %d, File %s\n",
                         kLineBadBlocksRead);
        else
            PostEarlyEnd("Unknown error calling BadBlockMemUpdate, line %d, File %s\n", kLineScanFailed);
        return false;
    }
    // Set only after a scan that succeeded, but before the scheme judges the result: a power-up
    // that ends further down still leaves PowerDown a table to compare with.
    m_bPrimaryScanned = true;
    m_MarkBadResult = scheme.GetBlocksToMarkBad(m_NewBadCnt_p.get(), m_NewBadList_p.get(), m_PageBuf_p.get(),
                                                &m_NewBadBlkCnt);
    // With any result but 2 the table is copied first and then extended, so the copy keeps the
    // state before the new bad blocks were added. PowerDown releases the copy; a second scan
    // without a PowerDown between finds it still held and reports it.
    if (m_MarkBadResult != 2) {
        if (m_SavedBadBlockInfo_p)
            Fail(553, kLineMemoryLeak, "Memory Leak Detected");
        m_SavedBadBlockInfo_p = std::make_unique<u8[]>(m_DevBlocks);
        std::memcpy(m_SavedBadBlockInfo_p.get(), info, m_DevBlocks);
        AddNewBadBlocksToTable(info);
    }
    scheme.NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b)
        if (info[b] != 0 && scheme.ReportBadBlock(info[b], b) != 0)
            Fail(553, kLineReportBadBlock, "Unknown error calling ReportBadBlock");
    scheme.ReportBackBadBlock(info);
    scheme.PostBadBlockInfo();
    if (scheme.BadBlocksReadNotify()) {
        PostEarlyEnd("unexpected number or position of bad blocks see eventlog, line %d, File %s\n", kLineBadBlocksRead);
        return false;
    }
    // The program phase is walked only when the mark conflicts could be resolved.
    if (!ResolveMarkConflicts() || !WalkProgramPhase()) {
        PostEarlyEnd("unexpected number or position of bad blocks see eventlog, line %d, File %s\n", kLineBadBlocksRead);
        return false;
    }
    return true;
}

// The result is 0 in every case; marks that changed are reported through the event log and
// MisCompare instead. The rescan comes first because it needs the supplies and the primary table,
// which the second half switches off and clears.
u32 VuvAraz::PowerDown()
{
    dbgputs("VuvAraz::PowerDown()\n");
    RequireInitialized();
    FlashProgAPI* host = m_FlashProgApi_p;
    m_bPowerUpComplete = false;
    u32 value = 0;
    if (host->SFValueGet("Debug Messages in Eventlog", &value) && value != 0)
        for (int i = 0; i < 4; ++i)
            host->EventLogPost(strprintf("BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", socket_number(i),
                                         static_cast<int>(m_BitErrCnt[0][i]), static_cast<int>(m_BitErrCnt[1][i]),
                                         static_cast<int>(m_BitErrCnt[2][i]), static_cast<int>(m_BitErrCnt[3][i]))
                                   .c_str());
    SwitchToDie(0, nullptr);
    ResetDevice();

    u8* primary = m_PrimaryBadBlockInfo_p.get();
    u8* secondary = m_SecondaryBadBlockInfo_p.get();
    // Without a scanned primary table a rescan would find every factory bad block "new".
    if (m_bCheckBBMarkInDataFile && host->SysEvtChk() == 0 && m_bPrimaryScanned && BadBlockMemUpdate(secondary) == 0) {
        // Power-up added the new bad blocks to the primary table after its scan. Adding them to
        // the rescan as well keeps them from showing up as changes; with result 2 none were added
        // then, so none are added now.
        if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadSinceScan))
            AddNewBadBlocksToTable(secondary);
        m_bReadSinceScan = false;
        const u32 active = static_cast<u32>(ActiveMask());
        u32 changed = 0;
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            // The exclusive or finds marks that appeared as well as marks that vanished, in active
            // sockets only. With 0x1 before and 0x5 now, d is 0x4 and socket index 2 is named;
            // with active sockets 0x3 the same block is passed over.
            const u32 d = (secondary[b] ^ primary[b]) & active;
            if (d == 0)
                continue;
            host->EventLogPost(strprintf("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                                         static_cast<int>(b), primary[b], secondary[b])
                                   .c_str());
            changed |= d;
        }
        // The sockets are gathered over all blocks and failed in a single report, so every changed
        // block is logged before the host reacts.
        if (changed != 0)
            MisCompare(READ, static_cast<u8>(changed), 0, 0);
    }
    if (!m_bCheckBBMarkInDataFile && host->SysEvtChk() == 0 && m_bPrimaryScanned)
        LostMarksCheck();
    m_MarkedAtPowerUp.clear();

    m_PrimaryBadBlockInfo_p.fill(0);
    m_SecondaryBadBlockInfo_p.fill(0);
    m_bPrimaryScanned = false;
    m_SavedBadBlockInfo_p.reset();
    m_PageBuf_p.fill(0xFF);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadCnt_p.get(), m_NewBadList_p.get());
    // The devices are deselected and the host is told that power is no longer up before the
    // supplies drop. This order is fixed; the option that swaps Vcc and Vih at power-up has no
    // effect here.
    PinCE(PIN_HIGH);
    host->PinLevelSet(PIN_POWER_CTRL, PIN_LOW, 0, 0);
    host->PowerUpDoneSet(0);
    host->VccSet(0, 0);
    host->VppSet(0, 0);
    host->VihSet(0, 1);
    if (m_NandApi_p->SpeedUpInstalled())
        m_NandApi_p->SX_Reset();
    return 0;
}

u32 VuvAraz::Protect()
{
    dbgputs("VuvAraz::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

u32 VuvAraz::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

u32 VuvAraz::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

// Selects again for programming those blocks of the scheme's pre-program list whose flag is set.
// The flag is cleared on use, so a second call does not select the block again, while a block at
// or past m_ImgBlocks is not selected and keeps its flag.
void VuvAraz::PreProgVeriBlocksFlagRestore()
{
    const int n = m_bb_mgr_p->GetNumBlocksPreProg();
    for (int i = 0; i < n; ++i) {
        u32 physical[4] = {0, 0, 0, 0};
        const u32 b = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), physical);
        // The scheme's list may be longer than the flag array; entries beyond it have no flag to
        // restore.
        if (static_cast<u32>(i) >= m_PreProgFlags_p.size())
            break;
        if (b < m_ImgBlocks && m_PreProgFlags_p[static_cast<u32>(i)]) {
            m_FlashProgApi_p->SectorSelectSet(SECTLIST_PROGRAM, b, true);
            m_PreProgFlags_p[static_cast<u32>(i)] = 0;
        }
    }
}
