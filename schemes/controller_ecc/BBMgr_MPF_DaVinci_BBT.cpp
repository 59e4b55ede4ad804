/*
 * Encodes one 512-byte sector of a table page at a time and writes its ten parity bytes into that
 * same page.
 */
#include "schemes/controller_ecc/BBMgr_MPF_DaVinci_BBT.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_MPF_DaVinci_BBT, "MPF DavinCi with Bbt", gmpf::kMpfDaVinciBbt.file, 318)

void BBMgr_MPF_DaVinci_BBT::Compute512_ReedSolomon(std::span<const u8, kSectorBytes> data,
                                                   std::span<u8, kParityBytes> parity)
{
    // Built on the first call and shared by all later ones.
    static const ReedSolomonECC code(520, 512, 4, BinaryGaloisField(10));
    code.Encode(data, parity);
}

void BBMgr_MPF_DaVinci_BBT::SectorCode(int s, u32 c, std::span<u8> page, bool lines)
{
    const u32 at = kCodesAt + kCodeStride * c;
    // A sector whose parity would run past the page gets none: with 2112 bytes, sector 3 just fits
    // (2102 + 10), sector 4 (2118 + 10) is skipped.
    if (at + kParityBytes > page.size())
        return;
    const std::span<u8, kParityBytes> p(page.subspan(at, kParityBytes));
    Compute512_ReedSolomon(std::span<const u8, kSectorBytes>(page.subspan(kSectorBytes * c, kSectorBytes)), p);
    if (lines && m_debug_level != 0)
        Post("ecc-tbl0 Check Dut: %x Row: %x  %X %X %X %X %X %X %X %X %X %X", static_cast<unsigned>(s), c, p[0], p[1], p[2],
             p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
}
