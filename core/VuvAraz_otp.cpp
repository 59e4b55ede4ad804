// VuvAraz: the device's one-time-programmable area. It is entered by the device's own command
// sequence and addressed like ordinary pages; each OTP sector is a host sector of the image with
// a device block, page and column. BlankCheck, Program, Verify and Read end with the same
// operation on the OTP area when the device definition describes one.
#include <algorithm>
#include <vector>

#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
// The four public operations all run through OtpSectors, which walks the OTP sector table and
// stops at the first nonzero result. For each chosen sector it finds the data in the host's image
// window, translates the block for the dies, and then on each die resets, enters the OTP area,
// sends command and address, and moves or compares the data. Blank check has no image window, so
// info is null there and must not be used.
constexpr u8 OTP_FLAG_READ_CONFIRM = 0x01;
constexpr u8 OTP_FLAG_PROGRAM_CONFIRM = 0x02;
constexpr u32 kFirstReadDelayUs = 50000;
constexpr u32 kOtpSettleMs = 5;
} // namespace

int VuvAraz::BlankCheckOTP()
{
    dbgputs("VuvAraz::BlankCheckOTP()\n");
    const int r = OtpSectors(nullptr, OtpOp::BlankCheck);
    // Also printed when there is no OTP description, since OtpSectors returns 0 for that too.
    if (r == 0)
        dbgputs("VuvAraz::BlankCheck()  BlankCheck OTP pages finished\n");
    return r;
}

int VuvAraz::ProgramOTP(ImagePageInfo& info) { return OtpSectors(&info, OtpOp::Program); }
int VuvAraz::VerifyOTP(ImagePageInfo& info) { return OtpSectors(&info, OtpOp::Verify); }
int VuvAraz::ReadOTP(ImagePageInfo& info) { return OtpSectors(&info, OtpOp::Read); }

int VuvAraz::OtpSectors(ImagePageInfo* info, OtpOp op)
{
    const NAND_OTP_Info* otp = m_OTPInfo_p;
    if (!otp || !otp->otp_sectors_p)
        return 0;
    FlashProgAPI* host = m_FlashProgApi_p;
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u32 bytesPerWord = m_DataWidth / 8u;
    // The cap keeps a too large otp_cmd_len from reading past the array. sizeof counts bytes, so
    // it equals the number of entries only while they are one byte each.
    const u32 entryCommands = std::min<u32>(otp->otp_cmd_len, sizeof otp->otp_cmds);
    const int resetFailed = op == OtpOp::Program ? RES_PROGRAM_FAIL : RES_READ_FAIL;

    int r = 0;
    for (u32 i = 0; i < otp->otp_count && r == 0; ++i) {
        const NAND_OTP_Sector& sector = otp->otp_sectors_p[i];
        const bool selected = host->SectorSelectGet(SECTLIST_PROGRAM, sector.otp_sector) != 0;
        if (op == OtpOp::BlankCheck) {
            if (!selected && !m_bForceOTPBlankCheck)
                continue;
        } else {
            // The window is half open: start 100 with 4 sectors covers 100 to 103. The sum is
            // formed in 64 bits so that it cannot wrap near the top of the 32-bit range.
            const bool inWindow = info->start_sector <= sector.otp_sector &&
                                  sector.otp_sector < u64{info->start_sector} + info->num_sectors;
            if (!inWindow || !selected)
                continue;
        }
        switch (op) {
        case OtpOp::Program: dbgprintf("VuvAraz::ProgramOTP() sector #%d\n", static_cast<int>(i)); break;
        case OtpOp::Verify: dbgprintf("VuvAraz_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i)); break;
        case OtpOp::Read: dbgprintf("VuvAraz::ReadOTP() sector #%d\n", static_cast<int>(i)); break;
        case OtpOp::BlankCheck: break;
        }

        // Size in bus words, and the sector's data in the host's window.
        u64 place = 0, words = 0;
        SectorPlace(sector.otp_sector, place, words);
        u8* image = nullptr;
        if (op != OtpOp::BlankCheck && words > 0) {
            u64 windowPlace = 0, unused = 0;
            const u64 bytes = words * bytesPerWord;
            // The comparison of places keeps the unsigned subtraction below from wrapping for a
            // sector that lies before the window.
            const bool placed = SectorPlace(info->start_sector, windowPlace, unused) && place >= windowPlace;
            // Places count bus words while the window is addressed in bytes: 10 words into the
            // window is offset 20 on a 16-bit bus and 10 on an 8-bit one.
            const u64 offset = placed ? (place - windowPlace) * m_DataWidth / 8 : 0;
            image = placed ? info->window_at(offset, bytes) : nullptr;
            if (!image)
                Fail(553, kLineOtpWindow,
                     strprintf("OTP sector %d does not fit into the image window", static_cast<int>(sector.otp_sector))
                         .c_str());
        }
        // The image holds 16-bit words high byte first, so bytes 12 34 give 0x1234 on any host.
        auto imageWord = [&](u64 k) -> u16 { return bytesPerWord == 2 ? load_be16(image + k * 2) : image[k]; };

        u32 dieblocks[4], dies[4];
        BlockNumTranslate(sector.otp_block, nullptr, dieblocks, dies);
        // Used only for reporting mismatches; the bus gets its address from AddressBytes below.
        const u32 address = DeviceAddrCompute(dieblocks[0], sector.otp_page) + sector.otp_column;
        r = ForEachDie(dies, [&]() -> int {
            PinCE(PIN_LOW);
            if (ResetDie() != 0)
                return resetFailed;
            if (op == OtpOp::Read && i == 0)
                host->DelayUs(kFirstReadDelayUs);
            PinCE(PIN_LOW);
            // The entry sequence follows the reset and is repeated for each sector and die, so no
            // sector depends on the mode left by the one before.
            for (u32 c = 0; c < entryCommands; ++c)
                bus.CmdWrite(otp->otp_cmds[c]);
            bus.CmdWrite(op == OtpOp::Program ? CMD_PROGRAM : CMD_READ);
            if (m_DevParms_p->reserved2 & devopt::R2_CE_TOGGLE_ADDR)
                ToggleCE();
            u8 bytes[4][6];
            u32 cycles = 0;
            // Each of the four entries may have a different block after translation, so each gets
            // its own address bytes. Style and column are shared. With 64 pages per block, block 2
            // page 3 becomes row 131.
            for (int s = 0; s < 4; ++s)
                cycles = AddressBytes(m_AleStyle, sector.otp_column,
                                      dieblocks[s] * m_PagesPerBlk + static_cast<u16>(sector.otp_page), bytes[s]);
            for (u32 c = 0; c < cycles; ++c) {
                // One bus cycle carries byte c of all four addresses side by side.
                unsigned short cycle[4] = {bytes[0][c], bytes[1][c], bytes[2][c], bytes[3][c]};
                AddressCycle(cycle);
            }
            if (op == OtpOp::Program) {
                PinCE(PIN_LOW);
                if (m_DataWidth == 8) {
                    bus.DataWriteBuff8(image, static_cast<u32>(words));
                } else if (m_DataWidth == 16) {
                    // The buffer is written as native words, so the image bytes are converted
                    // first instead of being passed on directly.
                    std::vector<unsigned short> wide(static_cast<std::size_t>(words));
                    for (u64 k = 0; k < words; ++k)
                        wide[static_cast<std::size_t>(k)] = imageWord(k);
                    bus.DataWriteBuff16(wide.data(), static_cast<u32>(words));
                }
                if (otp->otp_flags & OTP_FLAG_PROGRAM_CONFIRM)
                    bus.CmdWrite(otp->otp_prog_confirm);
            } else if (otp->otp_flags & OTP_FLAG_READ_CONFIRM) {
                bus.CmdWrite(otp->otp_read_confirm);
            }
            PinCE(PIN_LOW);
            // A fixed wait stands in for busy polling here, for programming as well as for reads.
            host->DelayMs(kOtpSettleMs);

            switch (op) {
            case OtpOp::Program: return 0; // the OTP page's status is not read
            case OtpOp::BlankCheck:
                m_CompareMaskPort.write(m_DataMask);
                // Erased cells read as ones, so one expected value serves the whole sector and is
                // set once before the loop.
                m_ComparePort.write(0xFFFF);
                for (u64 k = 0; k < words; ++k) {
                    const u16 m = bus.CompareRead();
                    // A mismatch is not final by itself: MisCompare gets its low byte, and only a
                    // false return ends the check with a failure.
                    if (m != 0 &&
                        !MisCompare(OP_BLANK_CHECK, static_cast<u8>(m & 0xFF), static_cast<u32>(address + k), 0xFFFF))
                        return static_cast<int>(RES_BLANK_FAIL);
                }
                return 0;
            case OtpOp::Verify:
                m_CompareMaskPort.write(m_DataMask);
                for (u64 k = 0; k < words; ++k) {
                    const u16 expected = imageWord(k);
                    // The expected word changes with each position and has to be in the port
                    // before CompareRead does the comparison.
                    m_ComparePort.write(expected);
                    const u16 m = bus.CompareRead();
                    if (m != 0 &&
                        !MisCompare(OP_VERIFY, static_cast<u8>(m & 0xFF), static_cast<u32>(address + k), expected))
                        return static_cast<int>(RES_VERIFY_FAIL);
                }
                return 0;
            case OtpOp::Read:
                for (u64 k = 0; k < words; ++k) {
                    const u16 v = bus.SingleDataRead();
                    // Stores in the same byte order that imageWord reads, so data read here can be
                    // verified or programmed again unchanged.
                    if (bytesPerWord == 2)
                        store_be16(image + k * 2, v);
                    else
                        image[k] = static_cast<u8>(v);
                }
                return 0;
            }
            return 0;
        });
    }
    return r;
}
