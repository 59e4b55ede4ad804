// VuvAraz: construction in the aligned buffer pool, destruction, and the small queries.
#include <algorithm>
#include <utility>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

namespace {
// CreateObj takes storage from the aligned pool, builds the object in it and hands it out only if
// the constructor left m_bCtorFailed unset. The constructor copies the device and pin parameters,
// then CtorInit derives the bad-block mark column, data mask and page sizes from them.
// ResetUnitState puts the mark table and two switches, shared by all instances, back to their
// load-time values. Errors found by the state checks go through Fail, which tries the attached
// host first.
constexpr u32 kAdapterW882 = 54;
constexpr u32 kPinSEOnW882 = 0xA9;
} // namespace

namespace {
// The built-in descriptor as the module is loaded: the first word read is compared whole.
constexpr u16 kBuiltInMark[kBuiltInMarkEntries] = {2, 0, 0, 0, 0, 0, kMarkEnd};
} // namespace

// Writable and shared by all instances. The initial values have to stay equal to kBuiltInMark,
// which ResetUnitState copies over them.
u16 VuvAraz::default_BBmark_16bitsmallpage[kBuiltInMarkEntries] = {2, 0, 0, 0, 0, 0, kMarkEnd};
bool VuvAraz::bBBmarkFromSpareStart = false;
u8 VuvAraz::bDisable_SX = 0;
bool VuvAraz::bWalkProgramPhase = true;

void VuvAraz::ResetUnitState()
{
    std::copy(std::begin(kBuiltInMark), std::end(kBuiltInMark), std::begin(default_BBmark_16bitsmallpage));
    bBBmarkFromSpareStart = false;
    bDisable_SX = 0;
}

VuvAraz* VuvAraz::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg,
                            u32 dieAvailStart, u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd,
                            u32 wholeAvailSize, bool use8BitMarking)
{
    // With no OTP description m_OTPInfo_p stays null, and the OTP operations then return 0 without
    // touching the device.
    return CreateObj(parms, pins, sects, alg, dieAvailStart, dieUserStart, dieAvailEnd, dieUserEnd, wholeAvailSize,
                     use8BitMarking, nullptr, nullptr);
}

VuvAraz* VuvAraz::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg,
                            u32 dieAvailStart, u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd,
                            u32 wholeAvailSize, bool use8BitMarking, const NAND_OTP_Info* otp,
                            const NandDieInfo* dies)
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(VuvAraz));
    if (!place)
        return nullptr;
    // The storage goes back to the pool unless a usable object ends up in it.
    struct Release {
        // Non-null means the guard still owns the block. It covers the early return as well as an
        // exception from the constructor or from the explicit destructor call.
        void* storage;
        ~Release()
        {
            if (storage)
                LM_Phapi::AlignedBufFree(storage);
        }
    } release{place};
    VuvAraz* obj = new (place) VuvAraz(parms, pins, sects, alg, dieAvailStart, dieUserStart, dieAvailEnd, dieUserEnd,
                                       wholeAvailSize, use8BitMarking, otp, dies);
    // The pin check may report its error and still return normally, so this flag is what tells a
    // rejected object from a usable one.
    if (obj->m_bCtorFailed) {
        // Placement new leaves destruction to this code. The destructor runs first, while the
        // storage is still held, and the guard frees the block on return.
        obj->~VuvAraz();
        return nullptr;
    }
    // Ownership passes to the caller; left set, the guard would free the storage under the
    // returned object.
    release.storage = nullptr;
    return obj;
}

VuvAraz::VuvAraz(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, VuvArazParamsPins* alg, u32 dieAvailStart,
                 u32 dieUserStart, u32 dieAvailEnd, u32 dieUserEnd, u32 wholeAvailSize, bool use8BitMarking,
                 const NAND_OTP_Info* otp, const NandDieInfo* dies)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_VUVARAZ, PROG_API_TYPE_FLASHPROG),
      m_AleStyle(alg->ale_style),
      m_DevBlocks(alg->blocks),
      m_ImgBlocks(alg->image_blocks),
      m_BlkBadMax(alg->max_bad_blocks),
      m_DieAvailStart(dieAvailStart),
      m_DieUserStart(dieUserStart),
      m_WholeAvailSize(wholeAvailSize),
      m_DieAvailEnd(dieAvailEnd),
      m_DieUserEnd(dieUserEnd),
      m_BlkOffset(alg->blk_offset),
      m_OTPInfo_p(otp),
      m_PagesPerBlk(alg->pages),
      m_MainSize(alg->main_size),
      m_SpareSize(alg->spare_size),
      m_read_timeout(alg->read_timeout),
      m_busy_timeout(alg->busy_timeout),
      m_WaitStates(alg->wait_states),
      m_pinCE(static_cast<PIN_NAME_E>(alg->pin_ce)),
      m_pinWE(static_cast<PIN_NAME_E>(alg->pin_we)),
      m_pinRE(static_cast<PIN_NAME_E>(alg->pin_re)),
      m_pinALE(static_cast<PIN_NAME_E>(alg->pin_ale)),
      m_pinCLE(static_cast<PIN_NAME_E>(alg->pin_cle)),
      m_pinSE(static_cast<PIN_NAME_E>(alg->pin_se)),
      m_BBSchemeKey(alg->bb_scheme_key),
      m_DataWidth(parms->data_width),
      m_bUse8BitBadBlockMarking(use8BitMarking),
      m_DieInfo_p(dies)
{
    CtorInit();
    if (m_DevParms_p->adapter == kAdapterW882 && m_pinSE != kPinSEOnW882) {
        // No host knows this object yet: the error goes to the host-service layer, which prints it
        // on the debug channel when no host is registered, and the object is not handed out.
        m_bCtorFailed = true;
        LM_Phapi::ExceptionThrow(552, kLinePinSE, kFile, "m_pinSE must be A9 on adapter W882");
    }
}

void VuvAraz::CtorInit()
{
    dbgputs("VuvAraz CtorInit\n");
    m_AlgoType |= ALGO_TYPE_IN_POOL;

    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    m_ChipECCState = 0xF0;
    m_bCloseSafetyIDCheck = false;

    const u32 r1 = m_DevParms_p->reserved1;
    // The device definition's own mark column wins when R1_MARK_FROM_WORD is set. Otherwise it is
    // 5 on an 8-bit bus, 2 on a wider bus with 8-bit marking, and 0 in the remaining case. The
    // mask 0xFF00 covers the upper byte, which an 8-bit bus does not carry.
    if (r1 & devopt::R1_MARK_FROM_WORD) {
        m_DataMask = m_DataWidth == 8 ? 0xFF00 : 0;
        m_BadBlkmarkOffset = r1 & devopt::R1_MARK_COLUMN;
    } else if (m_DataWidth == 8) {
        m_DataMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_DataMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DataMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    m_bResetBeforeProgram = (m_DevParms_p->reserved3 & devopt::R3_RESET_BEFORE_PROGRAM) != 0;
    m_bResetBeforeRead = (m_DevParms_p->reserved3 & devopt::R3_RESET_BEFORE_READ) != 0;
    m_bLegacyPins = Legacy(m_DevParms_p->adapter);

    m_ErrBitsAllowedPerPage = 0;
    m_PageErrorBitsAllowed = 0;
    m_ErrBitsAllowedPerChip = 0x0FFFFFFF;

    m_NewBadCnt_p = std::make_unique<int[]>(4);
    m_NewBadList_p = std::make_unique<u32*[]>(4);

    // Main and spare sizes count bus words: 1024 + 32 gives 1056 words, which is 2112 bytes on a
    // 16-bit bus and 1056 on an 8-bit one.
    m_PageWords = m_MainSize + m_SpareSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8u);

    m_bReadSinceScan = false;
    m_SavedBadBlockInfo_p.reset();
    m_uSdelayBusyPoll = 0;
    m_ExtraIDCount = 0;
}

bool VuvAraz::Legacy(u32 adapter) const
{
    return std::find(std::begin(kLegacyPinAdapters), std::end(kLegacyPinAdapters), adapter) !=
           std::end(kLegacyPinAdapters);
}

// Without noexcept(false) an exception from DeleteObj would end the program. The pointer is
// swapped for null before that call, so it cannot be used again if the call throws. The OTP
// description is only forgotten, not freed here.
VuvAraz::~VuvAraz() noexcept(false)
{
    dbgputs("VuvAraz dtor\n");
    // The bus object restores the hardware defaults as it goes and may pass a hardware error on;
    // everything else is held by members that release it also then.
    if (NANDHardwareAPI* api = std::exchange(m_NandApi_p, nullptr))
        api->DeleteObj();
    m_bb_mgr_p.reset();
    m_PrimaryBadBlockInfo_p.reset();
    m_SecondaryBadBlockInfo_p.reset();
    m_OTPInfo_p = nullptr;
    m_PageBuf_p.reset();
    m_NewBadList_p.reset();
    m_NewBadCnt_p.reset();
    m_pPageFreeStatus.reset();
    m_pBlockLastFreeSpaceBgnPage.reset();
    m_PreProgFlags_p.reset();
}

void VuvAraz::Fail(u32 code, u16 line, const char* message) const
{
    // ExcErrorMsg is reached when no host is attached or when the host's call returns. IsSupported
    // dereferences the checked pointer right after Fail, so it relies on control not coming back.
    if (m_FlashProgApi_p)
        m_FlashProgApi_p->ExceptionThrow(code, line, kFile, message);
    ExcErrorMsg(code, line, kFile, message);
}

void VuvAraz::RequireInitialized() const
{
    if (!m_bInitialized || !m_NandApi_p)
        Fail(553, kLineInitFailed, "Initialization failed");
}

void VuvAraz::RequirePoweredUp()
{
    if (!m_bPowerUpComplete)
        Fail(553, kLineNotPoweredUp,
             "The last power-up did not complete: the bad blocks of the devices are not known, nothing was done");
}

AlgorithmTypes::ALGO_TYPE_E VuvAraz::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_AlgoType & 0xFFFF); }

bool VuvAraz::IsSupported(ALG_SUPPORT_QUERY_E q, void** out)
{
    if (out)
        *out = nullptr;
    switch (q) {
    case ALG_SUPPORT_IMAGE_PAGING:
        return true;
    case ALG_SUPPORT_STRATOFLUX:
        if (!m_NandApi_p)
            Fail(552, kLineNoBusObject, nullptr);
        return m_NandApi_p->IsSXSupported() && bDisable_SX == 0;
    default:
        return false;
    }
}

bool VuvAraz::CheckDieExist(u32 die, const u32* list)
{
    // A single-die device or a missing list counts as present without a search. Otherwise list
    // must hold four readable entries.
    if (DieCount() < 2 || !list)
        return true;
    return std::find(list, list + 4, die) != list + 4;
}

u32 VuvAraz::DieCount() const
{
    // The field stores the number of dies less one, so 0 means one die and 1 means two.
    return ((m_DevParms_p->reserved4 & devopt::R4_DIES_MASK) >> devopt::R4_DIES_SHIFT) + 1;
}

bool VuvAraz::LargePage() const { return (m_DevParms_p->reserved2 & devopt::R2_LARGE_PAGE) != 0; }

int VuvAraz::ActiveMask() const
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}

void VuvAraz::StateMachineSetUp()
{
    // m_NandApi_p must already point to a bus object. The defaults go in before the parameters, so
    // they cannot overwrite what SM_InitNandParameters sets.
    NAND_API_PARMS parms;
    InitAPIParams(&parms);
    m_NandApi_p->SetFPGADefaults();
    m_NandApi_p->SM_InitNandParameters(&parms);
}
