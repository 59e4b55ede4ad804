// NANDHardwareAPI: the Stratoflux engine, which loads the host's mass-storage image stream into
// the FPGA's page memory in units of 512 bytes, and the state-machine transfers it feeds.
#include "core/NANDHardwareAPI.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr u32 SX_PAGE_RAM_SIZE = 0x4800;
constexpr hw::addr_t SX_READ_WINDOW = 0xFA824000;

// Stratoflux control and status register.
constexpr u32 SX_BUSY = 0x400;
constexpr u32 SX_ERRORS[3] = {0x800, 0x1000, 0x2000};
constexpr u16 SX_ERROR_LINES[3] = {2615, 2620, 2625};
constexpr u32 SX_CURRENT_BUFFER = 0x4000;
constexpr u32 SX_START_LOAD = 0x20000;
constexpr u32 SX_PAGES_SHIFT = 24;
constexpr u32 SX_PAGES_FIELD = 0x3Fu << SX_PAGES_SHIFT;
constexpr u32 SX_ADDR_WRAP = 0x800000;
constexpr u32 SX_WAIT_POLLS = 750000;
constexpr u32 SX_BUSY_CHECKS = 10;
constexpr u32 SX_ADDR_READBACKS = 10000;
constexpr u32 SX_ADDR_IGNORED = 0x7; // low bits of the page-memory address register
constexpr int SX_RESET_PAGES = 16;

// State-machine control and length registers, as the transfers start.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE = 0x200;
constexpr u32 SM_START_COMPARE_ALT = 0x400;
constexpr u32 LEN_SECOND_SET = 0x20000000;

// The field holds the page count less one, so its six bits cover 1 to 64 pages: 16 pages give 15
// << 24 = 0x0F000000.
u32 PagesField(int pages) { return (static_cast<u32>(pages - 1) << SX_PAGES_SHIFT) & SX_PAGES_FIELD; }
} // namespace

// Loads the byte counts, the length and the page-memory offset, and sets the start bit last.
// `count` is in bus words and `ramAddr` in bytes; an operation other than program, verify or blank
// check leaves the registers set without starting a transfer.
void NANDHardwareAPI::SX_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramAddr, bool mode, bool setCount,
                                 bool spare)
{
    if (m_SM_CTRL_REG.read() & SM_BUSY)
        ExceptionThrow(32, 1863, SOURCE_FILE, "SX_StartOp: SM is busy!");
    const bool wide = m_DataWidth == 16;
    if (setCount) {
        const u32 bytes = wide ? count * 2 : count;
        m_SX_COUNT_REG.write(bytes);
        m_SX_COUNT2_REG.write(bytes);
    }
    m_SM_LEN_REG.write((count & 0xFFFF) | (spare ? LEN_SECOND_SET : 0));
    // The address wraps at the end of the page memory: 0x5000 becomes 0x800, or word 0x400 on a
    // 16-bit bus.
    const u32 offset = ramAddr % SX_PAGE_RAM_SIZE;
    m_SM_RAM_OFS_REG.write(wide ? offset / 2 : offset); // in bus words
    if (op == AlgorithmTypes::OP_PROGRAM)
        m_SM_CTRL_REG.set_bits(SM_START_PROGRAM);
    else if (op == AlgorithmTypes::OP_VERIFY || op == AlgorithmTypes::OP_BLANK_CHECK)
        m_SM_CTRL_REG.set_bits(mode ? SM_START_COMPARE : SM_START_COMPARE_ALT);
}

void NANDHardwareAPI::SX_CopyBRAMBuffer(unsigned char* dst, u32 nBytes, u32 ramAddr, bool setCount)
{
    if (nBytes % 4 != 0)
        ExceptionThrow(32, 1931, SOURCE_FILE, "assert failed: (nBytes%4)==0");
    if (ramAddr % 4 != 0)
        ExceptionThrow(32, 1932, SOURCE_FILE, "assert failed: (byte_addr%4)==0");
    if (setCount) {
        m_SX_COUNT_REG.write(nBytes);
        m_SX_COUNT2_REG.write(nBytes);
    }
    u32 at = ramAddr % SX_PAGE_RAM_SIZE;
    for (u32 i = 0; i < nBytes; i += 4) {
        store_be32(dst + i, hw::Reg32(SX_READ_WINDOW + at).read());
        // A copy may run over the end of the memory: after offset 0x47FC it goes on at 0.
        at = (at + 4) % SX_PAGE_RAM_SIZE;
    }
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    const u32 ctrl = m_SX_CTRL_REG.read();
    if (ctrl & SX_BUSY)
        ExceptionThrow(553, 2571, SOURCE_FILE, nullptr);
    // Page count and start bit go out in one write, so the load starts with its own count; the
    // other control bits keep the values read above.
    m_SX_CTRL_REG.write((ctrl & ~SX_PAGES_FIELD) | PagesField(pages) | SX_START_LOAD);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    m_SX_CTRL_REG.write((m_SX_CTRL_REG.read() & ~SX_PAGES_FIELD) | PagesField(pages));
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    u32 ctrl = m_SX_CTRL_REG.read();
    for (u32 i = 1; (ctrl & SX_BUSY) && i < SX_WAIT_POLLS; ++i)
        ctrl = m_SX_CTRL_REG.read();
    if (ctrl & SX_BUSY)
        ExceptionThrow(553, 2608, SOURCE_FILE, nullptr);
    // Looked at once the busy bit has gone, in the same register value that ended the polling; the
    // lowest error bit is reported first.
    for (int k = 0; k < 3; ++k)
        if (ctrl & SX_ERRORS[k])
            ExceptionThrow(553, SX_ERROR_LINES[k], SOURCE_FILE, nullptr);
}

void NANDHardwareAPI::SX_MassStorageSetBRAMAddr(u32 byteAddr)
{
    if (m_SX_CTRL_REG.read() & SX_BUSY)
        ExceptionThrow(553, 2680, SOURCE_FILE, "SM_BUSY\n");
    // The register takes twice the byte address: 0x2400 is written as 0x4800.
    const u32 value = byteAddr * 2;
    m_SX_BRAM_ADDR_REG.write(value);
    // The address must not change under a running load, so the engine has to be idle over ten
    // reads after the write as well as before it.
    for (u32 i = 0; i < SX_BUSY_CHECKS; ++i)
        if (m_SX_CTRL_REG.read() & SX_BUSY)
            ExceptionThrow(553, 2693, SOURCE_FILE, strprintf("SM_BUSY: i=%03d\n", static_cast<int>(i)).c_str());
    // The address has to hold over 10000 reads, not just once; the three lowest bits are left out
    // of the comparison.
    for (u32 i = 0; i < SX_ADDR_READBACKS; ++i)
        if ((m_SX_BRAM_ADDR_REG.read() ^ value) & ~SX_ADDR_IGNORED)
            ExceptionThrow(553, 2703, SOURCE_FILE, strprintf("i=%03d\n", static_cast<int>(i)).c_str());
}

void NANDHardwareAPI::SX_MassStorageSetAddrWrapMode(int mode)
{
    mode == 0 ? m_SX_CTRL_REG.clear_bits(SX_ADDR_WRAP) : m_SX_CTRL_REG.set_bits(SX_ADDR_WRAP);
}

int NANDHardwareAPI::SX_MassStorageGetCurrentBRAMBuffer() { return (m_SX_CTRL_REG.read() & SX_CURRENT_BUFFER) ? 1 : 0; }

void NANDHardwareAPI::SX_Reset()
{
    SX_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(SX_RESET_PAGES);
}
