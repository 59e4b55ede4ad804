/*
 * Holds the base state of an algorithm: the device records, the type codes, the host pointer, and
 * the socket addresses and compare ports fetched through it. ProgApiPtrSet comes first, Initialize
 * then asks the host for the addresses, and AlgorithmDestruct ends the object in the way its type
 * and storage require.
 */
#include "KXAlgorithm.h"

#include "AlgImagePaging.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"

KXAlgorithm::KXAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : m_DevParms_p(parms), m_DevPins_p(pins), m_AlgoType(type), m_ApiType(api_type)
{
    dbgprintf("KXAlgorithm Constructed\n");
}

// A null pointer clears the host here but not in LM_Phapi, which ignores null and keeps the host
// it has.
void KXAlgorithm::ProgApiPtrSet(ProgAPI* p)
{
    m_ProgApi_p = p;
    if (APITypeGet() == PROG_API_TYPE_FLASHPROG)
        LM_Phapi::LMRegisterAPI(p);
}

void KXAlgorithm::Initialize()
{
    if (!m_ProgApi_p)
        return;
    m_SktBaseAddr = m_SktBaseAddr2 = m_SktBaseAddr3 = m_ProgApi_p->SktBaseAddrGet();
    m_GangSktBaseAddr = m_GangSktBaseAddr2 = m_GangSktBaseAddr3 = m_ProgApi_p->GangSktBaseAddrGet();
    m_ComparePort = hw::Reg16(m_ProgApi_p->ComparePortGet());
    m_CompareMaskPort = hw::Reg16(m_ProgApi_p->CompareMaskPortGet());
    dbgprintf("KXAlgorithm Initialized\n");
}

DEVPARMS* KXAlgorithm::GetDevParms() { return m_DevParms_p; }
DEVPINS* KXAlgorithm::GetDevPins() { return m_DevPins_p; }
AlgorithmTypes::ALGO_TYPE_E KXAlgorithm::AlgoTypeGet() { return static_cast<ALGO_TYPE_E>(m_AlgoType); }
PROG_API_TYPE_E KXAlgorithm::APITypeGet() { return static_cast<PROG_API_TYPE_E>(m_ApiType); }

// Reads the voltages at the time of the call, so overrides written by FlashAlg::Initialize count.
// Answers 0 also without a host, when nothing was set.
u32 KXAlgorithm::PowerUp()
{
    if (m_ProgApi_p) {
        m_ProgApi_p->VccSet(m_DevParms_p->voltage_vcc, 1);
        m_ProgApi_p->VppSet(m_DevParms_p->voltage_vpp, 1);
        m_ProgApi_p->VihSet(m_DevParms_p->voltage_vih, 1);
    }
    return 0;
}

u32 KXAlgorithm::PowerDown()
{
    if (m_ProgApi_p) {
        m_ProgApi_p->VccSet(0, 1);
        m_ProgApi_p->VppSet(0, 1);
        m_ProgApi_p->VihSet(0, 1);
    }
    return 0;
}

void KXAlgorithm::AlgorithmDestruct(KXAlgorithm* alg)
{
    if (!alg)
        return;
    const u32 type = alg->AlgoTypeGet();
    switch (type) {
    case 3:
    case 4:
        delete alg;
        return;
    case 5:
    case 8:
    case 9:
    case 10:
    case 6: {
        // The whole object is the image-paging object the root part belongs to.
        auto* full = dynamic_cast<AlgImagePaging*>(alg);
        // An object of these types that is no AlgImagePaging is left alone, neither destroyed nor
        // freed.
        if (!full)
            return;
        // Pool storage must not reach delete, so there the destructor is called by hand. Type 6
        // goes to delete whatever the flag says.
        if (type != 6 && (alg->m_AlgoType & ALGO_TYPE_IN_POOL)) {
            dbgprintf("KXAlg Destruct: manual delete from LM_Phapi buffer\n");
            // The storage goes back to the pool also when the destructor passes a hardware
            // error on.
            struct ReturnToPool {
                // The start of the whole object, which dynamic_cast can find only while the object
                // is alive, so it is taken before the destructor runs. AlignedBufFree drops the
                // newest pool element, so this object must be the last one taken.
                void* storage;
                ~ReturnToPool() { LM_Phapi::AlignedBufFree(storage); }
            } release{dynamic_cast<void*>(full)};
            full->~AlgImagePaging();
        } else {
            delete full;
        }
        return;
    }
    default:
        return;
    }
}
