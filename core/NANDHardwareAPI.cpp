/*
 * Drives NAND bus cycles for four sockets through FPGA registers. Initialize must come first: it
 * binds the registers to host-supplied addresses, reads the FPGA version and derives from it which
 * features exist. InitPins then turns the chosen pins into the masks m_CleBit and m_AleBit, which
 * the command and address cycles raise and drop in the bus-control register. Common data passes
 * through the gang port, while differing values are loaded into per-socket registers before one
 * shared cycle. Compares answer with one bit per socket. RestoreHWDefaults takes the mode settings
 * back and also runs from the destructor.
 */
#include "core/NANDHardwareAPI.h"

#include <bit>
#include <new>
#include <string>

#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
// Registers without a host-supplied address are found from the bus-control register's address with
// its low 16 bits cleared.
constexpr u32 FPGA_BASE_MASK = 0xFFFF0000;

// Bus-control register.
constexpr u32 BUS_CE_ALL = 0x0F;       // legacy chip enables, bit i = socket index i, low active
constexpr u32 BUS_DATA_PINS = 0x40;
// I/O control register.
constexpr u32 IO_LEGACY_SET = 0x0F | 0x30;
// Includes IO_DATA_PINS, so legacy set-up leaves that bit clear and SetDataPins can raise it just
// for one access.
constexpr u32 IO_LEGACY_CLEAR = 0xC0;
constexpr u32 IO_DATA_PINS = 0x40;
// NAND mode register.
constexpr u16 NAND_PER_SOCKET_COMPARE = 0x08;
constexpr u16 NAND_PIN_MODE = 0x100;
// Pin configuration register.
constexpr u16 PIN_CFG_LEGACY_CLEAR = 0x3;

constexpr u32 LEGACY_CLE_BIT = 0x10;
constexpr u32 LEGACY_ALE_BIT = 0x20;
// These 32 pins map in order onto the 32 bits of the bus-control register: pin 0xB2 is bit 0xB2 -
// 0xA0 = 18, mask 0x40000. The literal ALE and CLE masks in InitPins follow the same rule.
constexpr u32 FIRST_BUS_PIN = 0xA0, LAST_BUS_PIN = 0xBF;

// Indexed by m_SectorStructure, so ReadBitErrorSettings lets only 0 to 3 through to it.
const char* const kSectorStructure[] = {
    "Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n",
    "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n",
    "Sector Structre for Error Bits: AutoSize (continuous from main area to spare area)\n",
    "Sector Structre for Error Bits:  AutoSize (512B of main area + num of spare area)\n",
};

// A pool element that goes back to the pool when the scope ends, also when an error unwinds it.
struct PoolRelease {
    void* element;
    ~PoolRelease() { LM_Phapi::AlignedBufFree(element); }
};
} // namespace

NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (!place)
        return nullptr;
    // Built in place in a pool element, so the object must end through DeleteObj and not through
    // `delete`.
    return new (place) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj()
{
    // Declared before the destructor call so that the element is freed after it, even when the
    // destructor throws. The object must not be touched once this method has been left.
    PoolRelease release{this};
    this->~NANDHardwareAPI();
}

// Destructors are noexcept by default; without noexcept(false) an error thrown while restoring the
// hardware would terminate the program.
NANDHardwareAPI::~NANDHardwareAPI() noexcept(false) { RestoreHWDefaults(); }

void NANDHardwareAPI::ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* message)
{
    // Before Initialize has stored a host, errors go to ExcErrorMsg instead.
    if (m_FlashProgApi_p)
        m_FlashProgApi_p->ExceptionThrow(code, line, file, message);
    ExcErrorMsg(code, line, file, message);
}

void NANDHardwareAPI::EnsurePhapi()
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
}

// Returns 0 when done and 1 for a null host. In the null case no register is touched, and the
// stored null pointer makes RestoreHWDefaults return at once.
int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacyPinMode)
{
    m_LegacyPinMode = legacyPinMode;
    m_FlashProgApi_p = host;
    if (!host)
        return 1;

    m_SINGLE_SKT_REG = hw::Reg16(host->SingleSktBaseAddrGet());
    m_GANG_SKT_REG = hw::Reg16(host->GangSktBaseAddrGet());
    m_COMPARE_REG = hw::Reg16(host->ComparePortGet());
    m_BUS_CTRL_REG = hw::Reg32(host->HwRegAddrGet(HWREG_BUS_CTRL));
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i] = hw::Reg16(host->HwRegAddrGet(HWREG_ADDR_DUT0 + i));
    for (int i = 0; i < 4; ++i)
        m_DUT_DATA_REG[i] = hw::Reg16(host->HwRegAddrGet(HWREG_DATA_DUT0 + i));
    m_DATA_MASK_REG = hw::Reg16(host->HwRegAddrGet(HWREG_DATA_MASK));
    m_NAND_MODE_REG = hw::Reg16(host->HwRegAddrGet(HWREG_NAND_MODE));
    m_PIN_FUNC_REG = hw::Reg16(host->HwRegAddrGet(HWREG_PIN_FUNCTION));
    m_IO_CTRL_REG = hw::Reg32(host->HwRegAddrGet(HWREG_IO_CTRL));
    m_PIN_CFG_REG = hw::Reg16(host->HwRegAddrGet(HWREG_PIN_CFG));
    m_SKT_MODE_REG = hw::Reg16(host->HwRegAddrGet(HWREG_SKT_MODE));

    const hw::addr_t base = m_BUS_CTRL_REG.address() & FPGA_BASE_MASK;
    m_PIN_SEL_REG = hw::Reg32(base + 0xA0);
    m_SM_CTRL_REG = hw::Reg32(base + 0x80);
    m_SM_CFG_REG = hw::Reg32(base + 0x84);
    m_SM_LEN_REG = hw::Reg32(base + 0x88);
    m_SM_COMP_Q_REG = hw::Reg32(base + 0x8C);
    m_SM_DATA_SWITCH_REG = hw::Reg32(base + 0x90);
    m_SM_PIN_SWITCH_REG = hw::Reg32(base + 0x94);
    m_SM_PIN_MODE_REG = hw::Reg32(base + 0x98);
    m_SM_BITERR_REG = hw::Reg32(base + 0xA4);
    m_SM_BUSYWAIT_REG = hw::Reg32(base + 0xAC);
    m_SM_RAM_OFS_REG = hw::Reg32(base + 0xB0);
    m_SX_BRAM_ADDR_REG = hw::Reg32(base + 0x250);
    m_FPGA_BRAM_p = hw::Reg32(base + 0x10000);
    m_SM_ADDR_RAM_p = hw::Reg32(base + 0x12000);
    m_FPGA_BRAM3_p = hw::Reg32(base + 0x14000);
    // Reset on each call, because HasBitErrRecords tests this address and ClassifyFPGA sets it
    // only for versions 0xF116 and 0xF117.
    m_ErrBRecord_p = hw::Reg32();
    m_SX_CTRL_REG = hw::Reg32(0xFA800218);
    m_SX_COUNT_REG = hw::Reg32(0xFA800228);
    m_SX_COUNT2_REG = hw::Reg32(0xFA800240);

    // The low 16 bits are the version and the top byte the revision: 0x0500F110 gives version
    // 0xF110, revision 5. Bits 16 to 23 are not used.
    const u32 version = hw::Reg32(host->HwRegAddrGet(HWREG_FPGA_VERSION)).read();
    m_FPGAVersion = static_cast<u16>(version);
    m_FPGARevision = static_cast<u8>(version >> 24);
    const std::string line = strprintf("FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    dbgputs(line);
    host->EventLogPost(line.c_str());
    // Needs the version and the bus-control address set above. The self-tests depend on the
    // m_SpeedUp it sets, and ReadBitErrorSettings on its record address.
    ClassifyFPGA();

    EnsurePhapi();
    theLM_Phapi.SetFPGAAccessWS(-1);
    if (m_SpeedUp) {
        FPGARegisterTest();
        FPGATest_BRAM();
    }
    ReadBitErrorSettings();
    return 0;
}

// Sets the feature flags from the version and moves memory windows where the FPGA has them
// elsewhere. Versions below 8 are refused with error 553. A version above 0xFFF that no branch
// names keeps m_SpeedUp false and is treated as having no state machine.
void NANDHardwareAPI::ClassifyFPGA()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    const hw::addr_t base = m_BUS_CTRL_REG.address() & FPGA_BASE_MASK;
    const u16 v = m_FPGAVersion;
    m_SpeedUp = false;
    m_SXRevision = 0;
    if (v < 8) {
        host->EventLogPost(strprintf("I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v).c_str());
        ExceptionThrow(553, 218, SOURCE_FILE, "wrong FPGA version");
    }
    if (v <= 0xFFF) {
        host->EventLogPost(strprintf("Using standard FPGA (0x%X)\n", v).c_str());
    } else if (v == 0xF019) {
        host->EventLogPost(strprintf("Using Nandx16 TSOP FPGA (0x%X)\n", v).c_str());
    } else if (v == 0xF110 || v == 0xF111 || v == 0xF116) {
        host->EventLogPost(strprintf("Using Nand accelerated FPGA (0x%X; revision %d)\n", v, m_FPGARevision).c_str());
        m_SpeedUp = true;
        // Version 0xF116 has the bit-error records and no minimum revision; 0xF110 and 0xF111 need
        // revision 3 or higher.
        if (v == 0xF116)
            m_ErrBRecord_p = hw::Reg32(base + 0x16000);
        else if (m_FPGARevision < 3) {
            const std::string text = strprintf("obsolete FPGA revision 0x%X", m_FPGARevision);
            dbgputs(text);
            ExceptionThrow(32, 247, SOURCE_FILE, text.c_str());
        }
    } else if (v == 0xF112 || v == 0xF117) {
        // On these FPGAs the revision byte counts as the SX revision. Zeroing m_FPGARevision makes
        // IsDUTSpecificCESupported answer false for them, whatever the byte was.
        m_SXRevision = m_FPGARevision;
        m_FPGARevision = 0;
        host->EventLogPost(strprintf("Using Nand-SX FPGA (0x%X; revision %d)\n", v, m_SXRevision).c_str());
        m_SpeedUp = true;
        // Replaces the addresses that Initialize set from the common layout, so classification has
        // to come after those assignments.
        m_FPGA_BRAM_p = hw::Reg32(base + 0x18000);
        m_FPGA_BRAM3_p = hw::Reg32(base + 0x1A400);
        if (v == 0xF117)
            m_ErrBRecord_p = hw::Reg32(base + 0x16000);
        else if (m_SXRevision < 2) {
            const std::string text = strprintf("obsolete FPGA revision 0x%X", m_SXRevision);
            dbgputs(text);
            ExceptionThrow(32, 268, SOURCE_FILE, text.c_str());
        }
    }
}

void NANDHardwareAPI::ReadBitErrorSettings()
{
    FlashProgAPI* host = m_FlashProgApi_p;
    u32 value = 0;
    // A setting the host does not have counts as 0, which turns the per-sector check off.
    m_ErrBitsAllowedPerSector = host->SFValueGet("Error bits allowed per sector", &value) ? static_cast<u8>(value) : 0;
    if (m_ErrBitsAllowedPerSector != 0 && !HasBitErrRecords())
        ExceptionThrow(553, 303, SOURCE_FILE,
                       "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    if (m_ErrBitsAllowedPerSector != 0)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_ErrBitsAllowedPerSector);
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    value = 0;
    m_SectorStructure = host->SFValueGet("sector structure for error bits", &value) ? static_cast<u8>(value) : 0;
    if (m_ErrBitsAllowedPerSector != 0) {
        // The range is checked only while the per-sector check is on; otherwise m_SectorStructure
        // may hold a value outside 0 to 3 and must not be used as an index.
        if (m_SectorStructure > 3)
            ExceptionThrow(553, 335, SOURCE_FILE, "!Not supported option of 'sector structure for error bits' !\n");
        dbgputs(kSectorStructure[m_SectorStructure]);
    }
}

// Works out the control-line masks and the switch and mode bits for the given pins, then sets the
// pins' modes through the host. Unsupported pins raise an error part way, after some registers
// have already been written. Needs Initialize first, for the registers, m_LegacyPinMode and
// m_SpeedUp.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pinCE = ce;
    m_pinWE = we;
    m_pinRE = re;
    m_pinALE = ale;
    m_pinCLE = cle;
    m_PinSwitchBits = 0;
    m_PinModeBits = 0;
    // Cleared first because the branches below only add bits; selections from an earlier call
    // would otherwise remain.
    m_PIN_SEL_REG.write(0);
    m_FlashProgApi_p->NandPinsSet(16, we, re, ale, cle);

    if (m_LegacyPinMode) {
        EnsurePhapi();
        theLM_Phapi.SetNandLegacyMode(true);
        // The low byte becomes 0x3F whatever it was, and the higher bits are kept.
        m_IO_CTRL_REG.write((m_IO_CTRL_REG.read() | IO_LEGACY_SET) & ~IO_LEGACY_CLEAR);
        m_PIN_CFG_REG.clear_bits(PIN_CFG_LEGACY_CLEAR);
        m_CleBit = LEGACY_CLE_BIT;
        m_AleBit = LEGACY_ALE_BIT;
        m_NAND_MODE_REG.set_bits(NAND_PIN_MODE);
        m_PinSwitchBits = 0xF0;
        m_PinModeBits = 0;
        // The legacy masks are constants, so only the standard pins can be accepted here.
        if (we != PIN_WE || re != PIN_RE || ale != PIN_ALE || cle != PIN_CLE)
            ExceptionThrow(32, 622, SOURCE_FILE, nullptr);
    } else {
        if (re == 5 || re == 9) {
            m_PinModeBits |= 1;
        } else if (re == 0xBB) {
            // RE has to be handled before WE. This mask keeps only bits 12 to 15 and would erase
            // the 0x100 set for WE, whereas the WE mask 0xFC00 keeps the 0x800 set here. With both
            // pins chosen, the low 12 bits end as 0x900.
            m_PIN_FUNC_REG.write(static_cast<u16>((m_PIN_FUNC_REG.read() & 0xF000) | 0x800));
            m_PinSwitchBits |= 0x08000000;
            m_PIN_SEL_REG.set_bits(0x00400000);
        } else {
            ExceptionThrow(33, 647, SOURCE_FILE, "unsupported setting for OE pin");
        }
        if (we == 6 || we == 10) {
            m_PinModeBits |= 2;
        } else if (we == 0xBA) {
            m_PIN_FUNC_REG.write(static_cast<u16>((m_PIN_FUNC_REG.read() & 0xFC00) | 0x100));
            m_PinSwitchBits |= 0x04000000;
        } else {
            ExceptionThrow(33, 667, SOURCE_FILE, "unsupported setting for WE pin");
        }
        if (!m_SpeedUp) {
            if (ale < FIRST_BUS_PIN || ale > LAST_BUS_PIN)
                ExceptionThrow(33, 677, SOURCE_FILE, "unsupported setting for ALE pin");
            // Without the state machine, any bus pin will do, and its mask comes from its
            // position: 0xA5 gives 1 << 5 = 0x20.
            m_AleBit = 1u << (ale - FIRST_BUS_PIN);
            if (cle < FIRST_BUS_PIN || cle > LAST_BUS_PIN)
                ExceptionThrow(33, 683, SOURCE_FILE, "unsupported setting for CLE pin");
            m_CleBit = 1u << (cle - FIRST_BUS_PIN);
        } else {
            // With the state machine, only certain pins are accepted; some also need a bit in the
            // pin-select register.
            if (ale == 0xB2) {
                m_AleBit = 0x40000;
            } else if (ale == 0xBC) {
                m_AleBit = 0x10000000;
                m_PIN_SEL_REG.set_bits(0x02000000);
            } else if (ale == 0xBE) {
                m_AleBit = 0x40000000;
                m_PIN_SEL_REG.set_bits(0x20000000);
            } else {
                ExceptionThrow(33, 709, SOURCE_FILE, "unsupported setting for ALE pin");
            }
            if (cle == 0xB1) {
                m_CleBit = 0x20000;
            } else if (cle == 0xBD) {
                m_CleBit = 0x20000000;
                m_PIN_SEL_REG.set_bits(0x0C000000);
            } else {
                ExceptionThrow(33, 727, SOURCE_FILE, "unsupported setting for CLE pin");
            }
            // ALE and CLE join the switch bits only on FPGAs with the state machine.
            m_PinSwitchBits |= m_AleBit | m_CleBit;
        }
        m_FlashProgApi_p->PinModeSet(ale, 1, 0);
        m_FlashProgApi_p->PinModeSet(cle, 1, 0);
        m_FlashProgApi_p->PinModeSet(ce, 1, 1);
        m_FlashProgApi_p->PinModeSet(we, 4, 1);
        m_FlashProgApi_p->PinModeSet(re, 4, 1);
    }
    // Both lines start low, since SetCLE and SetALE raise them just for the length of a cycle.
    m_BUS_CTRL_REG.clear_bits(m_CleBit | m_AleBit);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    if (m_LegacyPinMode && pin == PIN_CE_LEGACY) {
        if (level == PIN_LOW) {
            EnsurePhapi();
            // Chip enable is low active, and only the active sockets are selected: a mask of 0x5
            // pulls bits 0 and 2 low and leaves the other two as they were. Going high deselects
            // all four at once.
            m_BUS_CTRL_REG.clear_bits(static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()));
        } else if (level == PIN_HIGH) {
            m_BUS_CTRL_REG.set_bits(BUS_CE_ALL);
        } else {
            ExceptionThrow(553, 481, SOURCE_FILE, nullptr);
        }
        return;
    }
    m_FlashProgApi_p->PinLevelSet(pin, level, 0, 0);
}

// Has an effect in legacy mode only. IO_DATA_PINS is raised around a single gang-port access,
// while BUS_DATA_PINS stays set afterwards. For a read, the access itself is what matters and its
// value is dropped.
void NANDHardwareAPI::SetDataPins(unsigned short value, bool write)
{
    if (!m_LegacyPinMode)
        return;
    m_BUS_CTRL_REG.set_bits(BUS_DATA_PINS);
    m_IO_CTRL_REG.set_bits(IO_DATA_PINS);
    if (write)
        m_GANG_SKT_REG.write(value);
    else
        static_cast<void>(m_GANG_SKT_REG.read());
    m_IO_CTRL_REG.clear_bits(IO_DATA_PINS);
}

void NANDHardwareAPI::RestoreHWDefaults()
{
    if (!m_FlashProgApi_p)
        return; // never initialised: nothing of the hardware was changed
    EnsurePhapi();
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_FlashProgApi_p->BusTimingSet(0);
    m_NAND_MODE_REG.clear_bits(NAND_PIN_MODE);
    // The state machine's registers are touched only on FPGAs that have one.
    if (m_SpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// Gives each socket its own value in one shared bus cycle: the four registers are loaded first,
// then a single gang write of 0 makes the cycle, framed by ALE for an address. The mask register
// is put back as found and the value registers are left at 0.
void NANDHardwareAPI::PerSocketWrite(const unsigned short values[4], bool address)
{
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(values[i]);
    const u16 saved = m_DATA_MASK_REG.read();
    m_DATA_MASK_REG.write(0xFFFF);
    if (address)
        SetALE(true);
    m_GANG_SKT_REG.write(0);
    if (address)
        SetALE(false);
    m_DATA_MASK_REG.write(saved);
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(0);
}

void NANDHardwareAPI::AddrWriteSet(unsigned short addr[4]) { PerSocketWrite(addr, true); }

void NANDHardwareAPI::DataWriteSet(unsigned short data[4]) { PerSocketWrite(data, false); }

// Compares each socket with its own expected value in one read. A result of 0x4 means that only
// socket index 2 differed.
u16 NANDHardwareAPI::DataCompareSet(unsigned short expected[4])
{
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(expected[i]);
    const u16 mode = m_NAND_MODE_REG.read();
    m_NAND_MODE_REG.write(static_cast<u16>(mode | NAND_PER_SOCKET_COMPARE));
    const u16 differ = m_GANG_SKT_REG.read();
    // Writes back the saved mode instead of clearing the bit, so a compare mode that was already
    // on stays on.
    m_NAND_MODE_REG.write(mode);
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(0);
    return differ;
}

template <class T>
void NANDHardwareAPI::WriteWords(const T* buf, u32 n)
{
    m_GANG_SKT_REG.write_each(std::span<const T>(buf, n));
}

template <class T>
u32 NANDHardwareAPI::CompareWords(const T* buf, u32 n)
{
    return hw::write_read_each(m_COMPARE_REG, m_GANG_SKT_REG, std::span<const T>(buf, n));
}

// In these four calls n counts elements, one bus cycle each, and not bytes: 16-bit buffers hold 2
// * n bytes.
void NANDHardwareAPI::DataWriteBuff8(unsigned char* buf, u32 n) { WriteWords(buf, n); }
void NANDHardwareAPI::DataWriteBuff16(unsigned short* buf, u32 n) { WriteWords(buf, n); }
u32 NANDHardwareAPI::DataCompareBuff8(unsigned char* buf, u32 n) { return CompareWords(buf, n); }
u32 NANDHardwareAPI::DataCompareBuff16(unsigned short* buf, u32 n) { return CompareWords(buf, n); }

// Counts differing bits per socket and reports those above maxBits. With maxBits 1, expected 0xFF
// and a first mismatch of 0xFC at k = 5, two bits differ, so the socket goes over and firstFail
// gets 5 | (2 << 24) = 0x02000005. Entries of sockets within budget are not written, so the caller
// must preset them. The index shares the word with the count and must stay below 1 << 24.
template <class T>
u32 NANDHardwareAPI::CompareBudget(const T* buf, u32 n, int maxBits, u32* firstFail, int* bitCount, u16 bits)
{
    int count[4] = {0, 0, 0, 0};
    for (u32 k = 0; k < n; ++k) {
        m_COMPARE_REG.write(buf[k]);
        const u16 differ = m_GANG_SKT_REG.read();
        for (int i = 0; i < 4; ++i) {
            // A socket already over budget is skipped, so its count is the one at which it went
            // over, not the total for the buffer, and firstFail is written at most once.
            if (!(differ & (1u << i)) || count[i] > maxBits)
                continue;
            // The gang read tells only which sockets differ; the word itself, needed to count
            // bits, comes from the socket's own data register.
            const u16 word = m_DUT_DATA_REG[i].read();
            count[i] += std::popcount(static_cast<unsigned>((word ^ buf[k]) & bits));
            if (count[i] > maxBits && firstFail)
                firstFail[i] = k | (static_cast<u32>(count[i]) << 24);
        }
    }
    u32 over = 0;
    for (int i = 0; i < 4; ++i) {
        if (count[i] > maxBits)
            over |= 1u << i;
        // The counts are handed back for sockets within budget too; with n = 0 they are all 0.
        if (bitCount)
            bitCount[i] = count[i];
    }
    return over;
}

u32 NANDHardwareAPI::DataCompareBuff8(unsigned char* buf, u32 n, int maxBits, u32* firstFail, int* bitCount)
{
    // Only the low byte of the 16-bit word counts, so whatever is on the upper lines cannot use up
    // the budget.
    return CompareBudget(buf, n, maxBits, firstFail, bitCount, 0x00FF);
}

u32 NANDHardwareAPI::DataCompareBuff16(unsigned short* buf, u32 n, int maxBits, u32* firstFail)
{
    // The 16-bit form hands back no per-socket counts; a count shows up only in firstFail, for
    // sockets over budget.
    return CompareBudget(buf, n, maxBits, firstFail, nullptr, 0xFFFF);
}
