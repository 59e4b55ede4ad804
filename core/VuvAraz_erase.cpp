// VuvAraz Erase: by the scheme's map (each socket's device block of every logical block), or
// every block of every die; one block at a time in all sockets at once. A socket whose erase
// fails is reported to the host, which decides whether the others go on.
#include <vector>

#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

// Runs the erase in two passes that share m_ErasedSockets, one byte per device block with bit s
// for socket s. The first pass follows either the map or the dies and goes by the host's erase
// selection; EraseBlock, which both passes use for the actual erase, sets the bits of the sockets
// it reaches. If that pass returns 0, EraseLayoutBlocks walks the blocks the program phase will
// use and erases those whose bit is still clear. The record has to be sized before the first pass
// and is emptied after the second.
u32 VuvAraz::Erase()
{
    RequirePoweredUp();
    SwitchToDie(0, nullptr);
    m_ErasedSockets.assign(m_DevBlocks, 0);
    int r = (m_DevParms_p->reserved4 & devopt::R4_ERASE_BY_MAP) || m_bb_mgr_p->NeedBBMStyleErase() != 0
                ? EraseUsingBBM()
                : EraseFullDevice();
    if (r == 0)
        r = EraseLayoutBlocks();
    m_ErasedSockets.clear();
    return static_cast<u32>(r);
}

// Calls work first for the logical blocks the host selected for programming, then for the scheme's
// pre-programmed blocks with own set to true. The second group is passed on without asking the
// host's selection.
void VuvAraz::ForEachLayoutBlock(const std::function<void(u32 logical, const u32 physical[4], bool own)>& work)
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    FlashProgAPI* host = m_FlashProgApi_p;
    const u32 n = scheme.NumBlocksProgGet();
    for (u32 l = 0; l < n; ++l) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, HostSector(l)))
            continue;
        // Starts from the identity mapping, so an entry the translation leaves untouched still
        // names block l.
        u32 physical[4] = {l, l, l, l};
        scheme.BlockNumTranslate(l, physical);
        work(l, physical, false);
    }
    for (int i = 0; i < scheme.GetNumBlocksPreProg(); ++i) {
        u32 physical[4] = {0, 0, 0, 0};
        const u32 l = scheme.GetPreProgBlock(static_cast<u32>(i), physical);
        work(l, physical, true);
    }
}

// Catches blocks that will be programmed but were not erased. For example, if block 5 is selected
// for programming but not for erase, the first pass skips it, its bits stay clear and it is erased
// here.
int VuvAraz::EraseLayoutBlocks()
{
    // Misses are gathered per device block before anything is erased, so a device block named by
    // several logical blocks is erased once.
    std::vector<u8> missed(m_DevBlocks, 0);
    ForEachLayoutBlock([&](u32, const u32 physical[4], bool) {
        for (u32 s = 0; s < 4; ++s)
            if (physical[s] < m_DevBlocks && !(m_ErasedSockets[physical[s]] & (1u << s)) && !IsBlockBad(s, physical[s]))
                missed[physical[s]] = static_cast<u8>(missed[physical[s]] | (1u << s));
    });
    PinCE(PIN_LOW);
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        // The active sockets are read again for each block, because a failed erase earlier in this
        // loop may have changed them.
        const u8 on = static_cast<u8>(missed[b] & ActiveMask());
        if (on == 0)
            continue;
        if (m_FlashProgApi_p->SysEvtChk())
            return RES_ABORTED;
        u32 dieblocks[4], dies[4];
        BlockNumTranslate(b, nullptr, dieblocks, dies);
        const u32 physical[4] = {b, b, b, b};
        const int d = ForEachDie(dies, [&] {
            // WithoutSockets takes the sockets to hold out, hence the inversion: sockets 0 and 2
            // missed give on = 0x05 and a held-out mask of 0x0A.
            return WithoutSockets(static_cast<u8>(0x0F & ~on), [&] { return EraseBlock(b, dieblocks, physical); });
        });
        if (d != 0)
            return RES_ERASE_FAIL;
    }
    return 0;
}

int VuvAraz::EraseUsingBBM()
{
    dbgputs("VuvAraz::EraseUsingBBM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    PinCE(PIN_LOW);
    auto block = [&](u32 b, u32* physical, u32* dieblocks, u32* dies) {
        // A socket without a device block for the block, or whose device block is bad, keeps its
        // device as it is, whatever the map says.
        const u8 off = static_cast<u8>(OutsideSockets() | BadDeviceBlocks(physical));
        const int d =
            ForEachDie(dies, [&] { return WithoutSockets(off, [&] { return EraseBlock(b, dieblocks, physical); }); });
        return d != 0 ? static_cast<int>(RES_ERASE_FAIL) : 0;
    };
    int r = ForEachSelectedBlock(0, n, {SECTLIST_ERASE, true, false}, block);
    // With this option EraseBlock skips its reset after each block, so a single reset follows the
    // whole walk, even one that failed or was aborted.
    if ((m_DevParms_p->reserved3 & devopt::R3_NO_RESET_AFTER_ERASE) && ResetDevice() != 0)
        r = RES_ERASE_FAIL;
    return r;
}

// Returns a socket mask. A block number past the device sets no bit here; the caller adds
// OutsideSockets() for those.
u8 VuvAraz::BadDeviceBlocks(const u32 physical[4])
{
    u8 bad = 0;
    for (u32 s = 0; s < 4; ++s)
        if (physical[s] < m_DevBlocks && IsBlockBad(s, physical[s]))
            bad = static_cast<u8>(bad | (1u << s));
    return bad;
}

int VuvAraz::EraseFullDevice()
{
    dbgputs("VuvAraz::EraseFullDevice()\n");
    FlashProgAPI* host = m_FlashProgApi_p;
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    PinCE(PIN_HIGH);
    int r = 0;
    for (u32 d = 0; d < DieCount() && r == 0; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_DieInfo_p[d];
        // die_last_blk is inclusive, and a nonzero r ends both this loop and the die loop.
        for (u32 b = die.die_first_blk; b <= die.die_last_blk && b < m_DevBlocks && r == 0; ++b) {
            // Blocks past the scheme's range are erased whatever the host selected.
            if (b < n && !host->SectorSelectGet(SECTLIST_ERASE, HostSector(b)))
                continue;
            if (host->SysEvtChk()) {
                r = RES_ABORTED;
                break;
            }
            // With a scheme, a socket in which the block is bad keeps its block as it is.
            SocketFlags off{};
            bool anyOff = false;
            if (m_BBHandlingType != 0) {
                for (int i = 0; i < 4; ++i) {
                    const u16 number = static_cast<u16>(socket_number(i));
                    // Only a socket that is active now is switched off and noted in off, so the
                    // restore below cannot activate one that was already disabled.
                    if (IsBlockBad(static_cast<u32>(i), b) && host->SocketStateGet(number) == SKT_STATE_ACTIVE) {
                        host->SocketStateSet(SKT_STATE_DISABLED, number);
                        off[static_cast<std::size_t>(i)] = anyOff = true;
                    }
                }
            }
            u32 dieblocks[4];
            BlockNumTranslate(b, nullptr, dieblocks, nullptr);
            const u32 physical[4] = {b, b, b, b};
            if (EraseBlock(b, dieblocks, physical) != 0 && !anyOff)
                r = RES_ERASE_FAIL;
            for (int i = 0; i < 4; ++i)
                if (off[static_cast<std::size_t>(i)])
                    host->SocketStateSet(SKT_STATE_ACTIVE, socket_number(i));
        }
    }
    if ((m_DevParms_p->reserved3 & devopt::R3_NO_RESET_AFTER_ERASE) && ResetDevice() != 0)
        r = RES_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return r;
}

// A null physical skips the bookkeeping. Otherwise the sockets are recorded before the command
// goes out, so a block whose erase fails still counts as reached and EraseLayoutBlocks does not
// try it again.
int VuvAraz::EraseBlock(u32 b, const u32* dieblocks, const u32* physical)
{
    // The sockets the erase reaches have their block's pages unprogrammed again.
    const int reached = ActiveMask();
    for (int s = 0; s < 4 && physical; ++s) {
        if (!(reached & (1 << s)))
            continue;
        m_ProgrammedPages.Erased(s, physical[s]);
        // The size test drops numbers past the device, and everything when the record is empty, as
        // it is once Erase has finished.
        if (physical[s] < m_ErasedSockets.size())
            m_ErasedSockets[physical[s]] = static_cast<u8>(m_ErasedSockets[physical[s]] | (1u << s));
    }
    ToggleCE();
    if (BlkAddSet(CMD_ERASE, false, b, dieblocks, 0, m_read_timeout, true) != 0)
        return RES_ERASE_FAIL;
    m_NandApi_p->CmdWrite(CMD_ERASE_CONFIRM);
    Idle(10);
    m_NandApi_p->CmdWrite(CMD_STATUS);
    // A socket that shows its failure keeps the poll going until the count runs out.
    const u32 polls = m_DevParms_p->erase_poll_count > 0 ? m_DevParms_p->erase_poll_count : 1;
    const u16 m = StatusPoll(polls, false, 100);
    if (m != 0) {
        dbgprintf("VuvAraz::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
                  "DUT4=#%d\n",
                  static_cast<int>(b), static_cast<int>(dieblocks[0]), static_cast<int>(dieblocks[1]),
                  static_cast<int>(dieblocks[2]), static_cast<int>(dieblocks[3]));
        // When MisCompare returns true the function carries on and can still return 0, so a zero
        // result does not mean that every socket erased.
        if (!MisCompare(OP_ERASE, static_cast<u8>(m & 0xFF), DeviceAddrCompute(b, 0), m_ComparePort.read()))
            return RES_ERASE_FAIL;
    }
    if (!(m_DevParms_p->reserved3 & devopt::R3_NO_RESET_AFTER_ERASE) && ResetDie() != 0)
        return RES_ERASE_FAIL;
    return 0;
}
