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
// VuvAraz_power.cpp (power-up and power-down), VuvAraz_scan.cpp (the bad-block scan),
// VuvAraz_program.cpp and VuvAraz_imagemark.cpp (the software program path and the check of the
// image's own marks), VuvAraz_verify.cpp (the software verify path and the bit-error budgets),
// VuvAraz_program_sm.cpp, VuvAraz_verify_sm.cpp and VuvAraz_blank_sm.cpp (program, verify and
// blank check through the FPGA's page state machine), VuvAraz_sx.cpp (program and verify with the
// image streamed through the Stratoflux engine), VuvAraz_read.cpp (the page read command and
// Read), VuvAraz_erase.cpp, VuvAraz_blank.cpp, VuvAraz_marking.cpp (new bad blocks, zero fill,
// the mark page, pre-programming), VuvAraz_otp.cpp (the OTP area) and VuvAraz_entries.cpp (the
// host's Program and Verify).
//
// Program, Verify and BlankCheck choose between the software path, on which the processor drives
// every bus cycle, and the FPGA's page state machine, which programs or compares a whole gang
// page in all sockets from its page memory while the processor prepares the next one. An FPGA
// with the state machine takes that path unless the device asks for the software path. On a
// Stratoflux FPGA, Program and Verify of a window that the host streams from its mass storage
// let the Stratoflux engine load the image into the page memory by itself.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FlashAlg64.h"
#include "bbm/BadBlockMgr.h"
#include "core/NANDHardwareAPI.h"
#include "core/NAND_API_PARMS.h"
#include "core/HostBuffer.h"
#include "core/MarkDescriptor.h"
#include "core/ProgrammedPages.h"

namespace vuvaraz {
class ImagePageIndex;
// Source file named in the algorithm's errors and event-log texts.
inline constexpr const char* kFile = "..\\vuvaraz";

// Error lines.
inline constexpr u16 kLinePinSE = 968;
inline constexpr u16 kLineNoBusObject = 1459;
inline constexpr u16 kLineNoPrimaryInfo = 1506;
inline constexpr u16 kLineNoSecondaryInfo = 1515;
inline constexpr u16 kLineNandApiInit = 1527;
inline constexpr u16 kLineBadMaxRange = 1533;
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
inline constexpr u16 kLineNoTablePages = 1911;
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
inline constexpr u16 kLineImageMarkList = 4560;
inline constexpr u16 kLineImageMarkByte = 4586;
inline constexpr u16 kLineOwnMarkPage = 4592;
inline constexpr u16 kLineImageMarkAtInit = 4596;
inline constexpr u16 kLineNoDeviceTakesJob = 4598;
inline constexpr u16 kLineChipBudget = 4852;
inline constexpr u16 kLineReadOutsideWindow = 5020;
inline constexpr u16 kLineNewBadReset = 5210;
inline constexpr u16 kLineNewBadResetAfter = 5262;
inline constexpr u16 kLineZeroFillPage = 5290;
inline constexpr u16 kLineMarkPageSize = 5336;
inline constexpr u16 kLineMarkPage = 5342;
inline constexpr u16 kLinePreProgWindow = 5420;
inline constexpr u16 kLineImageSize = 5426;
inline constexpr u16 kLinePreProgImage = 5460;
inline constexpr u16 kLinePreProgFlagsGrow = 5474;
inline constexpr u16 kLineOtpWindow = 6140;
inline constexpr u16 kLineBlankWindow = 7630;
inline constexpr u16 kLineBlankPage = 7666;
inline constexpr u16 kLineBlockBudget = 8453;
inline constexpr u16 kLineSxPseudoAlloc = 8787;
inline constexpr u16 kLineSxPseudoStart = 8820;
inline constexpr u16 kLineSxPseudoEnd = 8829;
inline constexpr u16 kLineSxNotReady = 8843;
inline constexpr u16 kLineSxSeek = 8856;
inline constexpr u16 kLineSxOperation = 8932;
inline constexpr u16 kLineSxPartialPage = 9064;
inline constexpr u16 kLineSxPagePlace = 9087;
inline constexpr u16 kLineSxPageMode = 9099;
inline constexpr u16 kLineSxFillLevel = 9235;
inline constexpr u16 kLineSxTailFillLevel = 9289;
inline constexpr u16 kLineSxScheme = 9296;

// The host refused to seek its mass-storage stream.
inline constexpr u32 ERR_SX_SEEK = 689;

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
inline constexpr u8 CMD_ERASE = 0x60;
inline constexpr u8 CMD_ERASE_CONFIRM = 0xD0;
inline constexpr u8 CMD_RESET = 0xFF;

// Status bits besides the ready bit: set = not write-protected, and the failure of the last
// program or erase.
inline constexpr u16 STATUS_NOT_PROTECTED = 0x80;
inline constexpr u16 STATUS_FAIL = 0x01;

// The host's option word that gives the byte order of 16-bit data.
inline constexpr int kHostOptionByteOrder = 8;

// The host's block lists, the phases of a read it is told of, and its running operations.
inline constexpr int SECTLIST_ERASE = 0;
inline constexpr int SECTLIST_PROGRAM = 1;
inline constexpr int READPHASE_COMMAND = 1;
inline constexpr int READPHASE_DATA = 2;
using ::CUROP_PROGRAM;
using ::CUROP_PROGRAM_VERIFY;
using ::CUROP_VERIFY_READBACK;

// Entries of the built-in mark descriptor of 16-bit small-page devices.
inline constexpr u32 kBuiltInMarkEntries = 33;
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

    // The sockets outside `keep` switched off in the host for one page or block (CheckDutlife's
    // mask, 0x0F for all), and on again however it ends. Sockets that were off before (those of
    // another die) stay off.
    class PageSockets {
    public:
        PageSockets(VuvAraz& alg, u8 keep) : alg_(alg), switched_(keep < 0x0F), before_(alg.m_DisabledDuts)
        {
            if (switched_)
                alg_.SetDutsState(keep);
        }
        ~PageSockets()
        {
            if (switched_)
                alg_.SetDutsState(~before_ & 0xFF);
        }
        PageSockets(const PageSockets&) = delete;
        PageSockets& operator=(const PageSockets&) = delete;

    private:
        VuvAraz& alg_;
        bool switched_;
        u32 before_;
    };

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
    // The device operations. Each first requires a completed power-up (error 553).
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 Read(ImagePageInfo& info) override;
    u32 Erase() override;
    u32 BlankCheck() override;
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    // --- operations appended to the image-paging table, in their order ---
    virtual bool IDCheckNoDieSwitch(const char* prefix);
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    // Status of the last page of a program run, in every socket: 0, or 6 when the host said stop.
    virtual int ProgStatusCheck();
    // Status of the page programmed last (block b, page), from the state machine's result of its
    // transfer during a state-machine run, else from the devices: 0, or 6 when the host said stop.
    virtual int GetProgResult(u32 b, const u32* dieblocks, u32 page);
    // Erases logical block b at the die blocks of every socket: 0, or 10 when the host said stop.
    virtual int EraseBlock(u32 b, const u32* dieblocks, const u32* physical);
    // The pages of logical block b in the current die: 0, 2 (busy timeout) or 6.
    virtual int ProgramBlock_Std(ImagePageInfo& info, u32 b, const u32* dieblocks);
    // The same through the FPGA's page state machine: 0 or 6.
    virtual int ProgramBlock_SM(ImagePageInfo& info, u32 b, const u32* dieblocks);
    // The pages of logical block b in the current die against the image: 0, 2 or 11.
    virtual int VerifyBlock_Std(ImagePageInfo& info, u32 b, const u32* dieblocks);
    // The same through the FPGA's page state machine: 0, 2 or 11.
    virtual int VerifyBlock_SM(ImagePageInfo& info, u32 b, const u32* dieblocks);
    virtual int PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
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

    // --- program, verify and read on the software path and through the state machine ---
    int Program_Std(ImagePageInfo& info);
    int Verify_Std(ImagePageInfo& info);
    int Program_SM(ImagePageInfo& info);
    int Verify_SM(ImagePageInfo& info);
    // Marks the pages of image block b that hold nothing but 0xFF, for "Skip Free Pages" and
    // "Skip Last Free Space".
    int CheckBlockFreePages(ImagePageInfo& info, u32 b);
    // Refuses (error 553) page data that would write a bad-block mark where the device keeps
    // its own; `descriptor` is a special bad-block-mark descriptor or NULL. A page that does not
    // lie in the image window `info` is one the scheme built: its text says so.
    // Per-socket data is checked for the sockets of `sockets` only.
    void CheckImageBadBlkmark(u32 words, u8* const data[4], BadBlockMgr::DATA_MODE_E mode, u32 b, u32 page,
                              const u16* descriptor, const ImagePageInfo& info, u8 sockets = 0x0F);
    // Whether page data of `words` bus words carries no bad-block mark where the device keeps its
    // own, as the check of the pages programmed reads it.
    bool PageMarkGood(u32 words, const u8* data);
    // Whether `p` points into the image window `info` (a window without a buffer holds every page).
    static bool InWindow(const u8* p, const ImagePageInfo& info);
    // The failure of a mark in a page the scheme built (553 with its line and text).
    [[noreturn]] void FailSchemePage(u16 line, u32 b, u32 page);
    // Where the image check reads the mark: from page byte `first` (a descriptor's first entry,
    // or the `span` bytes without one); `adjusted` is the spare byte an 8-bit mark is read at on
    // a 16-bit bus (else 0).
    struct MarkBytes {
        u64 first;
        u64 span;
        u32 adjusted;
    };
    MarkBytes ImageMarkBytes(const u16* descriptor, bool hostByteOrder) const;
    // The mark bytes of a page the program path hands out, in the host's byte order.
    MarkBytes PageMarkBytes(const u16* descriptor) const;
    // The page bytes the check compares, in the order it looks at them: the descriptor's
    // entries that compare something (from `mark.first` on), or the `span` bytes at the mark.
    std::vector<u64> ImageMarkBytesCompared(const u16* descriptor, const MarkBytes& mark) const;
    // Whether page data of `size` bytes carries no mark there; with a descriptor, `entry` is
    // the entry its walk stopped at.
    bool ImageMarkGood(const u8* data, u64 size, const u16* descriptor, const MarkBytes& mark, u32& entry) const;
    // Refuses a job that programs, while the data file's marks are checked, whose image has a
    // byte that would write a mark where the device keeps its own: the mark pages of every block
    // of the program list, the bytes of the image the scheme puts there (ImageSpareByte). Runs
    // at Initialize, before anything is erased; the check of the pages programmed stays.
    void CheckImageMarksBeforeErase();
    // The refusal of the image's byte `value` at `image_offset` (553), naming its block, page
    // and byte.
    [[noreturn]] void FailImageMark(u64 image_offset, u8 value);
    int PageVerifyGang(u32 b, u32 page, const u8* data, u32 words);
    int PageVerifySet(u32 b, u32 page, u8* const data[4], u32 words);
    // Weighs the bit errors of each socket against the page, block and device budgets and
    // charges them; answers the sockets that fail. With `counts`, socket s has counts[s] bit
    // errors and `mask` is not read. Without (NULL), the state machine's last compare is weighed:
    // `mask` is its result (bit s: socket s differed; bit s + 4: its transfer timed out, which
    // fails it whatever its count), the counts come from the bit-error summary, and with the
    // record memory each 512-byte sector of the main area is held to the per-sector limit too.
    u16 ProcessVerifyBitFail(u32 b, u32 page, u16 mask, const u32* counts);
    // The read command of a page up to its data output: nonzero when a busy wait ended with the
    // host saying stop.
    // `confirmAgain`: the confirm is repeated on the return to data output where the device asks
    // for it; `irqMasked`: the command and address run with external interrupts masked.
    int PageReadCommand(u32 b, const u32* dieblocks, u32 page, bool confirmAgain, bool irqMasked = false);

    // --- program and verify with the image streamed through the Stratoflux engine ---
    // Program (op 3) or verify (op 5) of a window: 0, 1, 2, 6 or 11.
    int PV_SX(ImagePageInfo& info, DEV_OP_E op);
    // Positions the host's stream at `address` (when it stands elsewhere) and sets the engine
    // up behind the fill it pre-loaded: the loaded and required fill levels and the first
    // page's address in the engine's page memory. Answers 1.
    int SX_Seek(u64 address, u64& fill, u64& required, u64& pageAddr);
    // A one-page window of page `page` of block b, whose buffer (host memory, filled with 0xDE)
    // lets a scheme show that it fetches a per-socket page's image data itself. Answers 1.
    int CreatePseudoImagePageInfo(ImagePageInfo& info, u32 b, u32 page);
    // Returns the buffer; error 552 when the scheme left its start or its end unwritten.
    void DestroyPseudoImagePageInfo(ImagePageInfo& info);

    // --- erase and blank check ---
    int EraseUsingBBM();
    int EraseFullDevice();
    int BlankCheck_Std();
    int BlankCheck_SM();

    // --- the first program after power-up ---
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // --- bad-block marks and the scan ---
    // Evaluates a special bad-block-mark descriptor against the words the devices put out, from
    // the word the read command addressed on; looks at no more than `limit` entries of the list (a
    // list that reaches the limit ends there). Answers the sockets whose mark shows a bad block.
    u16 SpecialBBmarkCompare(const u16* descriptor, u32 limit);
    // 0 when the scan completed; kScanSocketsNamed when it ended after failing sockets, each by a
    // line naming it and its cause; else 1.
    int BadBlockMemUpdate(u8* info);
    static constexpr int kScanSocketsNamed = 2;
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
    // The power-up's walk of the program phase runs (tests turn it off to reach the program-time
    // guard and to compare a job's devices with and without it).
    static bool bWalkProgramPhase;
    static constexpr const char* strSFVerfiyAfterProg = "Verify After Programming";
    static constexpr const char* strSFVerfiyLevel = "Verify Level";

    // --- state shared by the algorithm's operations ---
    // The hosts the Initialize walk lent the scheme: what the scheme took from one (its buffers)
    // goes back through it, so they outlive everything else the algorithm holds.
    std::vector<std::unique_ptr<FlashProgAPI>> m_KeptHosts;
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
    s32 m_pErrorBitsAllowLeftPerChip[4] = {}; // may go below 0: the device is over its budget
    u32 m_BitErrCnt[4][4] = {}; // [class 1..4][socket index]
    PIN_NAME_E m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_BBSchemeKey;
    u16 m_DataMask = 0;
    u16 m_ReadyBit = 0x40;
    u8 m_DataWidth;
    u32 m_BadBlkmarkOffset = 0;
    bool m_MarkOffsetFromScheme = false; // the scheme put the mark's place, whatever a setting said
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
    // Sockets whose device has no block for the logical block translated last: the scheme named
    // 0xFFFFFFFF or a block past the device's end there. They take no part in that block.
    u8 m_OutsideDuts = 0;
    // Each socket's device block of the logical block translated last.
    u32 m_TranslatedBlocks[4] = {};
    // Per device block, the sockets whose mark read bad, over data a job may have written, where
    // the scheme's table or page check called the block good and the mark was taken for a mark;
    // empty where the data file's marks are checked. ResolveMarkConflicts fails a socket whose
    // scheme still maps a block onto such a block.
    std::vector<u8> m_MarkConflicts;
    // Per device block, the sockets whose mark read bad at power-up and that took the block as
    // bad; while the data file's marks are not checked, PowerDown reads these marks again.
    std::vector<u8> m_MarkedAtPowerUp;
    // While an erase runs: per device block, the sockets it erased that block in.
    std::vector<u8> m_ErasedSockets;
    // The pages the program path has programmed in each socket since their block's last erase,
    // from the power-up on.
    ProgrammedPages m_ProgrammedPages;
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
    // The power-up's scan filled the primary bad-block info: the power-down's rescan has a table
    // to be compared with. A power-up that ended before or inside the scan leaves none.
    bool m_bPrimaryScanned = false;
    // The page a program run programmed last, whose status the next page or the end of the run
    // checks.
    bool m_bProgPending = false;
    u32 m_ProgPendingBlk = 0, m_ProgPendingPage = 0;
    // A state-machine program run is under way: the status of a page is the state machine's
    // result of its transfer.
    bool m_bEngineProgram = false;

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
    // A settling delay of the controller: a number of idle iterations.
    static void Idle(u32 iterations)
    {
        volatile u32 sink = 0;
        for (u32 i = 0; i < iterations; ++i)
            sink = i;
        (void)sink;
    }
    // Program, verify and blank check run in software bus cycles: the device asks for it or the
    // FPGA has no page state machine.
    bool SoftwarePath() const;
    // The path of a Program or Verify of `info`.
    enum class Path { Software, StateMachine, Stratoflux };
    Path ChoosePath(const ImagePageInfo& info);
    // First logical block past a verify window.
    u32 VerifyEnd(const ImagePageInfo& info);
    // The page budget of block b, for both verify paths.
    void SetPageBudget(u32 b);
    // The page budget and every socket's block budget of block b, for the verifies in the FPGA.
    void SetEngineBudgets(u32 b);
    // Bus words of a page that a verify compares: the spare area is left out where the device's
    // own ECC writes it.
    u32 ComparedWords(u32 b, u32 words);
    // Status of a program: compare value and mask of a ready, unprotected, unfailed device.
    void StatusCompareSet();
    // Status of the page programmed last, from the state machine's result (`engine`) or from the
    // devices' status: 0, or 6 when the host said stop.
    int ProgResult(u32 b, u32 page, bool engine);
    // A program transfer's result (bit s + 4: the socket failed or timed out) with `differ`, the
    // sockets whose page the interleaved verify read back differently: those are weighed against
    // the verify's budgets, with its texts, and stay in the answer only when over them.
    u16 WeighDifferences(u32 b, u32 page, u16 result, u8 differ);
    // The status of the page the state machine programs, when one is under way.
    int CollectProgram();
    // A per-socket page: one word of each socket's data per bus cycle (a socket without data
    // gets a word it does not see).
    void WriteSocketWords(u8* const data[4], u32 words);
    // The state machine's compare of page `flight` of block b, when one is under way: weighed
    // and reported; 0, or 11 when the host said stop.
    int CollectCompare(u32 b, std::optional<u32>& flight);
    // A per-socket page between the state machine's pages, in software bus cycles with the data
    // lines taken from the machine: programmed and its status read at once (0, or 6 when the
    // host said stop after a failed status or an address or busy timeout), or read and compared
    // (0, 2 or 11).
    int ProgramSocketPage(u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words);
    int VerifySocketPage(u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words);
    // Readies the state machine for a run: a read cycle of the gang data port (its value is not
    // used), chip enable low, the machine cleared.
    void StateMachineIdle();
    // Hands the data lines to the state machine, with its page memory as the data input.
    void StateMachineSwitchIn();
    // The host's sector number of logical block b.
    u32 HostSector(u32 b) const { return static_cast<u32>(b + m_BlkOffset); }
    // First logical block past a window's range, within `bound`.
    static u32 RangeEnd(const ImagePageInfo& info, u32 bound);
    // Runs `work` in each die that holds the block of some socket, with those sockets enabled,
    // until it answers nonzero; answers that.
    template <class F>
    int ForEachDie(const u32* dies, F&& work)
    {
        int r = 0;
        for (u32 d = 0; d < DieCount() && r == 0; ++d)
            if (CheckDieExist(d, dies) && SwitchToDie(d, dies))
                r = work();
        return r;
    }
    // Runs `work` with the sockets in use that have no device block for the block in hand
    // switched off, and on again after; 0 without running it when no socket is left.
    template <class F>
    int WithoutOutsideSockets(F&& work)
    {
        return WithoutSockets(OutsideSockets(), work);
    }
    // Runs `work` with the sockets of mask `off` switched off, and on again after; 0 without
    // running it when no socket is left in use.
    template <class F>
    int WithoutSockets(u8 off, F&& work)
    {
        if ((off & ActiveMask()) == 0)
            return work();
        PageSockets sockets(*this, static_cast<u8>(0x0F & ~off));
        return ActiveMask() != 0 ? work() : 0;
    }
    // The sockets whose device block physical[s] their bad-block list holds: an erase leaves
    // them out, so that a bad block keeps its mark, the only record of it outside this job.
    u8 BadDeviceBlocks(const u32 physical[4]);
    // Runs `work`(logical, physical, own) for every block the scheme's layout programs: each
    // logical block of the program list below the scheme's program count, and each of the
    // scheme's own blocks (own = true), with the device block of each socket index.
    void ForEachLayoutBlock(const std::function<void(u32 logical, const u32 physical[4], bool own)>& work);
    // After the erase the host asked for: every device block a socket's layout programs that the
    // erase left as it was in that socket (its list, or another socket's gaps, left it out) is
    // erased in that socket, so that no page is programmed over an earlier job's data. A block
    // the socket lists as bad keeps its mark.
    int EraseLayoutBlocks();
    // Polls the status after a program or an erase: every socket ready, not protected, no
    // failure. Answers the sockets that still fail after `polls` reads (0 for none).
    u16 StatusPoll(u32 polls, bool reissue, u32 idle);
    // The scheme's data of page `page` of logical block b: its bus words, how it is handed out,
    // and the sockets that get it (CheckDutlife's mask in the low four bits; 0: none does).
    struct PageData {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        u8 keep = 0;
    };
    PageData FetchPage(ImagePageInfo& info, u32 b, u32 page);
    // Sockets in use that have no device block for the block in hand.
    u8 OutsideSockets() const { return static_cast<u8>(m_OutsideDuts & ActiveMask()); }
    // Error 40 when data of logical block b, the block in hand, would go to a socket in use that
    // has no device block for it; `keep` is CheckDutlife's mask of the sockets that get the data
    // (0x0F: all). The message names the block and the socket.
    void RequireDeviceBlocks(u8 keep, u32 b) const;
    // Holds the program path to what a device can take, whatever the scheme's map says: a page
    // with data (not all 0xFF) never goes onto a block the socket's bad-block list holds, nor
    // onto a page programmed since its block's last erase, and data for a socket without a
    // device block for the block in hand is never dropped silently. A socket that would break
    // this fails before the page is written, with a line that names the image block, the device
    // block and the socket; the others go on. A socket without a device block, or whose device
    // block is bad, is left out of a page that is all 0xFF. `program` false: a verify, which
    // holds the rules of bad and missing device blocks.
    // Takes the failed and left-out sockets out of `page.keep` and records the pages it lets
    // through; answers 0, or the run's failure when the host said stop at a failure.
    int GuardPage(u32 b, u32 p, PageData& page, bool program);
    // One socket's answer for a page the guard holds to its rules: written (a program's page
    // with data), passed (nothing to record), left out (a blank page without a usable device
    // block), or failed with the reason the guard's line gives. `written` is the record of the
    // pages programmed since their block's last erase that the answer is held against. `last` is
    // the last device block the page may go to (its partition's End, LastDeviceBlockOf).
    struct SocketPageVerdict {
        enum Kind { Pass, Write, Leave, Fail } kind;
        std::string why;
    };
    SocketPageVerdict JudgeSocketPage(u32 s, u32 block, bool outside, u32 last, bool holds, bool program,
                                      bool inParts, const ProgrammedPages& written, u32 p);
    // The guard's event-log line of a page socket index s does not take.
    void PostPageFault(u32 b, u32 p, bool program, int s, const std::string& why);
    // Page p's address into address set `half`, and a gang page into that half of the page
    // memory; true for a gang page.
    bool StateMachineLoad(const u32* dieblocks, u32 p, const PageData& page, bool half);
    // Runs `work`(p, page data) for pages 0 .. count - 1 of logical block b that some socket has
    // data for, with the sockets without data switched off for the page, until it answers
    // nonzero; answers that. A program run leaves out the free pages it may skip, and checks the
    // image's own bad-block marks before a page goes to the devices.
    template <class F>
    int ForEachPage(ImagePageInfo& info, u32 b, u32 count, bool program, F&& work)
    {
        return ForEachPage(info, b, count, program, [](u32) { return 0; }, work);
    }
    // The same, with `before`(p) run for each such page while every socket is still switched
    // on; a nonzero answer ends the walk with it.
    template <class B, class F>
    int ForEachPage(ImagePageInfo& info, u32 b, u32 count, bool program, B&& before, F&& work)
    {
        int r = 0;
        for (u32 p = 0; p < count && r == 0; ++p) {
            if (program && FreePageSkipped(b, p))
                continue;
            PageData page = FetchPage(info, b, p);
            if (page.keep == 0)
                continue;
            r = before(p);
            if (r != 0)
                break;
            r = GuardPage(b, p, page, program);
            if (r != 0)
                break;
            if (page.keep == 0)
                continue;
            PageSockets sockets(*this, page.keep);
            if (program && m_bCheckBBMarkInDataFile && !m_bImageBBMarkChecked && IsMarkPage(b, p))
                CheckImageBadBlkmark(page.words, page.data, page.mode, b, p, ImageMarkDescriptor(page.words), info,
                                     static_cast<u8>(page.keep & ActiveMask()));
            r = work(p, page);
        }
        return r;
    }
    // How a run walks the host's block list: the list, whether it is asked by host sector (the
    // block plus the offset) or by the bare block number, and whether the host's stop request is
    // looked at before the list or after it.
    struct BlockWalk {
        int list;
        bool hostSector;
        bool stopFirst;
    };
    // Runs `work`(b, physical, die blocks, dies) for each logical block of [first, end) that the
    // host's list selects, translated through the scheme, until it answers nonzero (that answer)
    // or the host asks to stop (RES_ABORTED).
    template <class F>
    int ForEachSelectedBlock(u32 first, u32 end, BlockWalk walk, F&& work)
    {
        FlashProgAPI* host = m_FlashProgApi_p;
        for (u32 b = first; b < end; ++b) {
            if (walk.stopFirst && host->SysEvtChk())
                return RES_ABORTED;
            if (!host->SectorSelectGet(walk.list, walk.hostSector ? HostSector(b) : b))
                continue;
            if (!walk.stopFirst && host->SysEvtChk())
                return RES_ABORTED;
            u32 physical[4] = {b, b, b, b}, dieblocks[4], dies[4];
            BlockNumTranslate(b, physical, dieblocks, dies);
            const int r = work(b, physical, dieblocks, dies);
            if (r != 0)
                return r;
        }
        return 0;
    }
    // Runs `work`(block, die blocks) for every block of every die that is bad in some socket.
    template <class F>
    void ForEachInitiallyBadBlock(F&& work)
    {
        for (u32 d = 0; d < DieCount(); ++d) {
            SwitchToDie(d, nullptr);
            const NandDieInfo& die = m_DieInfo_p[d];
            for (u32 b = die.die_first_blk; b <= die.die_last_blk && b < m_DevBlocks; ++b) {
                if (m_PrimaryBadBlockInfo_p[b] == 0)
                    continue;
                u32 dieblocks[4];
                BlockNumTranslate(b, nullptr, dieblocks, nullptr);
                work(b, dieblocks);
            }
        }
    }
    bool IsMarkPage(u32 b, u32 page);
    // The descriptor the image check applies to a page of `words` bus words, or NULL.
    const u16* ImageMarkDescriptor(u32 words);
    bool FreePageSkipped(u32 b, u32 page) const;
    // Image place and size (in bus words) of host sector `sector` from the sector table; false
    // when the table does not hold it.
    bool SectorPlace(u32 sector, u64& first, u64& size);
    // The image byte offset of a sector place counted in bus words.
    u64 ImageOffset(u64 place) const
    {
        return m_DataWidth % 8 == 0 ? place * m_DataWidth / 8 : place / 8 * m_DataWidth;
    }
    // Host memory of `bytes` bytes, or error 553 with `text` at `line`.
    void TakeHostMemory(HostBuffer<u8>& buf, u32 bytes, u16 line, const char* text);
    // The blocks of a blank check: the scheme's logical blocks in the host's program list (by
    // host sector, or by the bare block number), each with the sockets the scheme gives data for,
    // in every die that holds it. `pages`(b, die blocks) checks the pages: 0, or the result that
    // ends the blank check.
    int BlankCheckBlocks(bool hostSector, ImagePageInfo* window,
                         const std::function<int(u32 b, const u32* dieblocks)>& pages);
    // The scheme's window for the blank check (when it asks for one, else NULL).
    ImagePageInfo* BlankCheckWindow(HostBuffer<u8>& buffer, ImagePageInfo& window);
    // The OTP sectors an operation takes, each in every die that holds its block.
    enum class OtpOp { BlankCheck, Program, Verify, Read };
    int OtpSectors(ImagePageInfo* info, OtpOp op);
    // Sets pre-program flag i; the flags grow when the scheme names more blocks than before.
    void SetPreProgFlag(u32 i);
    void ToggleCE()
    {
        PinCE(PIN_HIGH);
        PinCE(PIN_LOW);
    }
    // One address cycle with a byte per socket, with interrupts masked when the device asks so.
    void AddressCycle(unsigned short bytes[4]);
    // The state machine of an accelerated FPGA is set up or reset here.
    void StateMachineSetUp();

    // The Stratoflux path's parts. SxRun is where the engine stands in one call.
    struct SxRun;
    static u64 StreamAddress(const ImagePageInfo& info);
    int SxBlock(SxRun& run, ImagePageInfo& info, u32 b);
    int SxBlockInDie(SxRun& run, ImagePageInfo& info, u32 b, const u32* dieblocks, u32 unchecked);
    int SxPage(SxRun& run, ImagePageInfo& info, u32 b, const u32* dieblocks, u32 p, u32 unchecked);
    int SxSocketPage(SxRun& run, u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words);
    // The page to the sockets of `keep` one by one, past the engine (its switch set aside).
    int SxSocketsByBus(SxRun& run, u32 b, const u32* dieblocks, u32 p, u8* const data[4], u32 words, u8 keep);
    int SxCollect(SxRun& run, u32 b, bool lastPage);
    // How the engine path takes page p of block b as the scheme handed it out for window `info`
    // (its bus words, mode and data), with the sockets of `inUse` in use: its transfer (the
    // window's own page from the stream, or as the scheme answers for the pseudo window), not
    // at all (no data for a socket in use), or not at all where the engine cannot take it: part
    // of a page, a gang page from elsewhere than its own place in the window, a per-socket page
    // whose image bytes the scheme took from the window rather than fetching them itself (the
    // pseudo window's start or end left unwritten), a mode the path does not know. A per-socket
    // page that every socket in use takes from its own place becomes a gang page (`mode`,
    // data[0]).
    enum class SxTake { Transfer, Unwritten, PartialPage, OwnBuffer, UnfetchedStart, UnfetchedEnd, NoMode };
    SxTake SxPageTake(const ImagePageInfo& info, u32 b, u32 p, u32 words, BadBlockMgr::DATA_MODE_E& mode,
                      u8* data[4], u8 inUse, BadBlockMgr::DATA_MODE_E& transfer);
    // The engine path's error for a page it cannot take; nothing for one it takes.
    void SxRefuse(SxTake take) const;
    // The scheme's mode for page p of block b asked with a pseudo window, and the line of the
    // error that window's check gives (0: the scheme wrote both ends of its buffer).
    BadBlockMgr::DATA_MODE_E SxPseudoMode(u32 b, u32 p, u16& unwritten);
    u16 PseudoLeftUnwritten(const ImagePageInfo& info) const;
    bool SxAtOwnPlace(const ImagePageInfo& info, const u8* data, u32 b, u32 p) const;
    // Every socket of `inUse` takes the page from its own place in the window, and a socket out
    // of use something else.
    bool SxSocketsTakeOwnPage(const ImagePageInfo& info, u8* const data[4], u32 b, u32 p, u8 inUse) const;
    // A gang page without data, which the engine has loaded all the same.
    int SxUnwrittenPage(SxRun& run, u32 b);
    void SxPassPages(SxRun& run, u32 from);
    void SxPassBlock(SxRun& run, u16 line);
    void SxCheckFill(const SxRun& run, u16 line) const;

    // Initialize, in its steps.
    void InitReadLimits();
    void InitCreateScheme();
    void InitReadSettings();
    void InitBuffers();
    void InitDetection();
    void InitDies();
    void InitStratoflux();
    void InitExtraIDs();
    // Tells the scheme where the algorithm reads the bad-block mark.
    void TellMarkPlace();
    // Refuses a job whose scheme cannot run with these settings on this programmer, or with
    // this image: its own pages, or the image's, would carry a bad-block mark, or the engine
    // would stream pages it cannot take.
    void InitSchemeRefusals();
    // A job that verifies in software (no FPGA state machine) is refused where it gives a bit
    // budget per chip ("Error bits allowed per chip"), or its scheme one per block for a block
    // the verify reaches, which only the FPGA's verify counts: with the software verify's own
    // error, after a line naming the setting (or the block and its budget).
    void RefuseBudgetsOfSoftwareVerify();
    // Error 552 of the software verify for a chip budget, or for block b's budget, where the job
    // gives one; `named`: a line naming its setting goes to the event log first.
    void RequireNoChipBudget(bool named) const;
    void RequireNoBlockBudget(u32 b, bool named) const;

    // Power-up, in its steps; false ends the power-up.
    bool PostPowerUpScan();
    // On the Stratoflux engine, a socket that the scheme leaves a block of the program out of
    // alone fails at power-up; false when the host stops the job there.
    // The sockets whose page the mass-storage engine would have to leave out alone, each with the
    // first logical block where that page holds data for the others (0xFFFFFFFF: none).
    bool FailSocketsLeftOutOfStream(const std::array<u32, 4>& leftOut);
    // Whether the program phase would go through the mass-storage engine.
    bool StreamedProgram();
    // After the scan and the scheme's evaluation, before anything is erased: the program phase
    // walked without a device access. Every block of the program list through the scheme's map,
    // and the scheme's own blocks, with the pages the scheme hands out for the image and of its
    // own, are held to the program-time guard's rules in each socket in use (a device block past
    // the device, a bad block under data, a page programmed twice, a byte at the bad-block mark
    // while the data file's marks are checked, a page the engine would leave out of one socket
    // alone). A socket that would fail at program fails here with the guard's line; the scheme's
    // own checks of the image run here on the image, and the mass-storage engine's of the pages
    // (WalkEnginePage). False when the host stops the job.
    bool WalkProgramPhase();
    // At Initialize, where the image and the settings are known: the scheme's evaluation and the
    // program phase's walk on a device without bad blocks, against a host that keeps their lines
    // and socket failures to itself. An error the scheme raises there, its end of the job or its
    // failure of that device: the job is refused with the scheme's lines (and a line naming the
    // image block the walk was at), before anything is touched; so is one whose page the scheme
    // composes with a bad-block mark. The walk's other page verdicts stay the power-up's, for
    // each socket: another device's bad blocks may give the page a place.
    void RefuseJobNoDeviceTakes();
    // The sockets the walk holds pages to: those in use, or one while it walks for the job alone.
    u8 WalkSockets();
    bool m_bWalkForJob = false;
    std::string m_WalkRefusal;      // a page no device takes, found while the job is walked alone
    u32 m_WalkBlockAt = 0xFFFFFFFF; // the image block and page whose page the walk asks for
    u32 m_WalkPageAt = 0;
    struct PhaseWalk;
    // `streamed`: the block's pages go through the mass-storage engine.
    bool WalkBlock(PhaseWalk& walk, u32 b, const u32 physical[4], bool streamed);
    // Page p of block b as the mass-storage engine would take it from the sockets of `inUse`:
    // where it cannot, the job is refused with the engine path's own error, after a line naming
    // the image block and page (before anything is erased, at Initialize or at the power-up);
    // where only some sockets take the page from its own place in the window and the others a
    // page the scheme composes from the window's bytes, those others fail at power-up with the
    // guard's line. Answers the sockets that fail.
    u8 WalkEnginePage(const ImagePageInfo& window, u32 b, u32 p, const PageData& page, u8 inUse);
    // Whether the host's job programs.
    bool JobPrograms();
    // Whether the host's job verifies without programming on the mass-storage engine: its
    // verify takes the pages from the engine's stream as a program would, so the walk for the
    // job holds its pages to what the engine takes.
    bool JobVerifiesAloneStreamed();
    // After the scheme's evaluation: a socket whose scheme still puts a logical block of the
    // program list, or a block of its own, onto a block taken as bad by its mark against the
    // table's answer fails with a line, before anything is erased. False when the host answered
    // that failure with stop.
    bool ResolveMarkConflicts();
    void PostEarlyEnd(const char* text, u16 line);

    // The scan's parts.
    struct ScanState;
    enum class ScanEnd { Complete, ReadFailed, IdFailed, Abort };
    void TableScan(ScanState& st);
    void PageCheckScan(ScanState& st);
    // The marks of every block; with `wanted` (one byte per device block) only of the blocks
    // whose byte names sockets, whose marks are added to the scheme's answer for those sockets.
    ScanEnd DefaultScan(ScanState& st, const u8* wanted = nullptr);
    // While the data file's marks are not checked: the blocks whose mark reads bad in a socket
    // whose verdict is not yet the scheme's, judged by what their mark pages hold (a mark as
    // marks are made, the scheme's own page, the image's page, or neither). `record` is the
    // scheme's answer (empty where it gave none); the verdicts go into st.info.
    void JudgeMarks(ScanState& st, const std::vector<u8>& record);
    // Whatever the data file's marks say: a block the scheme's page check calls bad in a socket
    // where every page the check read (st.checkPages) is erased or the image's page as the
    // layout lays it there, byte for byte, with one of the image's among them, holds a job's data,
    // not a mark: taken as good (its bits cleared in st.info and `record`) and named in the event
    // log. A page that reads as marks are made stays a mark.
    void JudgePageCheckRecord(ScanState& st, std::vector<u8>& record);
    // The logical blocks the job programs whose page `page`, as the layout lays it from the image,
    // is one of the image pages `found` (image block, page), of those in `within` (ascending)
    // unless it is null; ascending.
    std::vector<u32> ImagePagesLaidAs(const std::vector<std::pair<u32, u32>>& found, u32 page,
                                      const std::vector<u32>* within);
    // Whether the image's bytes the layout lays at the mark of page `page` of logical block
    // `logical` (from wherever in the image it takes them) hold a byte other than 0xFF, as the scan
    // would read a mark there; a byte of the scheme's own there is not the image's.
    bool ImageWritesAtMark(u32 logical, u32 page);
    // The image page (image block, page) the layout lays at page `page` of logical block
    // `logical`, told by where the page's spare byte at the mark comes from.
    std::pair<u32, u32> ImagePageLaidAt(u32 logical, u32 page) const;
    // The image's pages found by their content, made on the first question of a scan.
    vuvaraz::ImagePageIndex& ImageIndex(ScanState& st);
    // One socket's verdict on a block whose mark reads bad on the pages of `pagesBad` (bit n: the
    // n-th mark page), from those pages as read in all sockets (pages[n][socket]).
    // Data: the scheme's own page; ImageData: the image's pages.
    enum class MarkVerdict { Mark, Data, ImageData, Untold };
    MarkVerdict JudgeBlock(ScanState& st, u32 block, u32 s, u8 pagesBad,
                           const std::array<std::array<std::vector<u8>, 4>, 4>& pages);
    // Per byte of a page (main then spare area): whether the mark is read from it by the job's
    // settings (the words a descriptor compares, else the mark's place); with `maker`, spare byte
    // 0 of a large page too, where the device's maker marks a bad block.
    std::vector<bool> JudgedMarkBytes(bool maker) const;
    // Whether the settings read no mark at spare byte 0 alone (a descriptor or another place).
    bool MakerPlaceUnread() const;
    // Whether a page reads as marks are made: its spare area all one value other than 0xFF, with
    // its main area at that value or erased, or erased but for bytes at a mark place (the
    // settings' or the maker's).
    bool MadeAsMark(std::span<const u8> page) const;
    // Whether a page's whole spare area reads one value other than 0xFF.
    bool SpareMadeAsMark(std::span<const u8> page) const;
    // Whether the scan would read page `page` (main then spare area) bad by the job's settings:
    // a descriptor's words combined as its codes say, else any byte at the mark's place.
    bool ReadsBadAtMark(std::span<const u8> page) const;
    // Page `page` of `block` as socket index `s` holds it (`bytes`) against the pages a job lays
    // there, each compared byte for byte (CompareLaid): the scheme's own pages (LayOwnPages) and
    // the image's pages with the same main area, as the layout lays them.
    struct PageAgainstLaid {
        bool own = false;       // one of the scheme's own pages, byte for byte
        bool ownMarked = false; // one of them with a mark made over it
        // The image's pages (image block, page) it is, byte for byte, and whether it is one of the
        // image's pages with a mark made over it.
        std::vector<std::pair<u32, u32>> same;
        bool imageMarked = false;
        // The bytes where it differs from the page laid that it is nearest to; `laid` false where
        // no page was laid to compare with.
        bool laid = false;
        std::vector<u32> differ;
        // A page this job lays there has its main area, byte for byte.
        bool mainLaid = false;
        // The scheme laid its page from a field that covers a byte at the mark: no page of its own
        // was compared.
        bool fieldAtMark = false;
    };
    PageAgainstLaid JudgePage(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes);
    // The scheme's own pages at page `page` of `block` for socket index `s`, laid against the
    // device's `bytes`: none, and `fieldAtMark` set, where a field the scheme took covers a byte
    // at the mark.
    std::vector<std::vector<u8>> OwnPagesLaid(u32 block, u32 page, u32 s, std::span<const u8> bytes,
                                              bool& fieldAtMark);
    // What a mark page is, told by the one ladder every judgement of a mark page goes down.
    enum class PageIs {
        Own,       // one of the scheme's own pages, byte for byte: data
        ImageLaid, // the image's page as the layout lays it there, byte for byte: data
        Mark,      // reads as marks are made, is a page a job lays there with a mark made over it,
                   // or is a page nobody lays with 0x00 where the mark is read
        Untold,    // a page nobody lays with no 0x00 where the mark is read: not proven either way
    };
    struct MarkPageVerdict {
        PageIs is = PageIs::Untold;
        PageAgainstLaid against;
        bool madeAsMark = false; // it reads as marks are made
        bool imageHere = false;  // the image's page as the layout lays it there, of any logical block
        // ImageLaid: the logical blocks whose page, as the layout lays it, it is.
        std::vector<u32> laid;
        // A Mark by a page nobody lays: the bytes where the mark is read that hold 0x00.
        std::vector<u32> zeroAtMark;
    };
    // Page `page` of `block` as socket index `s` holds it: the scheme's own page, the image's page as
    // laid (of the logical blocks `within`, unless it is null), a mark, or not proven.
    MarkPageVerdict JudgeMarkPage(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes,
                                  const std::vector<u32>* within);
    // The line of a page that is neither a mark as marks are made nor a page a job lays there:
    // taken as a mark where it holds 0x00 at the bytes `zeroAtMark` (where the mark is read), else
    // with the bytes where it differs from the nearest page a job lays there.
    void PostUnprovenPage(u32 block, u32 page, u32 s, const PageAgainstLaid& against,
                          const std::vector<u32>& zeroAtMark);
    // Whether a page of `block` that shows a byte at spare byte 0 while the settings read its mark
    // good is marked there: it reads as marks are made (but where the scheme's layout writes such
    // a page of its own), or is a page this job writes there marked over since, or is erased in
    // its main area and not proven the scheme's or the image's page as laid. A page that is none
    // of these nor a page a job lays there sets `unproven` and gets its line.
    bool MakersMarkShown(ScanState& st, u32 block, u32 page, u32 s, std::span<const u8> bytes, bool& unproven);
    // Whether a page's main area is erased and a byte at a mark place (the settings' or the
    // maker's) is not.
    bool BlankButAtMark(std::span<const u8> page) const;
    // The blocks the settings read good whose mark pages read as marks are made with a mark at
    // spare byte 0, or are pages a job writes there marked at spare byte 0 since: taken as bad,
    // named in the event log, and given the settings' mark.
    void MakerMarks(ScanState& st);
    // While the data file's marks are not checked: the sockets whose mark, read bad at power-up,
    // reads good now fail ("Inconsistent Bad Block Info").
    void LostMarksCheck();
    // Page `page` of `block` in all four sockets, main then spare bytes; false when the read did
    // not complete.
    bool ReadPageBytes(u32 block, u32 page, std::array<std::vector<u8>, 4>& pages);
    // "Fill00 to Initial BB": zeros over the mark pages of every block the final list holds in a
    // socket whose mark read bad there.
    void FillMarkedWithZeros(ScanState& st);
    // Zeros over the mark pages of each block in the sockets of its byte in `fill`.
    void ZeroMarkPages(const std::vector<u8>& fill);
    int ScanDone(int result);
    int StylePageRead(u32 block, const u32 dieblocks[4], u32 page, const char* const texts[3]);
    // The sockets whose mark on `page` shows a bad block; with `maker`, the sockets whose spare
    // byte 0 (a large page's, where the device's maker marks a bad block) is other than 0xFF.
    u16 ReadMarkPage(ScanState& st, u32 block, const u32 dieblocks[4], u32 page, bool& busyFailed, bool& aborted,
                     bool maker = false);
    bool ScanIdCheck(ScanState& st, const char* prefix, bool toggleCE);

    std::unique_ptr<NandDieInfo[]> m_OwnDieInfo; // the one-die list Initialize builds
    bool m_bCtorFailed = false;
};
