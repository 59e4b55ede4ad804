// Root of every device algorithm: the part of the algorithm object the host holds.
#pragma once

#include "AlgorithmTypes.h"
#include "DevParms.h"
#include "FlashProgAPI.h"
#include "platform/hw.h"

class KXAlgorithm : public AlgorithmTypes {
public:
    KXAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type);
    // Errors that the hardware raises while the object is destroyed pass on to the destroyer.
    virtual ~KXAlgorithm() noexcept(false) = default;

    virtual void ProgApiPtrSet(ProgAPI* p);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual ALGO_TYPE_E AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual u32 PowerUp();
    virtual u32 PowerDown();

    // Destroys an algorithm object given by its root part, as its type requires.
    static void AlgorithmDestruct(KXAlgorithm* alg);

    // Bit 31 of the type word: the object lives in the aligned buffer pool.
    static constexpr u32 ALGO_TYPE_IN_POOL = 0x80000000u;

protected:
    ProgAPI* m_ProgApi_p = nullptr;
    DEVPARMS* m_DevParms_p;
    DEVPINS* m_DevPins_p;
    u32 m_AlgoType;
    u32 m_ApiType;
    // The socket base and gang data-port addresses, kept three times as the host expects.
    hw::addr_t m_SktBaseAddr = 0, m_GangSktBaseAddr = 0;
    hw::addr_t m_SktBaseAddr2 = 0, m_GangSktBaseAddr2 = 0;
    hw::addr_t m_SktBaseAddr3 = 0, m_GangSktBaseAddr3 = 0;
    hw::Reg16 m_ComparePort;
    hw::Reg16 m_CompareMaskPort;
};
