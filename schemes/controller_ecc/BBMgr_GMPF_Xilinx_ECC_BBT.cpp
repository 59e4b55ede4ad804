#include "schemes/controller_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "ecc/NfcHamming.h"

BB_SCHEME_UNIT(BBMgr_GMPF_Xilinx_ECC_BBT, "Generic MPF NFC BBT ECC", gmpf::kGmpfXilinxEccBbt.file, 289)

namespace {
constexpr u32 kMainBytes = 2048;
constexpr u32 kSectorBytes = 512;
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

void BBMgr_GMPF_Xilinx_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < m_dev_blocks - 2 || page != 0)
        return;
    PostPageDataGet(block, page);
    if (m_variant_word != 0)
        return;
    HandOutTablePages(block, mode, data, [&](int s, flashbbt::Table table) {
        const std::span<u8> buf = TablePage(s);
        const auto& signature = flashbbt::SpareData(table);
        std::copy(signature.begin(), signature.end(), buf.begin() + kSignatureAt);
        MarkSocketBadBlocks(s, block, kMainBytes, true);
        if (8 * m_dev_word_size == 16)
            SwapEndianBuff(buf.data(), m_page_sz_bytes);
        for (u32 j = 0; j < m_page_sz_bytes / kSectorBytes; ++j) {
            const std::span<u8, kCodeBytes> code(buf.subspan(kCodesAt + kCodeBytes * j, kCodeBytes));
            Compute512_Xil(buf, code, kSectorBytes * j);
            if (m_debug_level != 0)
                Post("ecc-tbl0Check %X %X %X %X   %X %X %X", buf[0], buf[1], buf[2], buf[3], code[0], code[1], code[2]);
        }
    });
    if (m_debug_level != 0)
        PostAdded(block, page, data);
}
