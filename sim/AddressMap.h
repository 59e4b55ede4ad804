// Where the simulated programmer's registers sit in the controller's 32-bit address space.
// The FPGA's base is the bus-control register's address rounded down to 64 KiB; the controller's
// internal register block (memory controller, timer) is where special-purpose register 638 says.
#pragma once

#include "platform/hw.h"

namespace sim::addr {

inline constexpr hw::addr_t IMMR = 0xFA200000;         // controller's internal registers
inline constexpr hw::addr_t IMMR_SIZE = 0x10000;
inline constexpr hw::addr_t MC_BR0 = IMMR + 0x100;     // memory controller: BRn at 0x100 + 8n
inline constexpr hw::addr_t MC_OR0 = IMMR + 0x104;     //                    ORn at 0x104 + 8n
inline constexpr hw::addr_t TIMER = IMMR + 0x99C;      // 16-bit timer counter

inline constexpr hw::addr_t FPGA_BASE = 0xFA400000;
inline constexpr hw::addr_t FPGA_SIZE = 0x20000;

// Registers that the host hands out (HwRegAddrGet and the address getters), below offset 0x80.
inline constexpr hw::addr_t DUT_VALUE0 = FPGA_BASE + 0x00;  // 16-bit, four in a row
inline constexpr hw::addr_t SKT_MODE = FPGA_BASE + 0x08;
inline constexpr hw::addr_t SKT_CTRL = FPGA_BASE + 0x0A;
inline constexpr hw::addr_t DATA_MASK = FPGA_BASE + 0x0C;
inline constexpr hw::addr_t PIN_CFG = FPGA_BASE + 0x0E;
inline constexpr hw::addr_t BUS_CTRL = FPGA_BASE + 0x10;    // 32-bit
inline constexpr hw::addr_t IO_CTRL = FPGA_BASE + 0x14;     // 32-bit
inline constexpr hw::addr_t FPGA_VERSION = FPGA_BASE + 0x18; // 32-bit
inline constexpr hw::addr_t DUT_DATA0 = FPGA_BASE + 0x20;   // 16-bit read-back, four in a row
inline constexpr hw::addr_t PIN_FUNCTION = FPGA_BASE + 0x28;
inline constexpr hw::addr_t NAND_MODE = FPGA_BASE + 0x2A;
inline constexpr hw::addr_t GANG_DATA = FPGA_BASE + 0x30;   // 16-bit data port of all selected sockets
inline constexpr hw::addr_t COMPARE = FPGA_BASE + 0x32;     // 16-bit compare value
inline constexpr hw::addr_t COMPARE_MASK = FPGA_BASE + 0x34; // 16-bit compare mask
inline constexpr hw::addr_t SINGLE_DATA = FPGA_BASE + 0x36; // 16-bit single-socket data window
inline constexpr hw::addr_t SKT_BASE = FPGA_BASE + 0x38;    // socket window

// Page state machine of the accelerated and Stratoflux FPGAs: fixed offsets from the base.
inline constexpr hw::addr_t SM_CTRL = FPGA_BASE + 0x80;
inline constexpr hw::addr_t SM_CFG = FPGA_BASE + 0x84;
inline constexpr hw::addr_t SM_LEN = FPGA_BASE + 0x88;
inline constexpr hw::addr_t SM_COMP_Q = FPGA_BASE + 0x8C;
inline constexpr hw::addr_t SM_DATA_SWITCH = FPGA_BASE + 0x90;
inline constexpr hw::addr_t SM_PIN_SWITCH = FPGA_BASE + 0x94;
inline constexpr hw::addr_t SM_PIN_MODE = FPGA_BASE + 0x98;
inline constexpr hw::addr_t PIN_SEL = FPGA_BASE + 0xA0;     // every FPGA: the pin set-up writes it
inline constexpr hw::addr_t SM_BITERR = FPGA_BASE + 0xA4;
inline constexpr hw::addr_t SM_BUSYWAIT = FPGA_BASE + 0xAC;
inline constexpr hw::addr_t SM_RAM_OFS = FPGA_BASE + 0xB0;
inline constexpr hw::addr_t SX_BRAM_ADDR = FPGA_BASE + 0x250;
inline constexpr hw::addr_t PAGE_RAM = FPGA_BASE + 0x10000;     // 2048 words
inline constexpr hw::addr_t ADDR_RAM = FPGA_BASE + 0x12000;     // 16 words
inline constexpr hw::addr_t PAGE_RAM2 = FPGA_BASE + 0x14000;    // 2048 words
inline constexpr hw::addr_t ERR_RECORDS = FPGA_BASE + 0x16000;  // 256 words (versions 0xF116, 0xF117)
inline constexpr hw::addr_t SX_PAGE_RAM = FPGA_BASE + 0x18000;  // 0x4800 bytes (Stratoflux FPGAs)
inline constexpr u32 PAGE_RAM_WORDS = 2048;
inline constexpr u32 ADDR_RAM_WORDS = 16;
inline constexpr u32 ERR_RECORD_WORDS = 256;
inline constexpr u32 SX_PAGE_RAM_BYTES = 0x4800;

// Stratoflux engine (fixed addresses).
inline constexpr hw::addr_t SX_BASE = 0xFA800000;
inline constexpr hw::addr_t SX_SIZE = 0x30000;
inline constexpr hw::addr_t SX_CTRL = 0xFA800218;
inline constexpr hw::addr_t SX_COUNT = 0xFA800228;
inline constexpr hw::addr_t SX_COUNT2 = 0xFA800240;
inline constexpr hw::addr_t SX_READ_WINDOW = 0xFA824000; // reads the Stratoflux page memory

} // namespace sim::addr
