// VuvAraz ID checks: the host's IDCheck, the power-up safety check and the ID of the current die,
// read in all sockets at once and compared with the device definition's codes.
#include <string>

#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

namespace {
constexpr u32 kExtraIdAddressBase = 0xED00;
constexpr u32 kAddressMakerCode = 0;
constexpr u32 kAddressDeviceCode = 1;

// The failing sockets by their host numbers: bit 3 first ("1, ") down to bit 0 ("4, ").
std::string SocketList(u16 mask)
{
    std::string text;
    for (int bit = 3; bit >= 0; --bit)
        if (mask & (1u << bit))
            text += std::to_string(socket_number(bit)) + ", ";
    return text;
}
} // namespace

bool VuvAraz::IDCheck()
{
    dbgputs("VuvAraz::IDCheck()\n");
    RequireInitialized();
    SwitchToDie(0, nullptr);
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        if (!IDCheckNoDieSwitch(nullptr))
            return false;
    }
    return ResetDevice() == 0;
}

bool VuvAraz::IDCheckLoop(int n)
{
    SwitchToDie(0, nullptr);
    m_CompareMaskPort.write(m_DataMask);
    bool ok = true;
    for (u32 d = 0; d < DieCount() && ok; ++d) {
        SwitchToDie(d, nullptr);
        for (int i = 0; i < n && ok; ++i) {
            if (!IDCheckNoDieSwitch("VuvAraz::IDCheckLoop(): failed on socket(s): "))
                ok = false;
            if (ok && (m_DevParms_p->reserved3 & devopt::R3_ID_RESET) && ResetDie() != 0)
                ok = false;
            PinCE(PIN_HIGH);
        }
    }
    PinCE(PIN_HIGH);
    if (ResetDevice() != 0)
        ok = false;
    return ok;
}

bool VuvAraz::IDCheckNoDieSwitch(const char* prefix)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    PinCE(PIN_LOW);
    const int idSequences = (m_DevParms_p->reserved4 & devopt::R4_STATUS_EVERY_POLL) ? 2 : 1;
    for (int i = 0; i < idSequences; ++i) {
        bus.CmdWrite(CMD_READ_ID);
        bus.AddrWrite(0x00);
        m_ComparePort.write(m_DevParms_p->manufacturer_id);
    }
    const bool lowByteOnly = (m_DevParms_p->reserved2 & devopt::R2_ID_LOW_BYTE) != 0;
    m_CompareMaskPort.write(lowByteOnly ? 0xFF00 : m_DataMask);

    bool ok = true;
    u16 failed = 0;
    // One ID word: compared in every socket at once; the sockets that differ are failed.
    auto compare = [&](u16 expected, u32 address) {
        m_ComparePort.write(expected);
        const u16 m = bus.CompareRead();
        if (m == 0)
            return;
        failed |= m;
        if (!MisCompare(OP_ID_CHECK, static_cast<u8>(m & 0xFF), address, expected))
            ok = false;
    };
    compare(m_DevParms_p->manufacturer_id, kAddressMakerCode);
    compare(m_DevParms_p->device_id, kAddressDeviceCode);
    if (!prefix) {
        for (u32 k = 0; k < m_ExtraIDCount && ok; ++k)
            compare(m_ExtraIDs[k], kExtraIdAddressBase + k);
    } else if (failed != 0) {
        m_FlashProgApi_p->EventLogPost((std::string(prefix) + SocketList(failed)).c_str());
    }
    if (lowByteOnly)
        m_CompareMaskPort.write(m_DataMask);
    return ok;
}
