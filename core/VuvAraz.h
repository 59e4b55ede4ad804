// The standard NAND algorithm: the one algorithm object of the module.
//
// It is built in the aligned buffer pool by the device unit's AlgoCreate and then driven by the
// host: Initialize once per job (settings, the bus access object, the bad-block scheme, the
// buffers), PowerUp (supplies, ID check, bad-block scan, the scheme's evaluation), the device
// operations, PowerDown. The state the operations share is kept in the members below, under
// the names the rest of the algorithm uses.
//
// The source is split by concern: VuvAraz_object.cpp (construction, destruction, queries),
// VuvAraz_init.cpp (Initialize), VuvAraz_primitives.cpp (dies, sockets, resets, busy waits,
// command and address cycles, block translation, failure reports), VuvAraz_idcheck.cpp,
// VuvAraz_bbmark.cpp (mark pages and the special bad-block-mark descriptor),
// VuvAraz_power.cpp (power-up and power-down) and VuvAraz_scan.cpp (the bad-block scan).
#pragma once

#include <array>
#include <memory>
#include <new>

#include "FlashAlg64.h"
#include "bbm/BadBlockMgr.h"
#include "core/NANDHardwareAPI.h"
#include "core/NAND_API_PARMS.h"
#include "core/HostBuffer.h"

namespace vuvaraz {
// Source file named in the algorithm's errors and event-log texts.
inline constexpr const char* kFile = "..\\vuvaraz";

// Error lines.
inline constexpr u16 kLinePinSE = 968;
inline constexpr u16 kLineNoBusObject = 1459;
inline constexpr u16 kLineNoPrimaryInfo = 1506;
inline constexpr u16 kLineNoSecondaryInfo = 1515;
inline constexpr u16 kLineNandApiInit = 1527;
inline constexpr u16 kLineInitFailed = 1686;
inline constexpr u16 kLinePageBitsFpga = 1718;
inline constexpr u16 kLinePageBitsMax = 1723;
inline constexpr u16 kLineSpecialFlag = 1758;
inline constexpr u16 kLineFill00 = 1771;
inline constexpr u16 kLineVerifyAfterProg = 1813;
inline constexpr u16 kLineVerifyLevel = 1830;
inline constexpr u16 kLineNoPageBuf = 1836;
inline constexpr u16 kLinePageFreeStatus = 1870;
inline constexpr u16 kLineLastFreeSpace = 1874;
inline constexpr u16 kLinePreProgFlags = 1890;
inline constexpr u16 kLineMarkStyle = 1907;
inline constexpr u16 kLineNoDieInfo = 1954;
inline constexpr u16 kLineBlockRange = 3890;
inline constexpr u16 kLineAleStyle = 3966;
inline constexpr u16 kLineTablePages = 4300;
inline constexpr u16 kLineCompData = 4310;
inline constexpr u16 kLineCompMask = 4312;
inline constexpr u16 kLineCompResult = 4314;
inline constexpr u16 kLineZeroPage = 4330;
inline constexpr u16 kLineNoDescriptor = 4340;
inline constexpr u16 kLineBlockBad = 4360;
inline constexpr u16 kLineResetBeforeScan = 4076;
inline constexpr u16 kLineScanFailed = 4091;
inline constexpr u16 kLineMemoryLeak = 4109;
inline constexpr u16 kLineReportBadBlock = 4124;
inline constexpr u16 kLineBadBlocksRead = 4139;
inline constexpr u16 kLineResetAfterScan = 4146;
inline constexpr u16 kLineNotPoweredUp = 4160;
inline constexpr u16 kLineNoStateMachine = 4170;

// Build date and time of the algorithm, as Initialize announces it.
inline constexpr const char* kBuildDate = "Jan 03 2023";
inline constexpr const char* kBuildTime = "11:24:08";

// Adapters of the programmer family that drive the NAND pins in the legacy pin mode, and the two
// adapters on which power-up leaves pin 179 alone.
inline constexpr u32 kLegacyPinAdapters[26] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                               34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 54};
inline constexpr u32 kPin179Adapters[2] = {71, 72};

// NAND commands.
inline constexpr u8 CMD_READ = 0x00;
inline constexpr u8 CMD_PROGRAM_CONFIRM = 0x10;
inline constexpr u8 CMD_READ_CONFIRM = 0x30;
inline constexpr u8 CMD_READ_SPARE = 0x50; // small-page devices: read from the spare area
inline constexpr u8 CMD_STATUS = 0x70;
inline constexpr u8 CMD_PROGRAM = 0x80;
inline constexpr u8 CMD_READ_ID = 0x90;
inline constexpr u8 CMD_RESET = 0xFF;

// Entries of the built-in mark descriptor of 16-bit small-page devices.
inline constexpr u32 kBuiltInMarkEntries = 33;
// The end code of a special bad-block-mark descriptor.
inline constexpr u16 kMarkEnd = 15;
} // namespace vuvaraz

class VuvAraz : public FlashAlg64 {
public:
    // The scheme lives in the aligned buffer pool and goes back there through DeleteObj.
    struct SchemeDeleter {
        void operator()(BadBlockMgr* s) const { s->DeleteObj(); }
    };
    using SchemePtr = std::unique_ptr<BadBlockMgr, SchemeDeleter>;

    // Result of DisableAllDutsExcept: which sockets it switched off.
    using SocketFlags = std::array<bool, 4>;

    // --- construction ---

    // The object in the aligned buffer pool; NULL when no object could be made (the pool had no
    // room, or the device description is refused while no host is there to report it to).
    static VuvAraz* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg,
                              u32 dieAvailStart, u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd,
                              u32 wholeAvailSize, bool use8BitMarking);
    // The same with the device's OTP description and die list (either may be NULL).
    static VuvAraz* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg,
                              u32 dieAvailStart, u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd,
                              u32 wholeAvailSize, bool use8BitMarking, const NAND_OTP_Info* otp,
                              const NandDieInfo* dies);
    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
    // Pool objects are destroyed by KXAlgorithm::AlgorithmDestruct, never by delete.
    static void operator delete(void*) {}

    VuvAraz(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg, u32 dieAvailStart,
            u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd, u32 wholeAvailSize, bool use8BitMarking,
            const NAND_OTP_Info* otp = nullptr, const NandDieInfo* dies = nullptr);
    ~VuvAraz() noexcept(false) override;

    // The unit-wide data (the built-in mark descriptor, the Stratoflux switch) as at module load.
    static void ResetUnitState();

    // --- host operations ---
    void Initialize() override;
    ALGO_TYPE_E AlgoTypeGet() override;
    u32 PowerUp() override;
    u32 PowerDown() override;
    bool IDCheck() override;
    u32 Protect() override;
    u32 VerifySecProt() override;
    u32 ReadSecProt() override;
    bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out) override;

    // --- operations appended to the image-paging table, in their order ---
    virtual bool IDCheckNoDieSwitch(const char* prefix);
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    // ProgStatusCheck, GetProgResult, EraseBlock (three arguments), ProgramBlock_Std,
    // ProgramBlock_SM, VerifyBlock_Std, VerifyBlock_SM and PreProgVeriBlocks take their places
    // here with the program, verify, erase and pre-programming paths.
    virtual void PreProgVeriBlocksFlagRestore();
    // BlankCheckOTP, ProgramOTP, VerifyOTP and ReadOTP take their places here with the OTP area.
    virtual u32 BlockNumTranslate(u32 b, u32* physical, u32* dieblocks, u32* dies);
    virtual bool MisCompare(DEV_OP_E op, u8 mask, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, const u32* list);
    virtual bool SwitchToDie(u32 die, const u32* ids);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int n);

    // --- device primitives ---
    u32 DieCount() const;
    bool SetDutsState(u32 keep);
    void DisableAllDutsExcept(int index, SocketFlags& was_active);
    u8 ResetDevice();
    int ResetDie();
    int BusyWait(int polls, DEV_OP_E op, u32 address, bool report);
    static int GetSocketEnumFromWord(u16 n);
    void InitAPIParams(NAND_API_PARMS* p);
    int BlkAddSet(u8 cmd, bool repeat, u32 b, const u32 dieblocks[4], u32 page, u32 polls, bool rowOnly);
    static u32 DeviceAddrCompute(u32 block, u32 page) { return (block << 12) | page; }
    // The bytes of a page address in the order the device takes them, for address style
    // `style`; answers how many cycles the style sends (0 for a style above 7).
    static u32 AddressBytes(u32 style, u32 column, u32 row, u8 out[6]);
    void GenerateDevAddr(const u32 dieblocks[4], u32 page, u32 out[5]) const;
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const data[4]);
    int PageProgramDut(int k, u32 b, const u32 dieblocks[4], u32 page, const u8* data, u32 words);
    void PageProgramGang(const u8* data, u32 words);
    u8 QueryExpOnChipECCState(u32 b);
    void SetChipECC(u8 state) { m_ChipECCState = state; }

    // --- ID check ---
    bool IDCheckLoop(int n);

    // --- bad-block marks and the scan ---
    // Evaluates a special bad-block-mark descriptor against the words the devices put out, from
    // the word the read command addressed on; looks at no more than `limit` entries of the list (a
    // list that reaches the limit ends there). Answers the sockets whose mark shows a bad block.
    u16 SpecialBBmarkCompare(const u16* descriptor, u32 limit);
    int BadBlockMemUpdate(u8* info);
    bool IsBlockBad(u32 socket, u32 block);
    void AddNewBadBlocksToTable(u8* info);

    // Device operations call this first: they refuse to run on devices whose bad blocks the last
    // power-up did not establish (error 553).
    void RequirePoweredUp();
    bool PowerUpCompleted() const { return m_bPowerUpComplete; }

    // Unit-wide data.
    static u16 default_BBmark_16bitsmallpage[vuvaraz::kBuiltInMarkEntries];
    // Set when "BB: mark position" has rebuilt the built-in descriptor: its entries then count from
    // the first word of the spare area.
    static bool bBBmarkFromSpareStart;
    static u8 bDisable_SX;
    static constexpr const char* strSFVerfiyAfterProg = "Verify After Programming";
    static constexpr const char* strSFVerfiyLevel = "Verify Level";

    // --- state shared by the algorithm's operations ---
    SchemePtr m_bb_mgr_p;
    NANDHardwareAPI* m_NandApi_p = nullptr;
    u32 m_AleStyle;
    u32 m_DevBlocks;
    u32 m_ImgBlocks;
    u32 m_BlkBadMax;
    u64 m_DieAvailStart, m_DieUserStart, m_WholeAvailSize, m_DieAvailEnd, m_DieUserEnd;
    u64 m_BlkOffset;
    u64 m_SxSeekPos = ~u64{0};
    const NAND_OTP_Info* m_OTPInfo_p = nullptr;
    u32 m_PagesPerBlk;
    u32 m_MainSize, m_SpareSize;
    u32 m_PageWords = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout;
    u32 m_busy_timeout;
    u32 m_WaitStates;
    u32 m_ErrBitsAllowedPerPage = 0;
    u32 m_PageErrorBitsAllowed = 0;
    u32 m_pdwErrorBitsAllowLeftInBlock[4] = {};
    u32 m_ErrBitsAllowedPerChip = 0;
    u32 m_pErrorBitsAllowLeftPerChip[4] = {};
    u32 m_BitErrCnt[4][4] = {}; // [class 1..4][socket index]
    PIN_NAME_E m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_BBSchemeKey;
    u16 m_DataMask = 0;
    u16 m_ReadyBit = 0x40;
    u8 m_DataWidth;
    u32 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyStep = 1;
    bool m_bUse8BitBadBlockMarking;
    bool m_bLegacyPins = false;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bInitialized = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetBeforeProgram = false, m_bResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bReadSinceScan = false;
    bool m_bImageBBMarkChecked = false;
    HostBuffer<u8> m_PrimaryBadBlockInfo_p, m_SecondaryBadBlockInfo_p;
    hw::Reg16 m_ReadBackReg_p[4];
    int m_MarkBadResult = 2;
    std::unique_ptr<int[]> m_NewBadCnt_p;
    std::unique_ptr<u32*[]> m_NewBadList_p;
    HostBuffer<u8> m_PageBuf_p;
    int m_NewBadBlkCnt = 0;
    std::unique_ptr<u8[]> m_SavedBadBlockInfo_p;
    u32 m_DisabledDuts = 0;
    const NandDieInfo* m_DieInfo_p = nullptr;
    u8 m_FirstOpFlags = 0xFF;
    u32 m_BBHandlingType = 0;
    bool m_bFill00InitialBB = false;
    HostBuffer<u8> m_pPageFreeStatus;
    HostBuffer<u16> m_pBlockLastFreeSpaceBgnPage;
    bool m_bSkipFreePages = false, m_bSkipLastFreeSpace = false;
    u32 m_uSdelayBusyPoll = 0;
    u32 m_BBMarkStyle = 0;
    u32 m_BBDetection = 0;
    HostBuffer<u8> m_PreProgFlags_p;
    u8 m_ChipECCState = 0xF0;
    bool m_bHardwareECC = false;
    bool m_bCloseSafetyIDCheck = false;
    u32 m_ExtraIDCount = 0;
    u16 m_ExtraIDs[10] = {};
    u32 m_BBFlagType = 0;
    u32 m_SpecialBBFlag = 0;
    // The power-up established the bad blocks of the devices now in the sockets.
    bool m_bPowerUpComplete = false;

private:
    void CtorInit();
    // Reports an error to the host; does not return.
    [[noreturn]] void Fail(u32 code, u16 line, const char* message) const;
    void RequireInitialized() const;
    int ActiveMask() const;
    bool LargePage() const;
    bool Legacy(u32 adapter) const;
    // Power-up and power-down hold pin 179 low, except on two adapters.
    bool DrivesPin179() const;
    void PinCE(PIN_LEVEL_E level) { m_NandApi_p->PinSet(m_pinCE, level); }
    void ToggleCE()
    {
        PinCE(PIN_HIGH);
        PinCE(PIN_LOW);
    }
    // One address cycle with a byte per socket, with interrupts masked when the device asks so.
    void AddressCycle(unsigned short bytes[4]);
    // The state machine of an accelerated FPGA is set up or reset here.
    void StateMachineSetUp();
    void StateMachineReset();

    // Initialize, in its steps.
    void InitReadLimits();
    void InitCreateScheme();
    void InitReadSettings();
    void InitBuffers();
    void InitDetection();
    void InitDies();
    void InitStratoflux();
    void InitExtraIDs();

    // Power-up, in its steps; false ends the power-up.
    bool PostPowerUpScan();
    void PostEarlyEnd(const char* text, u16 line);

    // The scan's parts.
    struct ScanState;
    enum class ScanEnd { Complete, ReadFailed, IdFailed, Abort };
    void TableScan(ScanState& st);
    void PageCheckScan(ScanState& st);
    ScanEnd DefaultScan(ScanState& st);
    int ScanDone(int result);
    int StylePageRead(u32 block, const u32 dieblocks[4], u32 page, const char* const texts[3]);
    u16 ReadMarkPage(ScanState& st, u32 block, const u32 dieblocks[4], u32 page, bool& busyFailed, bool& aborted);
    bool ScanIdCheck(ScanState& st, const char* prefix, bool toggleCE);

    std::unique_ptr<NandDieInfo[]> m_OwnDieInfo; // the one-die list Initialize builds
    bool m_bCtorFailed = false;
};
