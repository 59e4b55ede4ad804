// VuvAraz::Initialize: the job's settings, the bus access object, the bad-block scheme and the
// buffers that power-up and the device operations rely on. A later Initialize keeps the objects
// and buffers that exist and reads every setting again.
#include <string>

#include "core/LM_Phapi.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u32 kPlainMarkEntries = 32; // the built-in descriptor's entries before its end code

// The FPGA versions that check at most 14 bit errors per page, and the two that check more.
constexpr u16 kFpgaLimitedBitErrors = 0xF000;
constexpr u16 kFpgaBitErrorRecords[2] = {0xF116, 0xF117};
constexpr u32 kMaxPageBitErrorsOnFpga = 14;
constexpr u32 kMaxPageBitErrors = 254;
constexpr u32 kMaxExtraIDs = 10;
constexpr int kJobInfoUnused = 19;
constexpr int kProgramJob = 1;

// A numeric job setting; true when the job has it.
bool Setting(FlashProgAPI* host, const char* key, u32& value) { return host->SFValueGet(key, &value) != 0; }

// The compare code that compares the same part of a word as `code` does, under compare mask
// `mask`; other codes and other masks leave the code as it is.
u16 CodeForMask(u16 code, u16 mask)
{
    if (code < 1 || code > 6)
        return code;
    const bool odd = (code & 1) != 0;
    switch (mask) {
    case 0x0000: return odd ? 1 : 2;
    case 0xFF00: return odd ? 3 : 4;
    case 0x00FF: return odd ? 5 : 6;
    default: return code;
    }
}
} // namespace

void VuvAraz::Initialize()
{
    dbgprintf("*******VuvAraz was built at %s_%s*******************\n", kBuildDate, kBuildTime);

    if (!m_PrimaryBadBlockInfo_p.reserve(m_FlashProgApi_p, m_DevBlocks))
        Fail(553, kLineNoPrimaryInfo, "No enough memory m_PrimaryBadBlockInfo_p");
    if (!m_SecondaryBadBlockInfo_p.reserve(m_FlashProgApi_p, m_DevBlocks))
        Fail(553, kLineNoSecondaryInfo, "No enough memory m_SecondaryBadBlockInfo_p");

    FlashAlg::Initialize();

    if (!m_NandApi_p)
        m_NandApi_p = NANDHardwareAPI::CreateObj();
    if (!m_NandApi_p || m_NandApi_p->Initialize(m_FlashProgApi_p, m_bLegacyPins) != 0)
        Fail(552, kLineNandApiInit, "NandAPI initialize failed");

    InitReadLimits();
    if (m_NandApi_p->SpeedUpInstalled())
        StateMachineSetUp();
    m_NandApi_p->InitPins(m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE);
    BadBlockMgr::GetAllBBSchemes();
    InitCreateScheme();
    m_FlashProgApi_p->JobInfoGet(kJobInfoUnused);
    InitReadSettings();
    InitBuffers();
    InitDetection();
    InitDies();

    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgputs("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                "supportted!\n");
    const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    if (preProg > 0) {
        if (!m_PreProgFlags_p.reserve(m_FlashProgApi_p, static_cast<u32>(preProg) + 5))
            Fail(553, kLinePreProgFlags, "No enough memory m_PreProgFlags_p");
        m_PreProgFlags_p.fill(0);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", preProg);
    }

    m_FlashProgApi_p->EventLogPost("While an addressed error report, The address is formatted as:\n");
    m_FlashProgApi_p->EventLogPost("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    u32 value = 0;
    m_bCloseSafetyIDCheck = false;
    if (Setting(m_FlashProgApi_p, "forcely close safety ID check", value) && value != 0) {
        m_bCloseSafetyIDCheck = true;
        m_FlashProgApi_p->EventLogPost("safety ID check(what is designed to make sure the chip is properly working "
                                       "while detect BB) had been forcely closed, NOT recommend!\n");
    }
    m_bHardwareECC = Setting(m_FlashProgApi_p, "Hardware ECC", value) && value == 1;

    InitStratoflux();
    InitSchemeRefusals();
    RefuseBudgetsOfSoftwareVerify();
    InitExtraIDs();
    RefuseJobNoDeviceTakes();
}

// "BB: max allowed", the mark position and mask, the busy-poll delay.
void VuvAraz::InitReadLimits()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    u32 value = 0;
    if (Setting(host, "BB: max allowed", value)) {
        // A maximum that is not below the device's blocks leaves no block for the image: the job
        // is refused before any device is touched rather than run with the default.
        if (value >= m_DevBlocks)
            Fail(553, kLineBadMaxRange, strprintf("Unexpected setting for %s", "BB: max allowed").c_str());
        m_BlkBadMax = value;
    }

    const bool smallPage16 = m_DataWidth == 16 && m_MainSize < 1024;
    if (Setting(host, "BB: mark position", value) && value < m_SpareSize) {
        m_BadBlkmarkOffset = value;
        if (smallPage16) {
            // The rebuilt list compares the word at the mark position, counted from the start of the
            // spare area; a position the list cannot reach keeps the list that compares the first
            // word read, which the scan then reads at the mark position.
            u16* list = default_BBmark_16bitsmallpage;
            std::fill(list, list + kBuiltInMarkEntries, u16{0});
            if (value < kPlainMarkEntries) {
                list[kPlainMarkEntries] = kMarkEnd;
                list[value] = 2;
                bBBmarkFromSpareStart = true;
            } else {
                list[0] = 2;
                list[6] = kMarkEnd;
                bBBmarkFromSpareStart = false;
            }
        }
    }

    m_BBMarkCompMask = m_DataMask;
    if (Setting(host, "BB: mark mask", value) && value != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(value);
        if (smallPage16)
            for (u32 k = 0; k < kPlainMarkEntries; ++k)
                default_BBmark_16bitsmallpage[k] = CodeForMask(default_BBmark_16bitsmallpage[k], m_BBMarkCompMask);
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", static_cast<int>(m_BlkBadMax),
              static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);

    m_uSdelayBusyPoll = busy_poll_delay_us(m_DevParms_p->reserved3);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
}

// The scheme of "Bad block handling type", constructed once for the life of the object.
void VuvAraz::InitCreateScheme()
{
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS p{};
        p.dev_blocks = m_DevBlocks;
        p.img_blocks = m_ImgBlocks;
        p.pages_per_blk = m_PagesPerBlk;
        p.blk_bad_max = m_BlkBadMax;
        p.page_size = m_MainSize;
        p.spare_words = m_SpareSize;
        p.prog_api_p = m_FlashProgApi_p;
        p.dev_width_bits = m_DevParms_p->data_width;
        p.die_avail_start = static_cast<u32>(m_DieAvailStart);
        p.die_user_start = static_cast<u32>(m_DieUserStart);
        p.die_avail_end = static_cast<u32>(m_DieAvailEnd);
        p.die_user_end = static_cast<u32>(m_DieUserEnd);
        p.whole_avail_size = static_cast<u32>(m_WholeAvailSize);
        m_bb_mgr_p.reset(BadBlockMgr::Construct(&p, const_cast<char*>(m_BBSchemeKey)));
        if (m_bb_mgr_p) {
            const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
            m_MarkOffsetFromScheme = offset != 0;
            if (offset != 0)
                m_BadBlkmarkOffset = offset & 0xFF;
            TellMarkPlace();
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bInitialized = true;
        }
    }
    if (!m_bInitialized)
        Fail(553, kLineInitFailed, "Initialization failed");
}

// The job's settings for marks, bit errors, bad-block handling, zero fill and verify.
void VuvAraz::InitReadSettings()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    u32 value = 0;

    m_bCheckBBMarkInDataFile = true;
    if (Setting(host, "Check BB Marker In DataFile", value) && value == 0)
        m_bCheckBBMarkInDataFile = false;

    m_ErrBitsAllowedPerPage = m_PageErrorBitsAllowed = 0;
    if (Setting(host, "Error bits allowed in one page", value)) {
        m_ErrBitsAllowedPerPage = m_PageErrorBitsAllowed = value;
        host->EventLogPost(strprintf("Error bits allowed in one page=#%d", static_cast<int>(value)).c_str());
    }
    m_ErrBitsAllowedPerChip = 0x0FFFFFFF;
    if (Setting(host, "Error bits allowed per chip", value) && value != 0) {
        m_ErrBitsAllowedPerChip = value;
        host->EventLogPost(strprintf("Error bits allowed per chip=#%d", static_cast<int>(value)).c_str());
    }
    const u16 version = m_NandApi_p->FPGAVersion();
    if (m_PageErrorBitsAllowed > kMaxPageBitErrorsOnFpga && version >= kFpgaLimitedBitErrors &&
        version != kFpgaBitErrorRecords[0] && version != kFpgaBitErrorRecords[1])
        Fail(553, kLinePageBitsFpga, "Error bits allowed per page exceeds maximum of 14");
    if (m_PageErrorBitsAllowed > kMaxPageBitErrors) {
        if (m_NandApi_p->ErrBitsAllowedPerSector() != 0)
            host->EventLogPost("We don't check SF <Error bits allowed in one page>");
        else
            Fail(553, kLinePageBitsMax, "Error bits allowed per page exceeds maximum of 254");
    }

    m_bForceOTPBlankCheck = false;
    if (Setting(host, "Force OTP Blank Check", value))
        m_bForceOTPBlankCheck = value != 0;
    if (m_bForceOTPBlankCheck)
        dbgputs("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = 1;
    if (Setting(host, BadBlockMgr::m_spec_func_BB_type, value))
        m_BBHandlingType = value;
    if (m_BBHandlingType == 0)
        dbgputs("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_BBFlagType = 0;
    if (Setting(host, "Bad Block Flag Type", m_BBFlagType) && m_BBFlagType != 0 &&
        !Setting(host, "Special BB flag", m_SpecialBBFlag))
        Fail(552, kLineSpecialFlag, "Cannot find Special BB mark");

    m_bFill00InitialBB = false;
    if (Setting(host, "Fill00 to Initial BB", value) && value != 0) {
        if (host->JobTypeGet() != kProgramJob)
            Fail(553, kLineFill00, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        dbgputs("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    for (int i = 0; i < 4; ++i)
        m_ReadBackReg_p[i] = hw::Reg16(host->HwRegAddrGet(HWREG_DATA_DUT0 + i));

    m_ReadyBit = ready_bit(m_DevParms_p->reserved2);
    if (m_DevParms_p->reserved2 & devopt::R2_READY_BIT_GIVEN)
        dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBit);

    if (Setting(host, strSFVerfiyAfterProg, value)) {
        host->EventLogPost(strprintf("%s=%d", strSFVerfiyAfterProg, static_cast<int>(value)).c_str());
        if (value > 1)
            Fail(553, kLineVerifyAfterProg, strprintf("Unexpected setting for %s", strSFVerfiyAfterProg).c_str());
        m_bVerifyAfterProg = value == 1;
    }

    m_VerifyStep = 1;
    if (Setting(host, strSFVerfiyLevel, value)) {
        host->EventLogPost(strprintf("%s=%d", strSFVerfiyLevel, static_cast<int>(value)).c_str());
        switch (value) {
        case 10: m_VerifyStep = 10; break;
        case 25: m_VerifyStep = 4; break;
        case 50: m_VerifyStep = 2; break;
        case 100: m_VerifyStep = 1; break;
        default: Fail(553, kLineVerifyLevel, strprintf("Unexpected setting for %s", strSFVerfiyLevel).c_str());
        }
    }
}

// The page of 0xFF, and the free-page tables when free pages are skipped.
void VuvAraz::InitBuffers()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    if (!m_PageBuf_p.reserve(host, m_PageBytes))
        Fail(553, kLineNoPageBuf, "No enough memory m_PageBuf_p");
    m_PageBuf_p.fill(0xFF);

    u32 value = 0;
    m_bSkipFreePages = Setting(host, "Skip Free Pages", value) && value != 0;
    m_bSkipLastFreeSpace = Setting(host, "Skip Last Free Space", value) && value != 0;
    if (m_bSkipFreePages)
        dbgputs("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        dbgputs("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                "programming\n");
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return;
    // One bit per image page, whole bytes.
    const u64 statusBytes = (u64{m_ImgBlocks} * m_PagesPerBlk + 7) / 8;
    if (statusBytes > 0xFFFFFFFFu || !m_pPageFreeStatus.reserve(host, static_cast<u32>(statusBytes)))
        Fail(553, kLinePageFreeStatus, "No enough space for m_pPageFreeStatus");
    if (!m_pBlockLastFreeSpaceBgnPage.reserve(host, m_ImgBlocks))
        Fail(553, kLineLastFreeSpace, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    m_pPageFreeStatus.fill(0);
    m_pBlockLastFreeSpaceBgnPage.fill(0xFFFF);
}

// "bad block detection" and the scheme's detection style.
void VuvAraz::InitDetection()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    m_BBMarkStyle = m_BBDetection = 0;
    if (!Setting(host, "bad block detection", m_BBDetection) || m_BBDetection == 0)
        return;
    m_BBMarkStyle = static_cast<u32>(m_bb_mgr_p->BB_QueryStyle());
    host->EventLogPost("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                       "RE-PROGRAMMING!\n");
    host->EventLogPost("Please NOT insert programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
    case BadBlockMgr::BBMARK_DEFAULT:
        host->EventLogPost("BBM Use BBMARK_DEFAULT BB mark style\n");
        if (m_DevParms_p->reserved4 & devopt::R4_MARK_00_IS_BAD)
            host->EventLogPost("value 0x00 of BB mark means bad block, otherwise good block\n");
        break;
    case BadBlockMgr::BBMARK_PAGECHECK: host->EventLogPost("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
    case BadBlockMgr::BBMARK_TABLE: host->EventLogPost("BBM Use BBMARK_TABLE BB mark style\n"); break;
    default: Fail(553, kLineMarkStyle, "Error: Unknown BB MARK STYLE");
    }
    // Detection 1 takes the bad blocks from the scheme's table alone; a scheme that names no
    // table page can never give one, so every device would fail.
    if (m_BBDetection == 1 && m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE && m_bb_mgr_p->BB_TableGetNumPages() <= 0)
        Fail(553, kLineNoTablePages,
             "\"bad block detection\" = 1 takes the bad blocks from the scheme's table, and this scheme reads none: "
             "use 2 (the factory marks where no table is found)");
}

// The die list: the device definition's, or one die over the whole device.
void VuvAraz::InitDies()
{
    const u32 dies = DieCount();
    const u32 r4 = m_DevParms_p->reserved4;
    // A list built here has one die; a later job that declares more dies has no list for them.
    if (!m_DieInfo_p || m_OwnDieInfo) {
        if (dies > 1)
            Fail(553, kLineNoDieInfo, "Error: No die info while die numbers > 1");
        if (!m_OwnDieInfo) {
            m_OwnDieInfo = std::make_unique<NandDieInfo[]>(1);
            m_OwnDieInfo[0] = NandDieInfo{m_DevParms_p->device_id, m_pinCE, 0, m_DevBlocks - 1, {}};
            m_DieInfo_p = m_OwnDieInfo.get();
        }
    }
    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    dbgprintf("VuvAraz::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    if (r4 & devopt::R4_DIE_RELATIVE)
        dbgputs("SUBTRACT_STARTBLK for die block translate = true\n");
    if (r4 & devopt::R4_FORCE_STD)
        dbgputs("Force QMII to use std mode\n");
    const u32 pageBytes = (m_MainSize + m_SpareSize) * (m_DataWidth / 8u);
    if (pageBytes % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(pageBytes));
}

// The conditions under which the mass-storage engine path is not taken.
void VuvAraz::InitStratoflux()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_SX = 1;
        host->EventLogPost("Disable SX as Skip Free Pages enabled.\n");
    }
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 i = 0; i < blocks; ++i) {
        if (host->SectorSelectGet(1, static_cast<u32>(i + m_BlkOffset)) && QueryExpOnChipECCState(i) != 0) {
            bDisable_SX = 1;
            host->EventLogPost("Disable SX as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (DieCount() > 1) {
        bDisable_SX = 1;
        host->EventLogPost("Disable SX as Multi-Dies not supported yet\n");
    }
    u32 value = 0;
    if (Setting(host, "Disable Stratoflux", value) && value != 0) {
        bDisable_SX = 1;
        host->EventLogPost("Disable SX as special feature disabled it\n");
    }
    if (IsSupported(ALG_SUPPORT_STRATOFLUX, nullptr)) {
        host->EventLogPost("WARNNING: Stratoflux can't fully support checking BB mark within data file\n");
        host->EventLogPost("Stratoflux can be disabled via speical feature [Disable Stratoflux]\n");
    }
}

void VuvAraz::TellMarkPlace()
{
    // The bytes the scan reads and the check of the pages to program looks at.
    bbm::MarkPlace& mark = m_bb_mgr_p->m_mark_place;
    if (m_DataWidth == 8) {
        mark.spare_byte = m_BadBlkmarkOffset;
        mark.bytes = 1;
    } else if (m_bUse8BitBadBlockMarking) {
        mark.spare_byte = 2 * m_BadBlkmarkOffset + (m_FlashProgApi_p->HostOptionGet(kHostOptionByteOrder) != 0 ? 1 : 0);
        mark.bytes = 1;
    } else {
        mark.spare_byte = 2 * m_BadBlkmarkOffset;
        mark.bytes = 2;
    }
    mark.pages.clear();
    for (int j = 0; j < GetBBMarkPages(0); ++j)
        mark.pages.push_back(static_cast<u32>(GetRealBBMarkPage(0, j)));
}

void VuvAraz::InitSchemeRefusals()
{
    u32 block = 0, page = 0;
    if (m_bCheckBBMarkInDataFile && m_bb_mgr_p->OwnPageWithMarkByte(block, page))
        FailSchemePage(kLineOwnMarkPage, block, page);
    CheckImageMarksBeforeErase();
    if (!SoftwarePath() && IsSupported(ALG_SUPPORT_STRATOFLUX, nullptr) && !m_bb_mgr_p->StreamedImageSupported()) {
        m_FlashProgApi_p->EventLogPost("SX not compatible with this BBM\n");
        m_FlashProgApi_p->EventLogPost("Stratoflux can be disabled via speical feature [Disable Stratoflux]\n");
        Fail(553, kLineSxScheme, "SX not compatible with this BBM\n");
    }
}

// The extra ID bytes that the host's ID check compares after the maker and device codes.
void VuvAraz::InitExtraIDs()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    m_ExtraIDCount = 0;
    u32 value = 0;
    if (!Setting(host, "extra ID: check extra IDs", value))
        return;
    if (value >= 1 && value <= kMaxExtraIDs)
        m_ExtraIDCount = value;
    std::string text = strprintf("check #%d extra IDs: ", static_cast<int>(m_ExtraIDCount));
    for (u32 k = 1; k <= m_ExtraIDCount; ++k) {
        m_ExtraIDs[k - 1] = 0xFFFF;
        if (Setting(host, strprintf("extra ID: %dth ID value", static_cast<int>(k)).c_str(), value))
            m_ExtraIDs[k - 1] = static_cast<u16>(value);
        text += strprintf("_0x%X", m_ExtraIDs[k - 1]);
    }
    if (m_ExtraIDCount > 0)
        host->EventLogPost(text.c_str());
}
