// The module's host-service layer: the registered host interface for code that holds no
// pointer of its own, the controller board and its FPGA wait states, the sockets in use, the
// per-socket failure records, and the aligned buffer pool that holds the module's long-lived
// objects (the algorithm object, the bus access object and the bad-block scheme).
#pragma once

#include <array>
#include <cstddef>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/hw.h"
#include "platform/types.h"

class LM_Phapi {
public:
    struct SktFailStatus {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
    };

    static constexpr u32 POOL_SIZE = 131072;
    static constexpr int POOL_MAX_ELEMENTS = 13;
    // Elements hold objects with 8-byte pointers on this host; they start on this boundary.
    static constexpr std::size_t POOL_ALIGN = alignof(std::max_align_t);

    LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    static void Initialize();
    static FlashProgAPI* HostApi() { return m_flashapi_p; }
    static bool IsInitialized() { return m_initialized; }

    int ActiveDUTMaskGet() const;
    // The socket index whose data a read of the single-socket data window returns: the host
    // selects the socket it reads by leaving it alone in use; of several sockets in use the
    // window serves the lowest index. -1 when no socket is in use.
    int ReadDUTGet() const;

    // Reports an error to the host. Without a registered host the error goes to the debug
    // channel and the call returns.
    static void ExceptionThrow(unsigned int code, unsigned short line, const char* file, const char* message);

    static void* AlignedBufGet(unsigned int size);
    static void AlignedBufFree(void* p);
    static int AlignedBufCount() { return m_PoolCount; }

    void SetFPGAAccessWS(int waitStates);
    void SetNandLegacyMode(bool on);
    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, unsigned char socketMask, unsigned long long address);
    void SocketFailStatusClear();
    const SktFailStatus& SocketFailStatusGet(int socket) const { return m_SktFailStatus[static_cast<std::size_t>(socket)]; }
    int BoardType() const { return m_BoardType; }
    int SavedWaitStates() const { return m_SavedWaitStates; }

    // Returns the layer to its state at module start: no host, not initialised, empty pool.
    // The stand-in calls it when it loads the module anew; tests call it between cases.
    static void Reset();

private:
    void DetectBoard();
    hw::Reg32 OptionRegister() const;

    int m_SavedWaitStates = 8;
    int m_BoardType = 0;
    hw::Reg16 m_SktCtrlReg_p;
    hw::Reg16 m_NandModeReg_p;
    std::array<SktFailStatus, 4> m_SktFailStatus{};

    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
    static u32 m_PoolBounds[POOL_MAX_ELEMENTS + 1]; // offsets into the pool area
    static int m_PoolCount;
};

extern LM_Phapi theLM_Phapi;

// Reports a failed internal check or a hardware error to the host; never returns.
// Initialises the host-service layer first when needed.
[[noreturn]] void ExcErrorMsg(unsigned int code, unsigned short line, const char* file, const char* message);
