#include "schemes/controller_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

#include "bbm/SchemeUnit.h"
#include "ecc/NfcHamming.h"

BB_SCHEME_UNIT(BBMgr_GMPF_Xilinx_ECC_BBT, "Generic MPF NFC BBT ECC", gmpf::kGmpfXilinxEccBbt.file, 289)

namespace {
constexpr u32 kMainBytes = 2048;
constexpr u32 kCodeBytes = 3;
} // namespace

void BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(std::span<const u8> page, std::span<u8, 3> code, u32 offset)
{
    ::Compute512_Xil(page, code, offset);
}

void BBMgr_GMPF_Xilinx_ECC_BBT::CheckGeometry()
{
    // The signature and the codes lie in the spare area of a 2048-byte main area; the table
    // bytes of 8192 blocks fill that main area.
    if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes < kCodesAt + 4 * kCodeBytes)
        Throw(553, gmpf::kLinePageSize, "Page Size is not supported");
    if (m_dev_blocks > 4 * kMainBytes)
        Throw(553, gmpf::kLineFormat, "BBTable format is wrong.");
}

void BBMgr_GMPF_Xilinx_ECC_BBT::SectorCode(int, u32 j, std::span<u8> page, bool lines)
{
    const u32 at = kCodesAt + kCodeBytes * j;
    if (at + kCodeBytes > page.size())
        return;
    const std::span<u8, kCodeBytes> code(page.subspan(at, kCodeBytes));
    Compute512_Xil(page, code, kSectorBytes * j);
    if (lines && m_debug_level != 0)
        Post("ecc-tbl0Check %X %X %X %X   %X %X %X", page[0], page[1], page[2], page[3], code[0], code[1], code[2]);
}
