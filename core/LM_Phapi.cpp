/*
 * Keeps the module's registered host and, in theLM_Phapi, the board type, FPGA wait states,
 * register handles and per-socket failure records. Registering the first host runs Initialize,
 * which fetches the registers and detects the board; wait states can be set only once a board is
 * known. The pool is a stack over one static area: AlignedBufGet adds an element at the top and
 * AlignedBufFree drops the top one. ExceptionThrow may return to its caller, ExcErrorMsg does not.
 */
#include "core/LM_Phapi.h"

#include <bit>
#include <stdexcept>

#include "platform/cpu.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\LM_Phapi";

constexpr u32 SPR_IMMR = 638;
constexpr u32 MC_BR0 = 0x100, MC_OR0 = 0x104, MC_BR3 = 0x118, MC_OR3 = 0x11C;
constexpr u32 FPGA_CS_BASE = 0xFA400000;
constexpr u32 BASE_MATCH_MASK = 0xFFF00000; // the top 12 bits of a base register
constexpr u32 SCY_SHIFT = 4, SCY_MASK = 0xF0;  // cycle-length field of an option register
constexpr u32 OR3_PATCH_BIT = 0x8000;
constexpr u16 NAND_LEGACY_MODE = 0x10;

alignas(LM_Phapi::POOL_ALIGN) unsigned char g_pool[LM_Phapi::POOL_SIZE];

// The low 16 bits of the register are not part of the base; the MC_ offsets are added to the rest.
u32 immr_base() { return cpu::spr_read(SPR_IMMR) & 0xFFFF0000u; }
} // namespace

LM_Phapi theLM_Phapi;

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
// Entry i is where element i starts and entry i + 1 where it ends. The entry at m_PoolCount is
// therefore the first free offset, and the array needs one entry more than there are elements.
u32 LM_Phapi::m_PoolBounds[POOL_MAX_ELEMENTS + 1] = {};
int LM_Phapi::m_PoolCount = 0;

LM_Phapi::LM_Phapi() = default;

// Once the layer is initialised, a later host replaces the pointer only: the registers and the
// board stay as found until Reset.
void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (!api)
        return;
    m_flashapi_p = api;
    if (!m_initialized)
        Initialize();
}

void LM_Phapi::Initialize()
{
    FlashProgAPI* host = m_flashapi_p;
    if (host) {
        theLM_Phapi.m_SktCtrlReg_p = hw::Reg16(host->HwRegAddrGet(HWREG_SKT_CTRL));
        theLM_Phapi.m_NandModeReg_p = hw::Reg16(host->HwRegAddrGet(HWREG_NAND_MODE));
    }
    theLM_Phapi.DetectBoard();
    theLM_Phapi.SocketFailStatusClear();
    // Set last, so a host that unwinds out of the board error leaves the layer to be initialised
    // again.
    m_initialized = true;
}

void LM_Phapi::DetectBoard()
{
    const u32 immr = immr_base();
    // Only the top 12 bits count: 0xFA400801 matches, 0xFA500801 does not.
    if ((hw::Reg32(immr + MC_BR3).read() & BASE_MATCH_MASK) == (FPGA_CS_BASE & BASE_MATCH_MASK))
        m_BoardType = 1;
    else if ((hw::Reg32(immr + MC_BR0).read() & BASE_MATCH_MASK) == (FPGA_CS_BASE & BASE_MATCH_MASK))
        m_BoardType = 2;
    else {
        m_BoardType = 0;
        ExceptionThrow(37, 240, kFile, "unable to determine Controller Board type");
        return;
    }
    // Comes after the board type, which picks the register. A field of 0x80 gives 8 wait states.
    m_SavedWaitStates = static_cast<int>((OptionRegister().read() & SCY_MASK) >> SCY_SHIFT);
}

hw::Reg32 LM_Phapi::OptionRegister() const
{
    return hw::Reg32(immr_base() + (m_BoardType == 1 ? MC_OR3 : MC_OR0));
}

int LM_Phapi::ActiveDUTMaskGet() const
{
    // Callers may ask before anything initialised the layer; the registers come from the host.
    if (!m_initialized && m_flashapi_p)
        Initialize();
    // Bits 12 to 15 stand for sockets 0 to 3: 0x5000 gives 5, which is sockets 0 and 2.
    return (m_SktCtrlReg_p.read() >> 12) & 0xF;
}

int LM_Phapi::ReadDUTGet() const
{
    const unsigned active = static_cast<unsigned>(ActiveDUTMaskGet());
    // The lowest set bit names the socket: mask 6 gives 1. For 0, countr_zero would answer 32,
    // hence the separate case.
    return active == 0 ? -1 : std::countr_zero(active);
}

void LM_Phapi::ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* message)
{
    if (m_flashapi_p)
        m_flashapi_p->ExceptionThrow(code, line, file, message);
    if (message)
        dbgprintf("Error at %s line %d: %s\n", file, line, message);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(unsigned int code, unsigned short line, const char* file, const char* message)
{
    if (!LM_Phapi::IsInitialized() && LM_Phapi::HostApi())
        LM_Phapi::Initialize();
    if (FlashProgAPI* host = LM_Phapi::HostApi())
        host->ExceptionThrow(code, line, file, message);
    // No host to report to: the error still must not return into the failed operation.
    LM_Phapi::ExceptionThrow(code, line, file, message);
    // Reached when no report has unwound the call; the throw keeps the promise never to return.
    throw std::runtime_error(strprintf("error %u at %s line %u without a host", code, file, line));
}

void* LM_Phapi::AlignedBufGet(unsigned int size)
{
    if (m_PoolCount == 0)
        m_PoolBounds[0] = 0; // the pool area itself is aligned
    if (m_PoolCount >= POOL_MAX_ELEMENTS) {
        ExceptionThrow(31, 136, kFile, "too many elements allocated");
        return nullptr;
    }
    if (size == 0)
        size = 1;
    // In 64 bits a huge size cannot wrap round and pass the limit. With an alignment of 16, 100
    // bytes from offset 0 end at 112, where the next element starts.
    const u64 start = m_PoolBounds[m_PoolCount];
    const u64 end = (start + size + POOL_ALIGN - 1) / POOL_ALIGN * POOL_ALIGN;
    if (end > POOL_SIZE) {
        ExceptionThrow(31, 153, kFile, strprintf("unable to alloc %d bytes", static_cast<int>(size)).c_str());
        return nullptr;
    }
    // Counted only after both checks, so a refused request leaves the pool as it was.
    ++m_PoolCount;
    m_PoolBounds[m_PoolCount] = static_cast<u32>(end);
    return g_pool + start;
}

// The pointer is not looked at: whichever one is passed, the newest element goes. No destructor
// runs here, so the caller ends the object first.
void LM_Phapi::AlignedBufFree(void*)
{
    // Elements are released last-in-first-out; a release with none live changes nothing.
    if (m_PoolCount > 0)
        --m_PoolCount;
}

void LM_Phapi::SetFPGAAccessWS(int waitStates)
{
    if (m_BoardType == 0) {
        ExceptionThrow(37, 291, kFile, "unknown Controller Board type");
        return;
    }
    int value = waitStates;
    // -1 puts back the wait states read when the board was detected.
    if (waitStates == -1) {
        value = m_SavedWaitStates;
        if (value < 0 || value > 15) {
            ExceptionThrow(39, 320, kFile, nullptr);
            return;
        }
    } else if (waitStates < 0 || waitStates > 15) {
        ExceptionThrow(39, 298, kFile, nullptr);
        return;
    }
    const hw::Reg32 opt = OptionRegister();
    // Only the 4-bit field changes: 3 turns a low byte of 0xF4 into 0x34.
    opt.write((opt.read() & ~SCY_MASK) | (static_cast<u32>(value) << SCY_SHIFT));
    if (m_BoardType == 1 && (opt.read() & OR3_PATCH_BIT)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        opt.clear_bits(OR3_PATCH_BIT);
    }
}

// Does not initialise the layer on demand, as ActiveDUTMaskGet does; the register must already
// have been fetched from a host.
void LM_Phapi::SetNandLegacyMode(bool on)
{
    if (on)
        m_NandModeReg_p.set_bits(NAND_LEGACY_MODE);
    else
        m_NandModeReg_p.clear_bits(NAND_LEGACY_MODE);
}

// Bit i stands for socket i, and bits above 3 are ignored. A new failure replaces the socket's
// earlier record.
void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, unsigned char socketMask, unsigned long long address)
{
    for (std::size_t i = 0; i < m_SktFailStatus.size(); ++i)
        if (socketMask & (1u << i))
            m_SktFailStatus[i] = SktFailStatus{op, address};
}

void LM_Phapi::SocketFailStatusClear()
{
    for (auto& r : m_SktFailStatus)
        r = SktFailStatus{AlgorithmTypes::OP_NONE, 0};
}

// Objects still in the pool are not destroyed and their storage is handed out again, so pointers
// to them must not be used afterwards.
void LM_Phapi::Reset()
{
    m_flashapi_p = nullptr;
    m_initialized = false;
    m_PoolCount = 0;
    m_PoolBounds[0] = 0;
    theLM_Phapi = LM_Phapi();
}
