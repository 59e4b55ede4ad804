// VuvAraz: the host's Program and Verify of one image window. Program runs, at its first call
// after a power-up, the bad-block work and the pre-programming; both then take their path and
// treat the OTP area after the main array.
#include "core/VuvAraz.h"

using namespace vuvaraz;

namespace {
constexpr u8 kFirstProgram = 0x01;
// The skip scheme whose bad blocks carry a mark page written by the algorithm.
constexpr u32 kMarkingSchemeId = 88;
} // namespace

VuvAraz::Path VuvAraz::ChoosePath(const ImagePageInfo& info)
{
    if (SoftwarePath())
        return Path::Software;
    if (IsSupported(ALG_SUPPORT_STRATOFLUX, nullptr) && info.img_source == ImagePageInfo::IMG_SOURCE_STRATOFLUX)
        return Path::Stratoflux;
    return Path::StateMachine;
}

u32 VuvAraz::Program(ImagePageInfo& info)
{
    RequirePoweredUp();
    FlashProgAPI* host = m_FlashProgApi_p;
    SwitchToDie(0, nullptr);
    const bool first = (m_FirstOpFlags & kFirstProgram) != 0;
    if (first && m_MarkBadResult == 0)
        WriteNewBadBlocks();
    if (ResetDevice() != 0)
        return RES_PROGRAM_FAIL;
    PinCE(PIN_LOW);

    if (first) {
        u32 fill = 0;
        if (!host->SFValueGet("Fill bad block with zero", &fill))
            fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        u32 scheme = 0;
        if (host->SFValueGet(BadBlockMgr::m_spec_func_BB_type, &scheme) && scheme == kMarkingSchemeId)
            MarkBadBlock();
        const int r = PreProgVeriBlocks();
        if (r != 0)
            return static_cast<u32>(r); // the first-program work stays pending
    }

    int r = 0;
    switch (ChoosePath(info)) {
    case Path::Software: r = Program_Std(info); break;
    case Path::StateMachine: r = Program_SM(info); break;
    case Path::Stratoflux: r = PV_SX(info, OP_PROGRAM); break;
    }
    if (r == 0) {
        if (m_OTPInfo_p)
            r = ProgramOTP(info);
        if (ResetDevice() != 0)
            r = RES_PROGRAM_FAIL;
    }
    m_FirstOpFlags = static_cast<u8>(m_FirstOpFlags & ~kFirstProgram);
    return static_cast<u32>(r);
}

u32 VuvAraz::Verify(ImagePageInfo& info)
{
    RequirePoweredUp();
    SwitchToDie(0, nullptr);
    int r = 0;
    switch (ChoosePath(info)) {
    case Path::Software: r = Verify_Std(info); break;
    case Path::StateMachine: r = Verify_SM(info); break;
    case Path::Stratoflux: r = PV_SX(info, OP_VERIFY); break;
    }
    if (r == 0) {
        if (m_OTPInfo_p)
            r = VerifyOTP(info);
        if (ResetDevice() != 0)
            r = RES_VERIFY_FAIL;
    }
    return static_cast<u32>(r);
}
