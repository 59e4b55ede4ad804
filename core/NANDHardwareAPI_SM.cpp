// NANDHardwareAPI: the FPGA's page state machine (set-up, reset, page memories, transfers and
// their results, bit-error records), the Stratoflux switches it shares, and the FPGA self-test
// run at initialisation.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDHardwareAPI.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr hw::addr_t TIMER_COUNTER = 0xFA20099C; // the controller's 16-bit timer
// Reads of the timer that SM_Clear waits for it to count at most: it counts every few
// microseconds, so a timer that has not moved by then has stopped.
constexpr u32 TIMER_POLLS = 100000;

// Control and status register.
constexpr u32 SM_STATUS = 0xFF;
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_DUT_TIMEOUT = 0xF0;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE = 0x200;
constexpr u32 SM_START_COMPARE_ALT = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_INPUT_SELECT = 0x20000;
constexpr u32 PROGRAM_POLLS = 1000000;
constexpr u32 COMPARE_POLLS = 100000;
// Configuration register.
constexpr u32 CFG_ADDR_CYCLES = 0x7;
constexpr u32 CFG_READ_CONFIRM = 0x10;
constexpr u32 CFG_INTERLEAVED_VERIFY = 0x20;
constexpr u32 CFG_BUS8 = 0x300;
constexpr u32 CFG_BUS16 = 0x400;
constexpr u32 CFG_WAIT_STATES = 0x7000;
// Transfer length register.
constexpr u32 LEN_SPARE = 0x20000000;
// Socket-mode register: per-socket chip enables.
constexpr u16 SKT_MODE_DUT_CE = 0x4000;
constexpr u32 CLOCKS_PER_US = 48; // the busy-wait delay counts the FPGA's 48 MHz clock

// Counted in 32-bit words: byte 0x1000 of the page memory is word 1024, the place m_SpareRamOfs
// also names on those revisions.
constexpr u32 SPARE_PLACE_OLD = 0x1000 / 4; // words into the page memory before revision 4
// The second address set starts at word 8 of the address RAM, so set one fills words 0 to 4 and
// set two words 8 to 12.
constexpr u32 SET2_WORD = 8;
constexpr u32 BITERR_RECORDS = 255;
constexpr u32 SECTOR_528 = 528, SECTOR_512 = 512, SPARE_PER_SECTOR = 16;

constexpr u32 SX_MUX_BITS = 0xC0000000;
constexpr u32 SX_MUX_2 = 0x80000000;

// Register self-test pattern. It is module-wide: every self-test goes on from the values the
// previous one left.
constexpr std::array<u16, 11> kPatternStart = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                               0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
std::array<u16, 11> g_pattern = kPatternStart;

constexpr u32 kMemPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
constexpr u32 PAGE_WORDS = 2048;
constexpr u32 SX_PAGE_WORDS = 4608;
constexpr u32 ADDR_RAM_WORDS = 16;
constexpr u32 TEST_BUFFER_BYTES = 16384;
} // namespace

void NANDHardwareAPI::ResetSelfTestPattern() { g_pattern = kPatternStart; }

// Zeroes the registers first, then resets the state machine, and reads them back last, so that a
// register which the reset disturbs is caught as well as one that did not take the zero.
void NANDHardwareAPI::SetFPGADefaults()
{
    const hw::Reg32 regs[6] = {m_SM_CFG_REG,         m_SM_LEN_REG,      m_SM_DATA_SWITCH_REG,
                               m_SM_PIN_SWITCH_REG, m_SM_PIN_MODE_REG, m_PIN_SEL_REG};
    for (const hw::Reg32& r : regs)
        r.write(0);
    SM_Clear();
    if (IsDUTSpecificCESupported())
        m_SKT_MODE_REG.clear_bits(SKT_MODE_DUT_CE);
    for (const hw::Reg32& r : regs)
        if (r.read() != 0)
            ExceptionThrow(32, 1778, SOURCE_FILE, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p)
{
    // Built up field by field and written in one go: five address cycles, a two-byte read command,
    // an 8-bit bus and no wait states give 0x5 | 0x10 | 0x300 = 0x315.
    u32 cfg = p->NumAddrBytes & CFG_ADDR_CYCLES;
    if (p->TwoByteReadCmd)
        cfg |= CFG_READ_CONFIRM;
    m_DataWidth = static_cast<u8>(p->DataWidth);
    const bool revision4 = m_FPGARevision >= 4;
    if (p->DataWidth == 8) {
        cfg |= CFG_BUS8;
        m_DataSwitchMask = 0xFF;
        // Both widths put the Stratoflux spare area halfway into the 0x4800-byte page memory; the
        // offset counts bus words, so 0x2400 bytes become 0x1200 words on a 16-bit bus.
        m_SXSpareOfs = 0x2400;
        m_SpareRamOfs = revision4 ? 0x4000 : 0x1000;
    } else if (p->DataWidth == 16) {
        cfg |= CFG_BUS16;
        m_DataSwitchMask = 0xFFFF;
        m_SXSpareOfs = 0x1200;
        m_SpareRamOfs = revision4 ? 0x1000 : 0x800;
    } else {
        ExceptionThrow(32, 1524, SOURCE_FILE, "unsupported data width");
    }
    cfg |= (p->WaitStates << 12) & CFG_WAIT_STATES;

    // Each register is read back after a write elsewhere, so that the read cannot see the
    // value still on the bus.
    m_SM_CFG_REG.write(cfg);
    // This overwrites the first word of the page memory, so the set-up has to come before page
    // data is loaded there.
    m_FPGA_BRAM_p.write(0);
    const u32 cfg_back = m_SM_CFG_REG.read();
    if (cfg_back != cfg)
        ExceptionThrow(32, 1532, SOURCE_FILE, "SM_COUNT_REG verify fail");
    const u32 len = p->PageSize & 0xFFFF;
    m_SM_LEN_REG.write(len);
    m_FPGA_BRAM_p.write(0);
    const u32 len_back = m_SM_LEN_REG.read();
    if (len_back != len)
        ExceptionThrow(32, 1538, SOURCE_FILE, "m_SM_START_ADDR_REG verify fail");
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(len_back & 0xFFFF), static_cast<int>(cfg_back & CFG_ADDR_CYCLES),
              static_cast<int>((cfg_back >> 4) & 1), static_cast<int>((cfg_back >> 12) & 7));

    // The delay register is used on 0xF110 and 0xF111 from revision 6 and on 0xF116 at any
    // revision; elsewhere a requested delay is reported in the log and the set-up goes on without
    // it.
    const bool busy_wait = ((m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_FPGARevision >= 6) ||
                           m_FPGAVersion == 0xF116;
    if (busy_wait) {
        m_SM_BUSYWAIT_REG.write(p->uSdelayBusyPoll * CLOCKS_PER_US);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.read()));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

// Raises the reset, waits for the timer to move, drops the reset and then requires the control,
// compare and bit-error registers to read zero, so that no result of an earlier transfer can be
// taken for one of the next.
void NANDHardwareAPI::SM_Clear()
{
    m_SM_CTRL_REG.set_bits(SM_RESET);
    // Hold the reset for at least one count of the timer, but do not wait for a timer that
    // has stopped: the checks below tell whether the reset took.
    const hw::Reg16 timer(TIMER_COUNTER);
    const u16 start = timer.read();
    u32 polls = 0;
    while (timer.read() == start && ++polls < TIMER_POLLS) {
    }
    if (polls == TIMER_POLLS)
        dbgprintf("Clear: timer 0x%08X does not count\n", TIMER_COUNTER);
    // Writing zero drops the reset and also clears the start bits and the data input selection, so
    // a caller that works with input 1 has to select it again.
    m_SM_CTRL_REG.write(0);
    m_SM_LEN_REG.write(0);
    const u32 ctrl = m_SM_CTRL_REG.read();
    if (ctrl & SM_BUSY)
        ExceptionThrow(32, 1718, SOURCE_FILE, "Clear: SM busy fail");
    if (ctrl != 0)
        ExceptionThrow(32, 1721, SOURCE_FILE, "Clear: SM reset failed");
    if (m_SM_COMP_Q_REG.read() != 0)
        ExceptionThrow(32, 1724, SOURCE_FILE, "Clear: Compare result reset failed");
    if (m_SM_BITERR_REG.read() != 0)
        ExceptionThrow(32, 1727, SOURCE_FILE, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    m_SM_DATA_SWITCH_REG.write(0);
    m_SM_PIN_SWITCH_REG.write(0);
    m_SM_PIN_MODE_REG.write(0);
    SX_DataInputSel(0);
    SX_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second)
{
    const u32 first = second ? SET2_WORD : 0;
    for (u32 k = 0; k < 5; ++k)
        m_SM_ADDR_RAM_p.at(first + k).write(addr[k]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    // SM_InitNandParameters writes the configuration register whole and without this bit, so the
    // interleaved verify has to be switched on after the set-up.
    on ? m_SM_CFG_REG.set_bits(CFG_INTERLEAVED_VERIFY) : m_SM_CFG_REG.clear_bits(CFG_INTERLEAVED_VERIFY);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    m_SM_DATA_SWITCH_REG.write(m_DataSwitchMask);
    m_SM_PIN_SWITCH_REG.write(m_PinSwitchBits);
    m_SM_PIN_MODE_REG.write(m_PinModeBits);
    SX_DataInputSel(input);
    SX_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::CopyData2BRAM(const unsigned char* src, bool spare, u32 nBytes)
{
    hw::Reg32 dst = m_FPGA_BRAM_p;
    if (spare)
        dst = m_FPGARevision >= 4 || IsStratofluxFPGA() ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p.at(SPARE_PLACE_OLD);
    // Big-endian words, as the controller's own loads make them; a last partial word takes only
    // the bytes that belong to the page and is filled up with 0xFF.
    const u32 whole = nBytes / 4;
    for (u32 k = 0; k < whole; ++k)
        dst.at(k).write(load_be32(src + 4 * k));
    if (nBytes % 4) {
        // With nBytes = 6 the loop above writes one word and the tail becomes src[4], src[5],
        // 0xFF, 0xFF, so nothing past the source is read.
        u8 tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(src + 4 * whole, src + nBytes, tail);
        dst.at(whole).write(load_be32(tail));
    }
}

// Length and page-memory offset are in place before the start bit is set, because that bit sets
// the machine going with whatever the registers hold. The call does not wait;
// SM_ProgData_GetResult or SM_VerData_GetResult collects the outcome.
void NANDHardwareAPI::SM_StartTransfer(u32 count, bool spare, u32 startBit)
{
    u32 len = count & 0xFFFF;
    // For 64 spare words on an 8-bit bus before revision 4 this gives 0x20000000 | 0x10000000 |
    // 0x40 = 0x30000040.
    if (spare)
        len |= LEN_SPARE | (m_SpareRamOfs << 16);
    m_SM_LEN_REG.write(len);
    if (IsStratofluxFPGA())
        m_SM_RAM_OFS_REG.write(spare ? m_SXSpareOfs : 0);
    m_SM_CTRL_REG.set_bits(startBit);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool spare) { SM_StartTransfer(count, spare, SM_START_PROGRAM); }

// The zero it answers is no verdict: the compare may still be running, and SM_VerData_GetResult
// fetches its outcome. `mode` picks which of the two compare start bits is set.
u32 NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool spare, bool mode)
{
    SM_StartTransfer(count, spare, mode ? SM_START_COMPARE : SM_START_COMPARE_ALT);
    return 0;
}

// Polls until the whole status byte is zero or `polls` reads are used up, the first read included.
// Answers 0 for success, 0xFF when the machine stayed busy or the status is unknown, and otherwise
// a socket mask; a failure also resets the machine for the next transfer.
u32 NANDHardwareAPI::SM_WaitResult(u32 polls, const char* who, u32* compareResult)
{
    u32 status = m_SM_CTRL_REG.read() & SM_STATUS;
    for (u32 i = 1; status != 0 && i < polls; ++i)
        status = m_SM_CTRL_REG.read() & SM_STATUS;
    // The compare result is taken before a reset can clear it.
    if (compareResult)
        *compareResult = m_SM_COMP_Q_REG.read();
    if (status == 0)
        return 0;
    u32 answer = 0xFF;
    if (status & SM_BUSY) {
        dbgprintf("%s: SM timeout\n", who);
    } else if (status & SM_DUT_TIMEOUT) {
        const u32 m = (status & SM_DUT_TIMEOUT) >> 4;
        // The mask goes into both halves: status 0x20 gives m = 2 and answer 0x22, which marks
        // socket index 1 as different (bit 1) and as timed out (bit 5).
        answer = m | (m << 4);
        dbgprintf("%s: DUT timeout, mask 0x%X\n", who, m);
    } else {
        dbgprintf("%s: unexpected failure \n", who);
    }
    // Pulsing the single bit keeps the other control bits, such as the input selection, unlike
    // SM_Clear.
    m_SM_CTRL_REG.set_bits(SM_RESET);
    m_SM_CTRL_REG.clear_bits(SM_RESET);
    return answer;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult(u8* compared)
{
    u32 q = 0;
    const u32 answer = SM_WaitResult(PROGRAM_POLLS, "ProgData_GetResult", compared ? &q : nullptr);
    if (compared)
        *compared = static_cast<u8>(q & 0x0F);
    return static_cast<u8>(answer);
}

u8 NANDHardwareAPI::SM_VerData_GetResult()
{
    u32 q = 0;
    // Differing sockets are added to the failed ones: a timeout of socket index 1 (0x22) with a
    // compare result of 0x01 gives 0x23.
    const u32 answer = SM_WaitResult(COMPARE_POLLS, "VerData_GetResult", &q) | q;
    // Checked before the narrowing to 8 bits, which would hide the extra bits.
    if (q > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", q);
        ExceptionThrow(32, 2091, SOURCE_FILE, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(answer);
}

u32 NANDHardwareAPI::BitErrSector(u32 position, u16 mainBytes, u32 sectorSize)
{
    const u32 bytes_per_word = m_DataWidth / 8u;
    const u32 o = position * bytes_per_word;
    // The spare area's sectors count from its first byte.
    switch (m_SectorStructure) {
    case 0: return o / SECTOR_528;
    // With 2048 main bytes, byte 1030 lies in sector 2, while byte 2070 is spare byte 22 and
    // belongs to sector 1.
    case 1: return o < mainBytes ? o / SECTOR_512 : (o - mainBytes) / SPARE_PER_SECTOR;
    case 2: return o / sectorSize;
    case 3: return o < mainBytes ? o / SECTOR_512 : (o - mainBytes) / (sectorSize - SECTOR_512);
    default:
        ExceptionThrow(553, 2808, SOURCE_FILE, "!Not supported option of 'sector structure for error bits' !\n");
    }
}

// Returns the raw summary register; where the bit-error records can be split up, it also adds
// their bits to `counts`, by sector and socket. The counters are added to and not cleared, so the
// caller provides their starting values.
u32 NANDHardwareAPI::GetBitErrStatus(unsigned char (*counts)[4], unsigned short mainBytes, unsigned short spareBytes)
{
    const u32 v = m_SM_BITERR_REG.read();
    const u32 sectors = (mainBytes >> 9) & 0xFF;
    if (!HasBitErrRecords() || v == 0 || m_ErrBitsAllowedPerSector == 0 || !counts || sectors == 0)
        return v;
    // 2048 + 128 bytes in 4 sectors give 544. Having more spare bytes than sectors makes the
    // quotient at least 513, so that BitErrSector can divide by the part above 512 without
    // reaching zero.
    const u32 sector_size = spareBytes > sectors ? (u32{mainBytes} + spareBytes) / sectors : SECTOR_528;
    EnsurePhapi();
    const u32 active = static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet());
    // The summary holds one byte per socket; 0x0203 with socket indexes 0 and 1 in use gives 3 + 2
    // = 5 expected bits.
    u32 expected = 0;
    for (u32 i = 0; i < 4; ++i)
        if (active & (1u << i))
            expected += (v >> (8 * i)) & 0xFF;
    if (expected == 0)
        return v;

    dbgprintf("dwErrBRegValue = 0x%X\n", v);
    u32 total = 0;
    for (u32 r = 0; r < BITERR_RECORDS && total < expected; ++r) {
        const u32 record = m_ErrBRecord_p.at(r).read();
        dbgprintf("ErrBRecord = 0x%X\n", record);
        // The position is in the upper half, a four-bit count per socket in the lower: 0x00050021
        // means bus word 5 with one bit error in socket index 0 and two in index 1.
        const u32 position = record >> 16;
        for (u32 i = 0; i < 4; ++i) {
            const u32 n = (record >> (4 * i)) & 0xF;
            if (!(active & (1u << i)) || n == 0)
                continue;
            // Counted before the range check: a record outside the counters still has to bring
            // `total` nearer to `expected`, or the loop would read on for bits it has already
            // seen.
            total += n;
            const u32 sector = BitErrSector(position, mainBytes, sector_size);
            if (sector >= BITERR_SECTORS) {
                dbgprintf("GetBitErrStatus: record 0x%X lies in sector %u, outside the counters; ignored\n", record,
                          sector);
                continue;
            }
            counts[sector][i] = static_cast<unsigned char>(counts[sector][i] + n);
        }
    }
    return v;
}

void NANDHardwareAPI::SX_DataInputSel(int input)
{
    if (input == 0)
        m_SM_CTRL_REG.clear_bits(SM_INPUT_SELECT);
    else if (input == 1)
        m_SM_CTRL_REG.set_bits(SM_INPUT_SELECT);
    else
        ExceptionThrow(32, 2722, SOURCE_FILE, "assert failed: false");
}

void NANDHardwareAPI::SX_SetBRAM_Mux(int mux)
{
    m_SX_CTRL_REG.clear_bits(SX_MUX_BITS);
    if (mux == 2)
        m_SX_CTRL_REG.set_bits(SX_MUX_2);
    else if (mux != 0)
        ExceptionThrow(32, 2645, SOURCE_FILE, "assert failed: false");
}

void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    // In this order; a mismatch in register j sets the code to j + 1.
    const hw::Reg16 regs[7] = {m_COMPARE_REG,     m_DUT_ADDR_REG[0], m_DUT_ADDR_REG[1], m_DUT_ADDR_REG[2],
                               m_DUT_ADDR_REG[3], m_DATA_MASK_REG,   m_PIN_CFG_REG};
    u16 saved[7];
    for (int j = 0; j < 7; ++j)
        saved[j] = regs[j].read();
    int code = 0;
    for (int round = 0; round < 1000; ++round) {
        for (int k = 0; k < 4; ++k) {
            // All seven are written before the first is read, so that a write that lands in
            // another of these registers shows. The index k + j ends at 3 + 6 = 9, inside the 11
            // patterns.
            for (int j = 0; j < 7; ++j)
                regs[j].write(g_pattern[static_cast<std::size_t>(k + j)]);
            for (int j = 0; j < 7; ++j) {
                const u16 mask = j == 6 ? 0x00FF : 0xFFFF; // the pin configuration has 8 bits
                if ((regs[j].read() & mask) != (g_pattern[static_cast<std::size_t>(k + j)] & mask))
                    code = j + 1;
            }
        }
        for (u16& w : g_pattern)
            ++w;
    }
    // The old contents go back before a failure is thrown, so a failed test does not leave
    // patterns in the registers.
    for (int j = 0; j < 7; ++j)
        regs[j].write(saved[j]);
    if (code != 0)
        ExceptionThrow(32, 2251, SOURCE_FILE, strprintf("FPGARegisterTest failed - code %d\n", code).c_str());
}

// Runs an address pattern and then a varying data pattern over the page memories, stops at the
// first mismatch, and zeroes the memories and frees the buffer before it throws. Their former
// contents are lost.
void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    const bool sx = IsStratofluxFPGA();
    const u32 page_words = sx ? SX_PAGE_WORDS : PAGE_WORDS;
    const bool second = !sx && m_FPGARevision >= 4;
    int code = 0;

    for (u32 r = 0; r < 1000 && code == 0; ++r) {
        for (u32 k = 0; k < page_words; ++k)
            m_FPGA_BRAM_p.at(k).write(k * r);
        // The second memory gets a different multiple: in round 2 word 5 holds 10 in the first and
        // 15 in the second, so two memories that answer to the same address would show.
        if (second)
            for (u32 k = 0; k < PAGE_WORDS; ++k)
                m_FPGA_BRAM3_p.at(k).write(k * (r + 1));
        for (u32 k = 0; k < page_words && code == 0; ++k)
            if (m_FPGA_BRAM_p.at(k).read() != k * r)
                code = sx ? 2 : 1;
        if (second)
            for (u32 k = 0; k < PAGE_WORDS && code == 0; ++k)
                if (m_FPGA_BRAM3_p.at(k).read() != k * (r + 1))
                    code = 2;
    }

    // The pattern buffer holds every word that one round writes: 4096 words, or the whole
    // Stratoflux page memory.
    const u32 buffer_words = std::max(TEST_BUFFER_BYTES / 4, page_words);
    auto* buf = static_cast<u32*>(m_FlashProgApi_p->MemAlloc(buffer_words * 4));
    if (buf) {
        for (u32 i = 0; i < buffer_words; ++i)
            buf[i] = kMemPattern[i % 8];
        for (int round = 0; round < 100 && code == 0; ++round) {
            for (u32 k = 0; k < page_words; ++k)
                m_FPGA_BRAM_p.at(k).write(buf[k]);
            for (u32 k = 0; k < ADDR_RAM_WORDS; ++k)
                m_SM_ADDR_RAM_p.at(k).write(buf[k]);
            if (second)
                for (u32 k = 0; k < PAGE_WORDS; ++k)
                    m_FPGA_BRAM3_p.at(k).write(buf[PAGE_WORDS + k]);
            for (u32 k = 0; k < page_words && code == 0; ++k)
                if (m_FPGA_BRAM_p.at(k).read() != buf[k])
                    code = sx ? 3 : 50;
            for (u32 k = 0; k < ADDR_RAM_WORDS && code == 0; ++k)
                if (m_SM_ADDR_RAM_p.at(k).read() != buf[k])
                    code = 51;
            if (second)
                for (u32 k = 0; k < PAGE_WORDS && code == 0; ++k)
                    if (m_FPGA_BRAM3_p.at(k).read() != buf[PAGE_WORDS + k])
                        code = 52;
            // Changed only after the read-backs, which compare against the same buffer.
            for (u32 i = 0; i < buffer_words; ++i)
                buf[i] += static_cast<u32>(std::rand());
        }
    } else {
        dbgprintf("FPGATest_BRAM: no memory for the pattern test\n");
    }

    for (u32 k = 0; k < page_words; ++k)
        m_FPGA_BRAM_p.at(k).write(0);
    for (u32 k = 0; k < ADDR_RAM_WORDS; ++k)
        m_SM_ADDR_RAM_p.at(k).write(0);
    if (second)
        for (u32 k = 0; k < PAGE_WORDS; ++k)
            m_FPGA_BRAM3_p.at(k).write(0);
    if (buf)
        m_FlashProgApi_p->MemFree(buf);
    if (code != 0)
        ExceptionThrow(32, 2430, SOURCE_FILE, strprintf("Reset to solve: BRAM failed - code %d", code).c_str());
}
