// VuvAraz device primitives: dies, the sockets' states in the host, resets, ready polling,
// command and address cycles, block translation, failure reports and the single-socket page
// program that every device operation builds on.
#include <bit>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/cpu.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
// Address cycles of a page address in address style `style`; 0 for a style above 7.
u32 CycleCount(u32 style)
{
    // The count is column cycles plus row cycles as AddressBytes lays them out: 1 + 2 for style 0,
    // 1 + 3 for style 1, 2 + 2 for styles 2 and 4, and 2 + 3 for the other valid ones.
    switch (style) {
    case 0: return 3;
    case 1:
    case 2:
    case 4: return 4;
    case 3:
    case 5:
    case 6:
    case 7: return 5;
    default: return 0;
    }
}
} // namespace

// Lays out the address low byte first and returns how many bytes are to be sent, which may be
// fewer than were written. Style 3 with column 0 and row 0x12345 gives 00 00 45 23 01 and 5; style
// 0 with row 0x1234 gives 00 34 12 and 3. Styles 0 and 1 write only the first four bytes of out.
u32 VuvAraz::AddressBytes(u32 style, u32 column, u32 row, u8 out[6])
{
    const u32 n = CycleCount(style);
    if (style <= 1) {
        const u32 bytes[4] = {column, row, row >> 8, row >> 16};
        for (u32 i = 0; i < 4; ++i)
            out[i] = static_cast<u8>(bytes[i]);
    } else {
        const u32 bytes[6] = {column, column >> 8, row, row >> 8, row >> 16, row >> 24};
        for (u32 i = 0; i < 6; ++i)
            out[i] = static_cast<u8>(bytes[i]);
    }
    return n;
}

// Makes a die current for the cycles that follow. Without ids every socket takes part; with ids
// only the sockets whose entry equals the die. False means that no socket is left active, and
// m_pinCE then still names the former die. With fewer than two dies no pin or state is touched.
// The caller keeps die below DieCount().
bool VuvAraz::SwitchToDie(u32 die, const u32* ids)
{
    if (DieCount() < 2)
        return true;
    RequireInitialized();
    PinCE(PIN_HIGH);
    u32 keep = 0xFF;
    if (ids) {
        // With ids {0, 1, 1, 0} and die 1, keep becomes 0x06.
        keep = 0;
        for (u32 i = 0; i < 4; ++i)
            if (ids[i] == die)
                keep |= 1u << i;
    }
    if (!SetDutsState(keep))
        return false;
    // In the legacy pin mode the socket-state change drives the chip enable it finds, that of
    // the die being left: it goes high again so that only the new die sees the next cycles.
    if (m_bLegacyPins)
        PinCE(PIN_HIGH);
    m_pinCE = static_cast<PIN_NAME_E>(m_DieInfo_p[die].die_ce_pin);
    PinCE(PIN_LOW);
    m_DevParms_p->device_id = static_cast<u16>(m_DieInfo_p[die].die_device_id);
    return true;
}

// Switches off the active sockets outside keep and switches on again only those recorded in
// m_DisabledDuts. A socket that is inactive for another reason, such as a failure, therefore stays
// off even when keep names it. From 0x0F, keep 0x03 disables sockets 2 and 3 and records 0x0C; a
// later keep of 0xFF brings both back.
bool VuvAraz::SetDutsState(u32 keep)
{
    if (m_DevParms_p->reserved3 & devopt::R3_FF_BEFORE_STATE)
        m_NandApi_p->DataWrite(0xFF);
    // The active sockets are read once, so the changes made in the loop do not influence its later
    // decisions.
    const int active = ActiveMask();
    for (int i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const int socket = GetSocketEnumFromWord(static_cast<u16>(socket_number(i)));
        if (!(keep & bit) && (active & static_cast<int>(bit))) {
            m_FlashProgApi_p->SocketStateSet(SKT_STATE_DISABLED, socket);
            m_DisabledDuts |= bit;
            if (m_bLegacyPins)
                ToggleCE();
        } else if ((keep & bit) && !(active & static_cast<int>(bit)) && (m_DisabledDuts & bit)) {
            m_FlashProgApi_p->SocketStateSet(SKT_STATE_ACTIVE, socket);
            m_DisabledDuts &= ~bit;
            if (m_bLegacyPins)
                PinCE(PIN_LOW);
        }
    }
    return ActiveMask() != 0;
}

// Leaves m_DisabledDuts alone, unlike SetDutsState, so the caller must switch the sockets marked
// in was_active back on itself. The entry of the kept socket is false, and that socket is not
// switched on if it was off.
void VuvAraz::DisableAllDutsExcept(int index, SocketFlags& was_active)
{
    for (int i = 0; i < 4; ++i) {
        was_active[static_cast<std::size_t>(i)] = false;
        if (i == index)
            continue;
        const u16 number = static_cast<u16>(socket_number(i));
        if (m_FlashProgApi_p->SocketStateGet(number) == SKT_STATE_ACTIVE) {
            m_FlashProgApi_p->SocketStateSet(SKT_STATE_DISABLED, number);
            was_active[static_cast<std::size_t>(i)] = true;
        }
    }
}

// Stops at the first die that fails and returns nonzero, but selects die 0 and raises chip enable
// in either case, so callers that go on must lower it again.
u8 VuvAraz::ResetDevice()
{
    int r = 0;
    for (u32 d = 0; d < DieCount() && r == 0; ++d) {
        SwitchToDie(d, nullptr);
        r |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    PinCE(PIN_HIGH);
    return static_cast<u8>(r);
}

int VuvAraz::ResetDie()
{
    ToggleCE();
    m_NandApi_p->CmdWrite(CMD_RESET);
    if (BusyWait(static_cast<int>(m_busy_timeout), READ, 0, true))
        return 1;
    const u32 zero[4] = {0, 0, 0, 0};
    int r = 0;
    // Addressing page 0 with the read command repeated also proves that the device accepts
    // commands again, and the repeated command takes it from status output back to data output.
    if (BlkAddSet(CMD_READ, true, 0, zero, 0, m_read_timeout, false))
        r = 1;
    PinCE(PIN_HIGH);
    return r;
}

// A timeout gives 1 only when it is to be reported and MisCompare says not to go on. With report
// false the result is 0 even if a socket stayed busy, so such a caller has to read the status
// itself.
int VuvAraz::BusyWait(int polls, DEV_OP_E op, u32 address, bool report)
{
    // Bits set in the mask port are left out of the comparison. With a ready bit of 0x40 the ports
    // get 0x40 and 0xFFBF, so only that bit counts; the answer is 0 once every compared socket
    // shows it.
    m_ComparePort.write(m_ReadyBit);
    m_CompareMaskPort.write(static_cast<u16>(~m_ReadyBit));
    m_NandApi_p->CmdWrite(CMD_STATUS);
    // Without polls the status command has still been sent, so the device is left in status
    // output.
    if (polls <= 0)
        return 0;
    u16 busy = 0;
    for (int i = 0; i < polls; ++i) {
        busy = m_NandApi_p->CompareRead();
        if (busy == 0)
            return 0;
        if (m_DevParms_p->reserved4 & devopt::R4_STATUS_EVERY_POLL)
            m_NandApi_p->CmdWrite(CMD_STATUS);
    }
    if (report && !MisCompare(op, static_cast<u8>(busy & 0xFF), address, 0))
        return 1;
    return 0;
}

// Socket numbers 0 to 4 pass unchanged; anything larger becomes 0.
int VuvAraz::GetSocketEnumFromWord(u16 n) { return n <= 4 ? n : 0; }

void VuvAraz::InitAPIParams(NAND_API_PARMS* p)
{
    *p = NAND_API_PARMS{};
    // The style is checked before CycleCount is asked, which would answer 0 cycles for a style
    // above 7.
    if (m_AleStyle > 7)
        Fail(552, kLineAleStyle, "m_AleStyle invalid");
    p->PageSize = m_MainSize + m_SpareSize;
    p->NumAddrBytes = CycleCount(m_AleStyle);
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_WaitStates;
    p->TwoByteReadCmd = (m_DevParms_p->reserved2 & devopt::R2_LARGE_PAGE) != 0;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// Finds for each socket the block to address. With physical given, a b below the scheme's program
// or read count is a logical block, and the scheme's answer overwrites the array; for a higher b
// the caller's entries are taken as they are. Without physical, b itself is the device block in
// every socket. On return physical holds device-wide blocks, and dieblocks the numbers to put into
// address cycles.
u32 VuvAraz::BlockNumTranslate(u32 b, u32* physical, u32* dieblocks, u32* dies)
{
    const bool translate = m_bb_mgr_p->NumBlocksProgGet() > b || m_bb_mgr_p->NumBlocksReadGet() > b;
    u32 t[4];
    for (int s = 0; s < 4; ++s) {
        t[s] = physical && !translate ? physical[s] : b;
        dieblocks[s] = t[s];
        if (physical)
            physical[s] = t[s];
        if (dies)
            dies[s] = 0;
    }
    if (physical && translate)
        m_bb_mgr_p->BlockNumTranslate(b, t);
    // A scheme may give a socket no device block for a logical block (0xFFFFFFFF, or a block past
    // the device's end) and that socket no data for it: the operations leave the socket out of
    // the block, and refuse to hand it data there. A block the caller names itself must lie on
    // the device in every socket in use.
    m_OutsideDuts = 0;
    const int active = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        m_TranslatedBlocks[s] = t[s];
        if (t[s] < m_DevBlocks)
            continue;
        if (!physical && (active & (1 << s)))
            Fail(40, kLineBlockRange,
                 strprintf("Block %u lies past the device in socket %d", t[s], socket_number(s)).c_str());
        m_OutsideDuts = static_cast<u8>(m_OutsideDuts | (1u << s));
    }

    const u32 ndies = DieCount();
    const bool relative = (m_DevParms_p->reserved4 & devopt::R4_DIE_RELATIVE) != 0;
    for (int s = 0; s < 4; ++s) {
        if (physical)
            physical[s] = t[s];
        for (u32 d = 0; d < ndies && m_DieInfo_p; ++d) {
            const NandDieInfo& die = m_DieInfo_p[d];
            if (die.die_first_blk <= t[s] && t[s] <= die.die_last_blk) {
                if (dies)
                    dies[s] = d;
                // With dies covering blocks 0 to 1023 and 1024 to 2047, block 1500 lies on die 1
                // and is addressed as 476 when the option is set, otherwise as 1500. A block that
                // no die covers keeps its number and die 0.
                dieblocks[s] = relative ? t[s] - die.die_first_blk : t[s];
                break;
            }
        }
    }
    return 1;
}

// Stops the operation when a socket in keep has data for a block that it lacks. The lowest such
// socket is named: keep 0x0F with sockets 0x0C outside gives index 2.
void VuvAraz::RequireDeviceBlocks(u8 keep, u32 b) const
{
    const u8 outside = keep & OutsideSockets();
    if (outside == 0)
        return;
    const int s = std::countr_zero(outside);
    Fail(40, kLineBlockRange,
         strprintf("Image block %u has data for socket %d, which has no device block for it", b, socket_number(s)).c_str());
}

// Sends one address byte to each socket in a single cycle. Interrupts, where masked, are held off
// for that cycle alone and not for the whole address.
void VuvAraz::AddressCycle(unsigned short bytes[4])
{
    if (m_DevParms_p->reserved2 & devopt::R2_ADDR_IRQ_MASKED) {
        cpu::IrqGuard masked;
        m_NandApi_p->AddrWriteSet(bytes);
    } else {
        m_NandApi_p->AddrWriteSet(bytes);
    }
}

// Sends a command with its page address once the device is ready, and returns 1 when a wait ends
// the operation. The row comes from dieblocks, separately for each socket; b serves only to name
// the address in failure reports.
int VuvAraz::BlkAddSet(u8 cmd, bool repeat, u32 b, const u32 dieblocks[4], u32 page, u32 polls, bool rowOnly)
{
    const u32 a = DeviceAddrCompute(b, page);
    if (BusyWait(static_cast<int>(polls), READ, a, true))
        return 1;
    if ((m_bResetBeforeProgram && cmd == CMD_PROGRAM) ||
        (m_bResetBeforeRead && (cmd == CMD_READ || cmd == CMD_READ_CONFIRM))) {
        ToggleCE();
        // The reset is written directly: ResetDie itself calls this method with a read command and
        // would recurse without end.
        m_NandApi_p->CmdWrite(CMD_RESET);
        if (BusyWait(static_cast<int>(m_busy_timeout), READ, 0, true))
            return 1;
    }

    u8 bytes[4][6];
    u32 cycles = 0;
    for (int s = 0; s < 4; ++s) {
        // Block 5 with 64 pages per block and page 3 gives row 323, or 0x143, sent as 43 01 and,
        // where the style has a third row cycle, 00.
        const u32 row = dieblocks[s] * m_PagesPerBlk + static_cast<u16>(page);
        cycles = AddressBytes(m_AleStyle, 0, row, bytes[s]);
    }
    // A row-only address, as for an erase, leaves out the column bytes: one in styles 0 and 1, two
    // in the others.
    const u32 first = rowOnly ? (m_AleStyle <= 1 ? 1u : 2u) : 0u;

    m_NandApi_p->CmdWrite(cmd);
    if (m_DevParms_p->reserved2 & devopt::R2_CE_TOGGLE_ADDR)
        ToggleCE();
    for (u32 c = first; c < cycles; ++c) {
        // Each cycle carries the same byte position for all four sockets, so they can address
        // different blocks in parallel.
        unsigned short cycle[4] = {bytes[0][c], bytes[1][c], bytes[2][c], bytes[3][c]};
        AddressCycle(cycle);
    }
    if (repeat) {
        // This wait leaves the device in status output; sending the command again lets the data be
        // read.
        if (BusyWait(static_cast<int>(polls), READ, a, true))
            return 1;
        m_NandApi_p->CmdWrite(cmd);
    }
    return 0;
}

// Packs the same addresses the other way round: word k is address cycle k and its byte s belongs
// to socket s. Row 0x143 in socket 1 alone puts 0x4300 into the first row word and 0x0100 into the
// next. The column words stay 0.
void VuvAraz::GenerateDevAddr(const u32 dieblocks[4], u32 page, u32 out[5]) const
{
    for (int k = 0; k < 5; ++k)
        out[k] = 0;
    const int firstRowWord = m_AleStyle <= 1 ? 1 : 2;
    for (int s = 0; s < 4; ++s) {
        const u32 row = dieblocks[s] * m_PagesPerBlk + static_cast<u16>(page);
        for (int k = 0; k < 3; ++k)
            out[firstRowWord + k] |= ((row >> (8 * k)) & 0xFF) << (8 * s);
    }
}

// Returns the sockets that take part in a page: 0xFF when no socket has to be switched off, 0 when
// there is no data at all. In gang mode data[0] serves all sockets. With sockets 0x0F active and
// no data for socket 3 the result is 0x07; with only 0x07 active the same data gives 0xFF.
u8 VuvAraz::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const data[4])
{
    if (mode == BadBlockMgr::DATA_MODE_GANG)
        return data[0] ? 0xFF : 0;
    u32 missing = 0;
    for (int i = 0; i < 4; ++i)
        if (!data[i])
            missing |= 1u << i;
    if (missing == 0)
        return 0xFF;
    if (missing == 0xF)
        return 0;
    const u32 active = static_cast<u32>(ActiveMask());
    const u32 mask = active & ~missing;
    return mask == active ? 0xFF : static_cast<u8>(mask);
}

// Reports failing sockets to the host and returns true when the operation may go on. While
// SetDutsState holds sockets switched off, the answer is true whatever the host says, because
// those sockets can still be brought back.
bool VuvAraz::MisCompare(DEV_OP_E op, u8 mask, u32 address, u16 data)
{
    if (mask == 0)
        return m_DisabledDuts != 0;
    theLM_Phapi.SocketFailStatusSet(op, mask, address);
    const int answer = m_FlashProgApi_p->SocketFailReport(op, mask, address, data);
    if (m_DisabledDuts != 0)
        return true;
    return (answer & 0xFF) != 0;
}

// Programs one page in socket k alone. The result is 2 when the address could not be sent, 1 when
// the host has an event pending, and 0 once data and confirm have gone out; the final wait reports
// nothing, so 0 does not say that the program succeeded.
int VuvAraz::PageProgramDut(int k, u32 b, const u32 dieblocks[4], u32 page, const u8* data, u32 words)
{
    PinCE(PIN_HIGH);
    SocketFlags switched{};
    DisableAllDutsExcept(k, switched);
    ToggleCE();

    const u32 polls = m_DevParms_p->prog_poll_count;
    int r = 0;
    if (BlkAddSet(CMD_PROGRAM, false, b, dieblocks, page, polls, false)) {
        r = 2;
    } else if (m_FlashProgApi_p->SysEvtChk()) {
        // The event is checked before any data goes out, so on this path the confirm is not sent
        // and the page is not programmed.
        r = 1;
    } else {
        PageProgramGang(data, words);
        m_NandApi_p->CmdWrite(CMD_PROGRAM_CONFIRM);
        BusyWait(static_cast<int>(polls), OP_PROGRAM, DeviceAddrCompute(b, page), false);
    }

    // Runs after the failing paths too, and wakes only the sockets that were active on entry.
    for (int i = 0; i < 4; ++i)
        if (i != k && switched[static_cast<std::size_t>(i)])
            m_FlashProgApi_p->SocketStateSet(SKT_STATE_ACTIVE, socket_number(i));
    ToggleCE();
    return r;
}

// Sends one buffer to all sockets that are switched on. The count is in bus words, so on a 16-bit
// device data must hold twice as many bytes.
void VuvAraz::PageProgramGang(const u8* data, u32 words)
{
    if (m_DataWidth == 8) {
        unsigned char* bytes = const_cast<unsigned char*>(data);
        if (m_DevParms_p->reserved2 & devopt::R2_READ_CONFIRM_AGAIN) {
            cpu::IrqGuard masked;
            m_NandApi_p->DataWriteBuff8(bytes, words);
        } else {
            m_NandApi_p->DataWriteBuff8(bytes, words);
        }
        return;
    }
    // A 16-bit bus word is the buffer's two bytes, the first one high.
    std::vector<unsigned short> buf(words);
    for (u32 i = 0; i < words; ++i)
        buf[i] = load_be16(data + 2 * i);
    m_NandApi_p->DataWriteBuff16(buf.data(), words);
}

// Combines the object's own setting with the scheme's answer for the block: with m_bHardwareECC
// set, the low four bits are on for every block, and the scheme can only add bits to them.
u8 VuvAraz::QueryExpOnChipECCState(u32 b)
{
    const int own = m_bHardwareECC ? 0x0F : 0;
    return static_cast<u8>(own | m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)));
}
