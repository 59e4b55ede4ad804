// Combined base of the image-paging flash algorithms. The image-paging part comes first, the
// root part directly after it.
#pragma once

#include "Alg64.h"
#include "AlgImagePaging.h"
#include "FlashAlg.h"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type);

    // The image-paging table.
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    virtual u32 ReadSecProt();

    // The root table's operations that this class answers itself.
    u32 PowerUp() override;
    u32 PowerDown() override;
    bool IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;
    u32 Function1(void* p, int n) override;
    u32 Function2(void* p, int n) override;
    u32 Function3(void* p, int n) override;
    u32 Op1(void* p, int n) override;
    u32 Op2(void* p, int n) override;
    u32 Op3(void* p, int n) override;
    u32 EraseBlock(int block) override;
    u32 ProgramBlock(int block) override;
    u32 ProtectBlock(int block) override;

    // Program, Verify and Read without a window stay FlashAlg's.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;
};

inline constexpr const char* FLASHALG64_HEADER = NANDALG_INCLUDE_DIR "/FlashAlg64.h";
