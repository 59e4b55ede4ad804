/*
 * Gives the image-paging variant of the flash algorithm its defaults: the support query answers
 * yes to image paging alone, and the device operations report not supported through FlashAlg's
 * NotSupported. A derived algorithm replaces the operations its device has. Program, Verify and
 * Read take an ImagePageInfo here, so they are separate functions from FlashAlg's versions without
 * arguments and do not override them.
 */
#include "FlashAlg64.h"

// The out pointer is optional. It is cleared for every query, also for the one answered with true,
// so a caller gets no object through it.
bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E q, void** out)
{
    if (out)
        *out = nullptr;
    return q == ALG_SUPPORT_IMAGE_PAGING;
}

// The device records and the sector table go to the FlashAlg side only; the Alg64 side starts with
// two null pointers.
FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : FlashAlg(parms, pins, sectors, type, api_type), Alg64(nullptr, nullptr)
{
}

u32 FlashAlg64::PowerUp() { return NotSupported(27, FLASHALG64_HEADER); }
u32 FlashAlg64::PowerDown() { return NotSupported(33, FLASHALG64_HEADER); }
// NotSupported gives 0 if it returns at all, so an ID check that a derived class leaves out cannot
// pass.
bool FlashAlg64::IDCheck() { return NotSupported(39, FLASHALG64_HEADER) != 0; }
u32 FlashAlg64::BlankCheck() { return NotSupported(46, FLASHALG64_HEADER); }
u32 FlashAlg64::Erase() { return NotSupported(53, FLASHALG64_HEADER); }
u32 FlashAlg64::Program(ImagePageInfo&) { return NotSupported(60, FLASHALG64_HEADER); }
u32 FlashAlg64::Protect() { return NotSupported(67, FLASHALG64_HEADER); }
u32 FlashAlg64::Verify(ImagePageInfo&) { return NotSupported(74, FLASHALG64_HEADER); }
u32 FlashAlg64::Read(ImagePageInfo&) { return NotSupported(81, FLASHALG64_HEADER); }
u32 FlashAlg64::VerifySecProt() { return NotSupported(90, FLASHALG64_HEADER); }
u32 FlashAlg64::ReadSecProt() { return NotSupported(96, FLASHALG64_HEADER); }
u32 FlashAlg64::EraseBlock(int) { return NotSupported(108, FLASHALG64_HEADER); }
u32 FlashAlg64::ProgramBlock(int) { return NotSupported(116, FLASHALG64_HEADER); }
u32 FlashAlg64::ProtectBlock(int) { return NotSupported(124, FLASHALG64_HEADER); }
u32 FlashAlg64::Function1(void*, int) { return NotSupported(133, FLASHALG64_HEADER); }
u32 FlashAlg64::Function2(void*, int) { return NotSupported(142, FLASHALG64_HEADER); }
u32 FlashAlg64::Function3(void*, int) { return NotSupported(151, FLASHALG64_HEADER); }
u32 FlashAlg64::Op1(void*, int) { return NotSupported(160, FLASHALG64_HEADER); }
u32 FlashAlg64::Op2(void*, int) { return NotSupported(169, FLASHALG64_HEADER); }
u32 FlashAlg64::Op3(void*, int) { return NotSupported(178, FLASHALG64_HEADER); }
