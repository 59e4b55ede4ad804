// The host programming system's interface, as this module calls it. The host supplies one
// object; its operations keep the order of the host's table.
#pragma once

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"
#include "platform/hw.h"
#include "platform/types.h"

// Pin codes of the host. The module passes the device definition's codes through; the few it
// interprets itself are named.
enum PIN_NAME_E : u32 {
    PIN_CE_LEGACY = 8,
    PIN_POWER_CTRL = 12,
    PIN_CLE = 0xA4,
    PIN_ALE = 0xA5,
    PIN_WE = 0xA6,
    PIN_RE = 0xA7,
    PIN_SE = 0xA9,
    PIN_179 = 179,
};

enum PIN_LEVEL_E : u32 {
    PIN_LOW = 0,
    PIN_HIGH = 1,
};

// Selectors of HwRegAddrGet.
enum HWREG_E : int {
    HWREG_ADDR_DUT0 = 0,
    HWREG_ADDR_DUT1 = 1,
    HWREG_ADDR_DUT2 = 2,
    HWREG_ADDR_DUT3 = 3,
    HWREG_BUS_CTRL = 4,
    HWREG_SKT_MODE = 5,
    HWREG_SKT_CTRL = 6,
    HWREG_DATA_MASK = 7,
    HWREG_IO_CTRL = 8,
    HWREG_PIN_CFG = 9,
    HWREG_FPGA_VERSION = 12,
    HWREG_DATA_DUT0 = 13,
    HWREG_DATA_DUT1 = 14,
    HWREG_DATA_DUT2 = 15,
    HWREG_DATA_DUT3 = 16,
    HWREG_PIN_FUNCTION = 21,
    HWREG_NAND_MODE = 26,
};

// Operations of MassStorageCtrl.
enum MSCTRL_E : int {
    MSCTRL_QUERY = 1,
    MSCTRL_UPDATE = 2,
    MSCTRL_SEEK = 3,
};

class FlashProgAPI {
public:
    virtual ~FlashProgAPI() = default;

    // Supplies in hundredths of a volt (0 off); `last` is 1 on the last call of a power sequence.
    virtual void VccSet(u16 centivolts, int last) = 0;
    virtual void VppSet(u16 centivolts, int last) = 0;
    virtual void VihSet(u16 centivolts, int last) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    // Nonzero: the user or the host wants the running operation stopped.
    virtual int SysEvtChk() = 0;
    virtual void PinModeSet(PIN_NAME_E pin, int mode, int idle_level) = 0;
    virtual void DelayUs(u32 us) = 0;
    virtual void DelayMs(u32 ms) = 0;
    virtual hw::addr_t SktBaseAddrGet() = 0;
    virtual hw::addr_t GangSktBaseAddrGet() = 0;
    virtual hw::addr_t ComparePortGet() = 0;
    virtual hw::addr_t CompareMaskPortGet() = 0;
    virtual hw::addr_t SingleSktBaseAddrGet() = 0;
    // 18: the image size in bytes, as decimal text.
    virtual const char* JobInfoGet(int id) = 0;
    // 8: the byte order of 16-bit data.
    virtual int HostOptionGet(int option) = 0;
    virtual void NandPinsSet(int count, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle) = 0;
    // Fails the sockets of the mask (bit i = socket index i). 0: stop the operation.
    virtual int SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address, u32 data) = 0;
    // List 0 is the erase list, 1 the program list.
    virtual int SectorSelectGet(int list, u32 sector) = 0;
    virtual void SectorSelectSet(int list, u32 sector, bool selected) = 0;
    virtual void BusTimingSet(int timing) = 0;
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* p) = 0;
    // Nonzero when the job has the numeric setting; the value is then stored.
    virtual int SFValueGet(const char* key, u32* value) = 0;
    // Nonzero when the job has the text or byte setting; *data is then a host buffer that the
    // caller returns with MemFree.
    virtual int SFDataGet(const char* key, void** data) = 0;
    virtual void EventLogPost(const char* text) = 0;
    virtual int PinValidGet(PIN_NAME_E pin) = 0;
    // Reports an error; never returns to the caller.
    [[noreturn]] virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) = 0;
    // State 1 active or 4 disabled, for socket number 1 to 4 (socket index i is number 4 - i).
    virtual void SocketStateSet(int state, int socket_number) = 0;
    // Word 0: the host's running operation (3 program, 10 program with verify, 13 verify).
    virtual const int* CurrentOperationGet() = 0;
    virtual int SocketStateGet(u16 socket_number) = 0;
    virtual u32 WorkSpaceGet(void** start) = 0;
    // Copies image bytes from the image offset into info->beg_data_p; answers the bytes copied.
    virtual u32 ImageBufGet(u32 image_offset, ImagePageInfo* info, u32 length) = 0;
    virtual void ReadPhaseSet(int phase) = 0;
    virtual hw::addr_t HwRegAddrGet(int selector) = 0;
    virtual void BBScanDoneSet(int done) = 0;
    virtual void PowerUpDoneSet(int done) = 0;
    virtual void SectorSelectCommit() = 0;
    // 1: a program job.
    virtual int JobTypeGet() = 0;
    // The host's mass-storage image stream. Nonzero: done.
    virtual int MassStorageCtrl(int op, u64* state, u64* position, u64* extra) = 0;
};

// The host interface as the START signal delivers it.
using ProgAPI = FlashProgAPI;

// Host socket numbers run from 4 down to 1 as the socket index runs from 0 to 3.
inline constexpr int socket_number(int index) { return 4 - index; }
inline constexpr int socket_index(int number) { return 4 - number; }

// Running operations of CurrentOperationGet; CUROP_NONE: the job neither programs nor verifies.
inline constexpr int CUROP_NONE = 0;
inline constexpr int CUROP_PROGRAM = 3;
inline constexpr int CUROP_PROGRAM_VERIFY = 10;
inline constexpr int CUROP_VERIFY_READBACK = 13;

// Socket states of SocketStateSet / SocketStateGet.
inline constexpr int SKT_STATE_ACTIVE = 1;
inline constexpr int SKT_STATE_DISABLED = 4;
