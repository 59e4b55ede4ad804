// The device definition records: what one build of the module knows about its NAND device.
#pragma once

#include "platform/types.h"

// Device parameters. Option words reserved1..reserved4 carry device-specific bits.
struct DEVPARMS {
    u32 first_word;
    u32 adapter;            // programmer socket adapter number
    u8 byte8;
    u8 byte9;
    u16 manufacturer_id;    // expected maker code (first Read-ID byte)
    u16 device_id;          // expected device code (second Read-ID byte)
    u8 data_width;          // bus width in bits, 8 or 16
    u8 byte15;
    u32 image_size;         // bytes of the device image
    u32 sector_count;       // entries of DEVSECTORS
    u16 pin_count;          // entries of DEVPINS
    u16 voltage_vcc;        // centivolts
    u16 voltage_vpp;
    u16 voltage_vih;
    u16 voltage_ref;
    u16 pad34;
    u32 erase_poll_count;   // status polls for one block erase
    u32 prog_poll_count;    // status polls for one page program
    u32 word44;
    u32 reserved1;
    u32 reserved2;
    u32 reserved3;
    u32 reserved4;
    u16 voltage_vcc_high;
    u16 voltage_vpp_high;
    u16 voltage_vih_high;
    u16 voltage_vcc_low;
    u16 voltage_vpp_low;
    u16 voltage_vih_low;
    u16 voltage_vcc_prog;
    u16 voltage_vpp_prog;
    u16 voltage_vih_prog;
    u16 pad82;
};

// One package pin: the host's signal code and the pin kind.
struct DEVPINS {
    u32 signal;
    u32 kind;
};

// One sector of the host's image: first and last image byte (inclusive).
struct DEVSECTORS {
    u32 first;
    u32 last;
};

struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// Parameters of the NAND algorithm.
struct VuvArazParams {
    u32 blocks;         // device blocks
    u32 image_blocks;   // blocks of the image address range
    u32 pages;          // pages per block
    u32 max_bad_blocks; // default of "BB: max allowed"
    u32 main_size;      // main-area bus words per page
    u32 spare_size;     // spare-area bus words per page
    u32 ale_style;      // address-cycle style 0..7
    u32 read_timeout;   // status polls for reads
    u32 busy_timeout;   // status polls after a reset and other busy waits
};

struct VuvArazParamsPins : VuvArazParams {
    u32 pin_we;
    u32 pin_re;
    u32 pin_ale;
    u32 pin_cle;
    u32 pin_ce;
    u32 pin_se;
    const char* bb_scheme_key; // NULL: "Bad block handling type"
    u32 blk_offset;            // added to device blocks in the host's sector numbering
    u8 byte68;
    u8 wait_states;            // FPGA access wait states 0..7
    u8 byte70;
    u8 byte71;
};

struct NandDieInfo {
    u32 die_device_id; // device code the die answers
    u32 die_ce_pin;    // chip-enable pin code of the die
    u32 die_first_blk; // device blocks of the die, inclusive
    u32 die_last_blk;
    u8 unused[16];
};

struct NAND_OTP_Sector {
    u32 otp_sector; // host sector number (index into DEVSECTORS)
    u32 otp_block;  // device block the OTP page is addressed with
    u32 otp_page;   // page within that block
    u32 otp_column; // bus-word column where the sector's data starts
};

struct NAND_OTP_Info {
    u32 otp_count;
    u8 otp_cmd_len;
    u8 otp_cmds[14];
    u8 otp_flags;        // bit 0: read confirm; bit 1: program confirm
    u8 otp_read_confirm;
    u8 otp_prog_confirm;
    u8 unused[14];
    const NAND_OTP_Sector* otp_sectors_p;
};

// Option-word bits.
namespace devopt {
// reserved1
inline constexpr u32 R1_MARK_FROM_WORD = 0x8000;
inline constexpr u32 R1_MARK_COLUMN = 0x7FFF;
// reserved2
inline constexpr u32 R2_LARGE_PAGE = 0x11;
inline constexpr u32 R2_READ_CONFIRM_AGAIN = 0x10;
inline constexpr u32 R2_ADDR_IRQ_MASKED = 0x100;
inline constexpr u32 R2_STATUS_EACH_PAGE = 0x1000;
inline constexpr u32 R2_CE_TOGGLE_ADDR = 0x10000;
inline constexpr u32 R2_CE_TOGGLE_ID = 0x20000;
inline constexpr u32 R2_READY_BIT_GIVEN = 0x800000;
inline constexpr u32 R2_READY_BIT_SHIFT = 20;
inline constexpr u32 R2_ID_LOW_BYTE = 0x1000000;
// reserved3
inline constexpr u32 R3_RESET_BEFORE_PROGRAM = 0x1;
inline constexpr u32 R3_ID_RESET = 0x2;
inline constexpr u32 R3_RESET_BEFORE_READ = 0x4;
inline constexpr u32 R3_NO_RESET_AFTER_ERASE = 0x8;
inline constexpr u32 R3_RESET_AFTER_VERIFY = 0x10;
inline constexpr u32 R3_FF_BEFORE_STATE = 0x20;
inline constexpr u32 R3_RESET_BEFORE_MARK = 0x40;
inline constexpr u32 R3_BUSY_POLL_SHIFT = 8;
inline constexpr u32 R3_BUSY_POLL_MASK = 0xF00;
// reserved4
inline constexpr u32 R4_ERASE_BY_MAP = 0x1;
inline constexpr u32 R4_STATUS_EVERY_POLL = 0x2;
inline constexpr u32 R4_FORCE_STD = 0x4;
inline constexpr u32 R4_MARK_LAST_PAGE = 0x10;
inline constexpr u32 R4_MARK_LAST_BUT_ONE = 0x20;
inline constexpr u32 R4_MARK_PAGE0 = 0x40;
inline constexpr u32 R4_MARK_00_IS_BAD = 0x80;
inline constexpr u32 R4_DIES_SHIFT = 8;
inline constexpr u32 R4_DIES_MASK = 0xF00;
inline constexpr u32 R4_DIE_RELATIVE = 0x1000;
inline constexpr u32 R4_MARK_PAGE1 = 0x2000;
inline constexpr u32 R4_VERIFY_IRQ_MASKED = 0x40000000;
inline constexpr u32 R4_VIH_FIRST = 0x80000000;
} // namespace devopt

// Busy-poll delay of option word 3: 50 x 2^n - 50 microseconds.
inline constexpr u32 busy_poll_delay_us(u32 reserved3)
{
    const u32 n = (reserved3 & devopt::R3_BUSY_POLL_MASK) >> devopt::R3_BUSY_POLL_SHIFT;
    return 50u * (1u << n) - 50u;
}

// Ready bit of the status byte: 0x40 unless option word 2 names another position.
inline constexpr u16 ready_bit(u32 reserved2)
{
    if (reserved2 & devopt::R2_READY_BIT_GIVEN)
        return static_cast<u16>(1u << ((reserved2 >> devopt::R2_READY_BIT_SHIFT) & 7));
    return 0x40;
}

