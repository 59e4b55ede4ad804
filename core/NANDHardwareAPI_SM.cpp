// NANDHardwareAPI: the page state machine and Stratoflux engine operations that the bus
// set-up and the hardware restore use, and the FPGA self-test run at initialisation.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/NANDHardwareAPI.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr hw::addr_t TIMER_COUNTER = 0xFA20099C; // the controller's 16-bit timer

constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_INPUT_SELECT = 0x20000;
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

void NANDHardwareAPI::SM_Clear()
{
    m_SM_CTRL_REG.set_bits(SM_RESET);
    const hw::Reg16 timer(TIMER_COUNTER);
    const u16 start = timer.read();
    while (timer.read() == start) {
    }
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
    for (int j = 0; j < 7; ++j)
        regs[j].write(saved[j]);
    if (code != 0)
        ExceptionThrow(32, 2251, SOURCE_FILE, strprintf("FPGARegisterTest failed - code %d\n", code).c_str());
}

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
