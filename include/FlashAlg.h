// Base of the flash algorithms: the host's flash operations, each "not supported" (error 33)
// until an algorithm implements it.
#pragma once

#include "KXAlgorithm.h"

class FlashAlg : public KXAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type);

    void ProgApiPtrSet(ProgAPI* p) override;
    void Initialize() override;
    u32 PowerUp() override;
    u32 PowerDown() override;

    virtual bool IDCheck();
    virtual u32 BlankCheck();
    virtual u32 Erase();
    virtual u32 Program();
    virtual u32 Protect();
    virtual u32 Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();
    virtual u32 Read();
    virtual u32 Function1(void* p, int n);
    virtual u32 Function2(void* p, int n);
    virtual u32 Function3(void* p, int n);
    virtual u32 Op1(void* p, int n);
    virtual u32 Op2(void* p, int n);
    virtual u32 Op3(void* p, int n);
    virtual u32 EraseBlock(int block);
    virtual u32 ProgramBlock(int block);
    virtual u32 ProtectBlock(int block);

protected:
    // Reports "not supported" for the default at `line` of header `file`; answers 0 where the
    // host lets the call come back.
    u32 NotSupported(unsigned short line, const char* file);
    // Applies the "SFSPCFY: " job settings to the device parameters; true when one was found.
    bool ApplyDeviceOverrides();

    FlashProgAPI* m_FlashProgApi_p = nullptr;
    DEVSECTORS* m_DevSectors_p;
};

// Path of this header as the "not supported" defaults name it.
inline constexpr const char* FLASHALG_HEADER = NANDALG_INCLUDE_DIR "/FlashAlg.h";
