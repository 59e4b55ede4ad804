// The NAND algorithm's access to the NAND bus of the four sockets through the programmer FPGA.
//
// Software bus cycles: the control lines are bits of the bus-control register; command,
// address and data cycles go through the 16-bit gang data port, which reaches every enabled
// socket at once; values that differ per socket go through the four per-socket value
// registers; a compare read answers the mask of sockets whose word differs from the expected
// value. The FPGA's version tells whether its page state machine and Stratoflux engine exist.
//
// One object per module, in the aligned buffer pool: CreateObj, Initialize at every algorithm
// Initialize, DeleteObj when the algorithm object goes. Errors go to the host's ExceptionThrow
// with the source file "..\NANDAPI"; the destructor restores the hardware defaults and lets
// such an error pass on.
#pragma once

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "core/NAND_API_PARMS.h"
#include "platform/hw.h"
#include "platform/types.h"

class NANDHardwareAPI {
public:
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    virtual ~NANDHardwareAPI() noexcept(false);
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    int Initialize(FlashProgAPI* host, bool legacyPinMode);
    bool SpeedUpInstalled() const { return m_SpeedUp; }
    bool IsDUTSpecificCESupported() const { return m_SpeedUp && m_FPGARevision >= 5; }
    bool IsSXSupported() const { return m_SXRevision >= 2 || m_FPGAVersion == 0xF117; }
    // A Stratoflux FPGA: its page memory is the engine's, and the engine sits beside the state
    // machine.
    bool IsStratofluxFPGA() const { return m_FPGAVersion == 0xF112 || m_FPGAVersion == 0xF117; }
    [[noreturn]] void ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* message);

    // The FPGA as Initialize found it, and the bit-error settings it read.
    u16 FPGAVersion() const { return m_FPGAVersion; }
    u8 FPGARevision() const { return m_FPGARevision; }
    u8 SXRevision() const { return m_SXRevision; }
    bool HasBitErrRecords() const { return m_ErrBRecord_p.address() != 0; }
    u8 ErrBitsAllowedPerSector() const { return m_ErrBitsAllowedPerSector; }
    u8 SectorStructure() const { return m_SectorStructure; }
    u8 DataWidth() const { return m_DataWidth; }

    // --- pins ---
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetDataPins(unsigned short value, bool write);
    void RestoreHWDefaults();

    // --- software bus cycles; every enabled socket sees each cycle ---
    void SetCLE(bool on) { on ? m_BUS_CTRL_REG.set_bits(m_CleBit) : m_BUS_CTRL_REG.clear_bits(m_CleBit); }
    void SetALE(bool on) { on ? m_BUS_CTRL_REG.set_bits(m_AleBit) : m_BUS_CTRL_REG.clear_bits(m_AleBit); }
    void CmdWrite(u16 cmd)
    {
        SetCLE(true);
        m_GANG_SKT_REG.write(cmd);
        SetCLE(false);
    }
    void AddrWrite(u16 addr)
    {
        SetALE(true);
        m_GANG_SKT_REG.write(addr);
        SetALE(false);
    }
    void DataWrite(u16 data) { m_GANG_SKT_REG.write(data); }
    // Bit i set: socket index i drove a word that differs from the compare value in a bit that
    // is clear in the compare mask.
    u16 CompareRead() { return m_GANG_SKT_REG.read(); }
    u16 SingleDataRead() { return m_SINGLE_SKT_REG.read(); }

    void AddrWriteSet(unsigned short addr[4]);
    void DataWriteSet(unsigned short data[4]);
    u16 DataCompareSet(unsigned short expected[4]);
    void DataWriteBuff8(unsigned char* buf, u32 n);
    void DataWriteBuff16(unsigned short* buf, u32 n);
    u32 DataCompareBuff8(unsigned char* buf, u32 n);
    u32 DataCompareBuff16(unsigned short* buf, u32 n);
    // With a budget of differing bits per socket: the result names the sockets over budget;
    // firstFail[i] (may be null) = element index | (count << 24) where socket i went over.
    u32 DataCompareBuff8(unsigned char* buf, u32 n, int maxBits, u32* firstFail, int* bitCount);
    u32 DataCompareBuff16(unsigned short* buf, u32 n, int maxBits, u32* firstFail);

    // --- page state machine (FPGAs with SpeedUpInstalled) ---
    // Set-up at initialisation and before every power-up.
    void SetFPGADefaults();
    void SM_InitNandParameters(NAND_API_PARMS* p);
    // Reset to idle with empty results.
    void SM_Clear();
    // The five address cycles of a page, into address set 1 (second false) or set 2: word k is
    // cycle k, its bits 8i..8i+7 socket index i's byte.
    void SM_SetNandAddr(const u32 addr[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    // Hands the data lines and the pins to the state machine (the paths pass mux 2, input 1).
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    // nBytes of a page into the page memory, or into its spare place (second half).
    void CopyData2BRAM(const unsigned char* src, bool spare, u32 nBytes);
    // Start a transfer of count bus words from the page memory (or its spare place).
    void SM_DataWriteBuff8(u32 count, bool spare);
    u32 SM_DataCompareBuff8(u32 count, bool spare, bool mode);
    // Wait for the transfer: 0 good; a compare answers the sockets that differ; a timeout 0xFF
    // or, for sockets whose device failed or timed out, m | (m << 4). With `compared`, a program
    // transfer also hands back its compare result: the sockets whose page the interleaved
    // verify read back differently.
    u8 SM_ProgData_GetResult(u8* compared = nullptr);
    u8 SM_VerData_GetResult();
    // The bit-error summary of the last compare (byte i = socket index i); with per-sector
    // checking, counts[sector][socket] (BITERR_SECTORS rows) grow by the recorded bit errors.
    static constexpr u32 BITERR_SECTORS = 16;
    u32 GetBitErrStatus(unsigned char (*counts)[4], unsigned short mainBytes, unsigned short spareBytes);
    // Self-test of the registers and memories, run by Initialize.
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // --- Stratoflux engine: what the state machine's switches need ---
    void SX_DataInputSel(int input);
    void SX_SetBRAM_Mux(int mux);

    // --- Stratoflux engine: loads of the host's mass-storage stream into its page memory ---
    // Starts a transfer of count bus words of the state machine, fed from the engine's page
    // memory at byte address ramAddr (taken modulo the page memory): op 3 programs, ops 5 and 1
    // compare (control bit 0x200 for mode true, 0x400 for false); with setCount the engine's byte
    // counts are set to the transfer's bytes; `spare` selects address set 2.
    void SX_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramAddr, bool mode, bool setCount, bool spare);
    // nBytes (whole words) of the page memory from byte address ramAddr on, through its read
    // window, wrapping at its end.
    void SX_CopyBRAMBuffer(unsigned char* dst, u32 nBytes, u32 ramAddr, bool setCount);
    // Loads `pages` units of 512 bytes of the stream at the engine's page-memory address.
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageSetNumPages(int pages);
    // Waits until the engine's load is done; an engine error is error 553.
    void SD_MassStorageWaitDone();
    void SX_MassStorageSetBRAMAddr(u32 byteAddr);
    void SX_MassStorageSetAddrWrapMode(int mode);
    // 1 when the engine's last pre-load went into its second buffer (page memory from 0x2000).
    int SX_MassStorageGetCurrentBRAMBuffer();
    // Address wrap off, the data lines back from the state machine, 16 pages per load.
    void SX_Reset();

    // The self-test pattern is module-wide; a freshly loaded module starts it anew.
    static void ResetSelfTestPattern();

private:
    NANDHardwareAPI() = default;
    void ClassifyFPGA();
    void ReadBitErrorSettings();
    void EnsurePhapi();
    void PerSocketWrite(const unsigned short values[4], bool address);
    // Bus words of a buffer to the gang data port, one cycle each; and compared with the
    // compare register, one cycle each, answering the sockets that differed in any of them.
    template <class T>
    void WriteWords(const T* buf, u32 n);
    template <class T>
    u32 CompareWords(const T* buf, u32 n);
    template <class T>
    u32 CompareBudget(const T* buf, u32 n, int maxBits, u32* firstFail, int* bitCount, u16 bits);
    void SM_StartTransfer(u32 count, bool spare, u32 startBit);
    u32 SM_WaitResult(u32 polls, const char* who, u32* compareResult);
    u32 BitErrSector(u32 position, u16 mainBytes, u32 sectorSize);

    static constexpr const char* SOURCE_FILE = "..\\NANDAPI";

    hw::Reg16 m_SINGLE_SKT_REG;
    hw::Reg16 m_GANG_SKT_REG;
    hw::Reg16 m_COMPARE_REG;
    hw::Reg32 m_BUS_CTRL_REG;
    hw::Reg16 m_DUT_ADDR_REG[4];
    hw::Reg16 m_DUT_DATA_REG[4];
    hw::Reg16 m_DATA_MASK_REG;
    hw::Reg16 m_NAND_MODE_REG;
    hw::Reg16 m_PIN_FUNC_REG;
    hw::Reg32 m_IO_CTRL_REG;
    hw::Reg16 m_PIN_CFG_REG;
    hw::Reg16 m_SKT_MODE_REG;
    hw::Reg32 m_PIN_SEL_REG;
    u32 m_PinSwitchBits = 0;
    u32 m_PinModeBits = 0;
    u32 m_AleBit = 0;
    u32 m_CleBit = 0;
    FlashProgAPI* m_FlashProgApi_p = nullptr;
    PIN_NAME_E m_pinCE{}, m_pinWE{}, m_pinRE{}, m_pinALE{}, m_pinCLE{};
    u16 m_FPGAVersion = 12;
    u8 m_FPGARevision = 0;
    u8 m_SXRevision = 0;
    u8 m_DataWidth = 8;
    bool m_LegacyPinMode = false;
    bool m_SpeedUp = false;
    u8 m_ErrBitsAllowedPerSector = 0;
    u8 m_SectorStructure = 0;

    // Page state machine and Stratoflux engine registers, from the FPGA base.
    hw::Reg32 m_FPGA_BRAM_p;
    hw::Reg32 m_SM_ADDR_RAM_p;
    hw::Reg32 m_FPGA_BRAM3_p;
    hw::Reg32 m_SM_CTRL_REG;
    hw::Reg32 m_SM_CFG_REG;
    hw::Reg32 m_SM_LEN_REG;
    hw::Reg32 m_SM_COMP_Q_REG;
    hw::Reg32 m_SM_DATA_SWITCH_REG;
    hw::Reg32 m_SM_PIN_SWITCH_REG;
    hw::Reg32 m_SM_PIN_MODE_REG;
    hw::Reg32 m_SM_BITERR_REG;
    hw::Reg32 m_ErrBRecord_p;
    hw::Reg32 m_SM_BUSYWAIT_REG;
    hw::Reg32 m_SM_RAM_OFS_REG;
    hw::Reg32 m_SX_BRAM_ADDR_REG;
    hw::Reg32 m_SX_CTRL_REG;
    hw::Reg32 m_SX_COUNT_REG;
    hw::Reg32 m_SX_COUNT2_REG;
    u32 m_DataSwitchMask = 0;
    u32 m_SpareRamOfs = 0;
    u32 m_SXSpareOfs = 0;
};
