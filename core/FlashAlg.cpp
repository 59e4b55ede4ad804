/*
 * Supplies the flash layer above KXAlgorithm: it keeps the sector table and a host pointer, lets
 * job settings override device parameters, and answers each device operation with a not-supported
 * error until a derived algorithm defines it. ProgApiPtrSet has to come before Initialize, which
 * asks that host for the settings and writes them into the DEVPARMS record in place. Code that
 * reads the record later, such as KXAlgorithm::PowerUp, then works with the overridden voltages.
 */
#include "FlashAlg.h"

#include "platform/debug.h"

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : KXAlgorithm(parms, pins, type, api_type), m_DevSectors_p(sectors)
{
}

// The base keeps its own copy of the pointer and may register the host with LM_Phapi. The copy
// kept here is the one Initialize and ApplyDeviceOverrides use, so both have to name the same
// host.
void FlashAlg::ProgApiPtrSet(ProgAPI* p)
{
    KXAlgorithm::ProgApiPtrSet(p);
    m_FlashProgApi_p = p;
}

namespace {
// Job settings that override fields of the device parameters, in the order they are asked.
struct Override {
    const char* key;
    // Exactly one of the two member pointers is set in a row. ApplyDeviceOverrides tests field16
    // and otherwise writes through field32 unchecked, so a row with neither would write through a
    // null member pointer.
    u16 DEVPARMS::*field16;
    u32 DEVPARMS::*field32;
};
constexpr Override kOverrides[] = {
    {"SFSPCFY: manufacturer_id", &DEVPARMS::manufacturer_id, nullptr},
    {"SFSPCFY: device_id", &DEVPARMS::device_id, nullptr},
    {"SFSPCFY: voltage_vcc", &DEVPARMS::voltage_vcc, nullptr},
    {"SFSPCFY: voltage_vpp", &DEVPARMS::voltage_vpp, nullptr},
    {"SFSPCFY: voltage_vih", &DEVPARMS::voltage_vih, nullptr},
    {"SFSPCFY: voltage_ref", &DEVPARMS::voltage_ref, nullptr},
    {"SFSPCFY: reserved1", nullptr, &DEVPARMS::reserved1},
    {"SFSPCFY: reserved2", nullptr, &DEVPARMS::reserved2},
    {"SFSPCFY: reserved3", nullptr, &DEVPARMS::reserved3},
    {"SFSPCFY: reserved4", nullptr, &DEVPARMS::reserved4},
    {"SFSPCFY: voltage_vcc_high", &DEVPARMS::voltage_vcc_high, nullptr},
    {"SFSPCFY: voltage_vpp_high", &DEVPARMS::voltage_vpp_high, nullptr},
    {"SFSPCFY: voltage_vih_high", &DEVPARMS::voltage_vih_high, nullptr},
    {"SFSPCFY: voltage_vcc_low", &DEVPARMS::voltage_vcc_low, nullptr},
    {"SFSPCFY: voltage_vpp_low", &DEVPARMS::voltage_vpp_low, nullptr},
    {"SFSPCFY: voltage_vih_low", &DEVPARMS::voltage_vih_low, nullptr},
    {"SFSPCFY: voltage_vcc_prog", &DEVPARMS::voltage_vcc_prog, nullptr},
    {"SFSPCFY: voltage_vpp_prog", &DEVPARMS::voltage_vpp_prog, nullptr},
    {"SFSPCFY: voltage_vih_prog", &DEVPARMS::voltage_vih_prog, nullptr},
};
} // namespace

// Asks the host for the keys in table order and answers whether at least one was present. A key
// the host does not have leaves its field as it was. The host pointer must be set; Initialize
// checks it before calling.
bool FlashAlg::ApplyDeviceOverrides()
{
    bool found = false;
    for (const Override& o : kOverrides) {
        u32 value = 0;
        if (!m_FlashProgApi_p->SFValueGet(o.key, &value))
            continue;
        found = true;
        // Settings arrive as 32 bits and a 16-bit field keeps the low half: 3300 is stored as it
        // is, 70000 would be stored as 4464.
        if (o.field16)
            m_DevParms_p->*o.field16 = static_cast<u16>(value);
        else
            m_DevParms_p->*o.field32 = value;
    }
    return found;
}

// The base runs first and reads the socket addresses and compare ports from the host. Without a
// host nothing is overridden and the parameters stand as they were built.
void FlashAlg::Initialize()
{
    KXAlgorithm::Initialize();
    if (!m_FlashProgApi_p)
        return;
    m_FlashProgApi_p->EventLogPost("FlashAlg:Initialize()\n");
    if (ApplyDeviceOverrides())
        m_FlashProgApi_p->EventLogPost("FlashAlg:Initialize(), some SFSPCFY value found\n");
}

// Reports error 33 with the place the caller names. If the host's ExceptionThrow returns, or there
// is no host, the place goes to the debug channel and the result is 0, which IDCheck turns into
// false.
u32 FlashAlg::NotSupported(unsigned short line, const char* file)
{
    FlashProgAPI* host = m_FlashProgApi_p ? m_FlashProgApi_p : m_ProgApi_p;
    if (host)
        host->ExceptionThrow(33, line, file, nullptr);
    dbgprintf("Error at %s line %d\n", file, line);
    return 0;
}

DEVSECTORS* FlashAlg::GetDevSectors() { return m_DevSectors_p; }
u32 FlashAlg::GetNumSectors() { return m_DevParms_p->sector_count; }

// The numbers are fixed literals, a different one for each operation, passed with the header's
// name, so a report tells which operation was called wherever its definition stands in this file.
u32 FlashAlg::PowerUp() { return NotSupported(30, FLASHALG_HEADER); }
u32 FlashAlg::PowerDown() { return NotSupported(37, FLASHALG_HEADER); }
bool FlashAlg::IDCheck() { return NotSupported(43, FLASHALG_HEADER) != 0; }
u32 FlashAlg::BlankCheck() { return NotSupported(50, FLASHALG_HEADER); }
u32 FlashAlg::Erase() { return NotSupported(57, FLASHALG_HEADER); }
u32 FlashAlg::Program() { return NotSupported(64, FLASHALG_HEADER); }
u32 FlashAlg::Protect() { return NotSupported(71, FLASHALG_HEADER); }
u32 FlashAlg::Verify() { return NotSupported(78, FLASHALG_HEADER); }
u32 FlashAlg::Read() { return NotSupported(85, FLASHALG_HEADER); }
u32 FlashAlg::EraseBlock(int) { return NotSupported(93, FLASHALG_HEADER); }
u32 FlashAlg::ProgramBlock(int) { return NotSupported(101, FLASHALG_HEADER); }
u32 FlashAlg::ProtectBlock(int) { return NotSupported(109, FLASHALG_HEADER); }
u32 FlashAlg::Function1(void*, int) { return NotSupported(118, FLASHALG_HEADER); }
u32 FlashAlg::Function2(void*, int) { return NotSupported(127, FLASHALG_HEADER); }
u32 FlashAlg::Function3(void*, int) { return NotSupported(136, FLASHALG_HEADER); }
u32 FlashAlg::Op1(void*, int) { return NotSupported(145, FLASHALG_HEADER); }
u32 FlashAlg::Op2(void*, int) { return NotSupported(154, FLASHALG_HEADER); }
u32 FlashAlg::Op3(void*, int) { return NotSupported(163, FLASHALG_HEADER); }
