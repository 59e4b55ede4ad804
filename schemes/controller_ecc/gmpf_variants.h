// The GMPF-family schemes, one record each: what sets each apart from the core
// (gmpf_core.h, gmpf_table.h).
#pragma once

#include "schemes/controller_ecc/gmpf_core.h"
#include "schemes/controller_ecc/gmpf_bbt.h"
#include "schemes/controller_ecc/gmpf_table.h"

namespace gmpf {

// Id 220: the flash bad-block table when "BBT Enabled" is 0 (absent: 1, no table).
inline constexpr GmpfVariant kGmpfNfcImx35Bbt{
    .file = "..\\BBMgr_GMPF_NFC_IMX35_BBT",
    .banner = "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .word_key = kBbtEnabledKey,
    .word_default = 1,
    .word_key_first = true,
    .debug_zero_is_one = true,
    .unmoved = UnmovedLine::NotUsed,
};

// Id 257: no table; the block from which on-chip ECC is expected.
inline constexpr GmpfVariant kMpfIecc{
    .file = "..\\BBMgr_MPF_IECC",
    .banner = "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
    .word_key = "Internal ECC Starting Block #",
    .unmoved = UnmovedLine::Number,
};

// Id 284: no table; partitions 1 and 2 in place, boot blocks below "Kernel Block #".
inline constexpr GmpfVariant kMpfDaVinci{
    .file = "..\\BBMgr_MPF_DaVinci",
    .banner = "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
    .word_key = "Kernel Block #",
    .word_default = 50,
    .word_key_first = true,
    .unmoved = UnmovedLine::NotUsedLevel2,
};

// Id 173: the table page from the image's last block, no mirror; the last used partition is
// always the table partition, of which only the table block moves; no Length check.
inline constexpr GmpfVariant kGmpfNfcImxEccBbt{
    .file = "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
    .banner = "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    .unmoved = UnmovedLine::Number,
    .layout = {
        .length_text = nullptr,
        .checks_without_end = true,
    },
};

// Id 270: main table and mirror in the last four blocks, outside every partition.
inline constexpr GmpfVariant kGmpfNfcImx27Bbt{
    .file = "..\\BBMgr_GMPF_NFC_IMX27_BBT",
    .banner = "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s",
    .unmoved = UnmovedLine::Number,
    .layout = {
        .length_text = nullptr,
        .checks_without_end = true,
    },
};

// The i.MX NFC Hamming table pages of ids 173 and 270: table bytes from page byte 0.
inline constexpr TableVariant kImxEccTable{
    .layout = flashbbt::Layout::Contiguous,
    .search_line = nullptr,
    .hello_line = nullptr,
    .preprog_line = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
};
inline constexpr TableVariant kImx27Table{
    .layout = flashbbt::Layout::Contiguous,
    .search_line = nullptr,
    .hello_line = nullptr,
    .preprog_line = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
    .preprog_blocks = 2,
    .table_blocks_whole = true,
};

// Id 234: the table of id 220 with the MECC row and column parity and its own texts; a debug
// level of 0 stays 0.
inline constexpr GmpfVariant kMpfMecc{
    .file = "..\\BBMgr_MPF_MECC",
    .banner = "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    .word_key = kBbtEnabledKey,
    .word_default = 1,
    .word_key_first = true,
    .unmoved = UnmovedLine::Number,
};
inline constexpr TableVariant kMeccTable{
    .layout = flashbbt::Layout::SplitOnce,
    .search_line = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    .hello_line = "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    .image_on_table_fails = true,
};

// Ids 252 and 381: the table always written, a four-block table area mapped down from the
// device's top, the i.MX25 parity on the first one or two chunks, diagnostic lines on the debug
// channel; the two differ only in their unit.
constexpr GmpfVariant Imx25Variant(const char* file)
{
    return {
        .file = file,
        .banner = nullptr,
        .unmoved = UnmovedLine::NotUsed,
        .layout = {.length_text = "Partition length exceeds part size."},
        .short_text = "Not enough blocks in part %d on DUT%d \n",
        .assert_end_text = "assert failed: endPart < m_dev_blocks",
    };
}
inline constexpr GmpfVariant kGmpfNfcImx25Bbt = Imx25Variant("..\\BBMgr_GMPF_NFC_IMX25_BBT");
inline constexpr GmpfVariant kGmpfNfcImx25BbtHwEcc = Imx25Variant("..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC");
inline constexpr TableVariant kImx25Table{
    .layout = flashbbt::Layout::SplitOnce,
    .search_line = nullptr,
    .hello_line = nullptr,
    .preprog_line = "PreProgram (BB-table) Block # %d \n",
    .preprog_blocks = 0,
    .table_blocks_whole = true,
};

// Ids 289, 291, 304 and 318: the table of "BBT Enabled" 0 (absent: 1, no table) with a controller's
// sector code, never read back; a debug level of 0 stays 0. Each names its unit, banner and
// what else sets it apart.
constexpr GmpfVariant BbtVariant(GmpfVariant variant)
{
    variant.word_key = kBbtEnabledKey;
    variant.word_default = 1;
    variant.word_key_first = true;
    return variant;
}

// Id 289: the table page of a 2048-byte page with the signature in the spare area and the
// Xilinx code per 512 bytes.
inline constexpr GmpfVariant kGmpfXilinxEccBbt = BbtVariant({
    .file = "..\\BBMgr_GMPF_Xilinx_ECC_BBT",
    .banner = "BBMgr_GMPF_Xilinx_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .unmoved = UnmovedLine::NotUsed,
});
inline constexpr BbtPage kXilinxPage{
    .signature_at = 2056,
    .table_bytes = 2048,
    .entry_level = 2,
    .main_bytes = 2048,
    .min_page_bytes = 2112,
    .max_blocks = 8192,
    .needs = "2048-byte main areas, 2112-byte pages, at most 8192 blocks, for its table",
};

// Id 291: a 512 + 16-byte page, the signature at 523, the MPC8313 Hamming code at 518.
inline constexpr GmpfVariant kGmpfMpc8313EccBbt = BbtVariant({
    .file = "..\\BBMgr_GMPF_MPC8313_ECC_BBT",
    .banner = "BBMgr_GMPF_MPC8313_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .unmoved = UnmovedLine::NotUsed,
    .build_date = "May 27 2021",
    .build_time = "09:38:27",
});
inline constexpr BbtPage kMpc8313Page{
    .signature_at = 523,
    .table_bytes = 512,
    .entry_level = 2,
    .main_bytes = 512,
    .min_page_bytes = 528,
    .max_blocks = 2048,
    .needs = "512 + 16-byte pages, at most 2048 blocks, for its table",
};

// Id 304: the signature at 2059, no code; on a 16-bit bus swapped by the host's byte order.
inline constexpr GmpfVariant kGmpfBch2445EccBbt = BbtVariant({
    .file = "..\\BBMgr_GMPF_BCH24_45_ECC_BBT",
    .banner = "BBMgr_GMPF_BCH24_45_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .unmoved = UnmovedLine::NotUsed,
});
inline constexpr BbtPage kBch2445Page{
    .signature_at = 2059,
    .table_bytes = 2059,
    .swap_by_host_order = true,
    .entry_level = 2,
    .main_bytes = 0,
    .min_page_bytes = 2064,
    .max_blocks = 0,
    .needs = "pages of 2064 bytes or more, for its table",
};

// Id 318: the image's page with the bad blocks cleared, no signature, the Reed-Solomon code of
// each sector at 2054 + 16 c; every optional line from debug level 1 on.
inline constexpr GmpfVariant kMpfDaVinciBbt = BbtVariant({
    .file = "..\\BBMgr_MPF_DaVinci_BBT",
    .banner = "BBMgr_MPF_DaVinci_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    .unmoved = UnmovedLine::NotUsed,
    .map_lines_level = 1,
});
inline constexpr BbtPage kDaVinciBbtPage{
    .signature_at = kNoSignature,
    .table_bytes = 2048,
    .from_image = true,
    .entry_level = 1,
    .main_bytes = 2048,
    .min_page_bytes = 2048 + 64,
    .max_blocks = 0,
    .needs = "2048-byte main areas, pages of 2112 bytes or more, for its table",
};

} // namespace gmpf
