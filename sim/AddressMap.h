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

// Registers that the host hands out (HwRegAddrGet and the address getters).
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

// Stratoflux engine (fixed addresses).
inline constexpr hw::addr_t SX_BASE = 0xFA800000;
inline constexpr hw::addr_t SX_SIZE = 0x30000;

} // namespace sim::addr
