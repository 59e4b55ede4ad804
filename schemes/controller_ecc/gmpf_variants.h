// The GMPF-family schemes, one record each: what sets each apart from the core
// (gmpf_core.h, gmpf_table.h).
#pragma once

#include "schemes/controller_ecc/gmpf_core.h"
#include "schemes/controller_ecc/gmpf_bbt.h"
#include "schemes/controller_ecc/gmpf_table.h"

namespace gmpf {

// Id 220: the flash bad-block table when "BBT Enabled" is 0 (absent: 1, no table).
inline constexpr GmpfVariant kGmpfNfcImx35Bbt{"..\\BBMgr_GMPF_NFC_IMX35_BBT",
                                              "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
                                              "BBT Enabled",
                                              1,
                                              true,
                                              true,
                                              UnmovedLine::NotUsed};

// Id 257: no table; the block from which on-chip ECC is expected.
inline constexpr GmpfVariant kMpfIecc{"..\\BBMgr_MPF_IECC",
                                      "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
                                      "Internal ECC Starting Block #",
                                      0,
                                      false,
                                      false,
                                      UnmovedLine::Number};

// Id 284: no table; partitions 1 and 2 in place, boot blocks below "Kernel Block #".
inline constexpr GmpfVariant kMpfDaVinci{"..\\BBMgr_MPF_DaVinci",
                                         "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
                                         "Kernel Block #",
                                         50,
                                         true,
                                         false,
                                         UnmovedLine::NotUsedLevel2};

// Id 173: the table page from the image's last block, no mirror; the last used partition is
// always the table partition, of which only the table block moves; no Length check.
inline constexpr GmpfVariant kGmpfNfcImxEccBbt{"..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                                               "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
                                               nullptr,
                                               0,
                                               false,
                                               false,
                                               UnmovedLine::Number,
                                               {nullptr, true}};

// Id 270: main table and mirror in the last four blocks, outside every partition.
inline constexpr GmpfVariant kGmpfNfcImx27Bbt{"..\\BBMgr_GMPF_NFC_IMX27_BBT",
                                              "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s",
                                              nullptr,
                                              0,
                                              false,
                                              false,
                                              UnmovedLine::Number,
                                              {nullptr, true}};

// The i.MX NFC Hamming table pages of ids 173 and 270: table bytes from page byte 0.
inline constexpr TableVariant kImxEccTable{flashbbt::Layout::Contiguous, nullptr, nullptr,
                                           "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", 1};
inline constexpr TableVariant kImx27Table{flashbbt::Layout::Contiguous, nullptr, nullptr,
                                          "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", 2};

// Id 234: the table of id 220 with the MECC row and column parity and its own texts; a debug
// level of 0 stays 0.
inline constexpr GmpfVariant kMpfMecc{"..\\BBMgr_MPF_MECC",
                                      "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
                                      "BBT Enabled",
                                      1,
                                      true,
                                      false,
                                      UnmovedLine::Number};
inline constexpr TableVariant kMeccTable{
    .layout = flashbbt::Layout::SplitOnce,
    .search_line = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    .hello_line = "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
    .image_on_table_fails = true};

// Ids 252 and 381: the table always written, a four-block table area mapped down from the
// device's top, the i.MX25 parity on the first one or two chunks, diagnostic lines on the debug
// channel; the two differ only in their unit.
constexpr GmpfVariant Imx25Variant(const char* file)
{
    return {file,
            nullptr,
            nullptr,
            0,
            false,
            false,
            UnmovedLine::NotUsed,
            {"Partition length exceeds part size.", false},
            "Not enough blocks in part %d on DUT%d \n",
            "assert failed: endPart < m_dev_blocks"};
}
inline constexpr GmpfVariant kGmpfNfcImx25Bbt = Imx25Variant("..\\BBMgr_GMPF_NFC_IMX25_BBT");
inline constexpr GmpfVariant kGmpfNfcImx25BbtHwEcc = Imx25Variant("..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC");
inline constexpr TableVariant kImx25Table{flashbbt::Layout::SplitOnce, nullptr, nullptr,
                                          "PreProgram (BB-table) Block # %d \n", 0};

// Ids 289, 291, 304 and 318: the table of "BBT Enabled" 0 (absent: 1, no table) with a controller's
// sector code, never read back; a debug level of 0 stays 0.
// Their BbtPage records: signature at, table bytes, from the image, swapped by the host's byte
// order, the entry lines' level, main area, page bytes and blocks the page needs.
constexpr GmpfVariant BbtVariant(const char* file, const char* banner, u32 map_lines_level = 0,
                                 const char* build_date = kUnitBuildDate, const char* build_time = kUnitBuildTime)
{
    return {.file = file,
            .banner = banner,
            .word_key = "BBT Enabled",
            .word_default = 1,
            .word_key_first = true,
            .debug_zero_is_one = false,
            .unmoved = UnmovedLine::NotUsed,
            .build_date = build_date,
            .build_time = build_time,
            .map_lines_level = map_lines_level};
}

// Id 289: the table page of a 2048-byte page with the signature in the spare area and the
// Xilinx code per 512 bytes.
inline constexpr GmpfVariant kGmpfXilinxEccBbt =
    BbtVariant("..\\BBMgr_GMPF_Xilinx_ECC_BBT", "BBMgr_GMPF_Xilinx_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d");
inline constexpr BbtPage kXilinxPage{2056, 2048, false, false, 2, 2048, 2112, 8192,
                                     "2048-byte main areas, 2112-byte pages, at most 8192 blocks, for its table"};

// Id 291: a 512 + 16-byte page, the signature at 523, the MPC8313 Hamming code at 518.
inline constexpr GmpfVariant kGmpfMpc8313EccBbt =
    BbtVariant("..\\BBMgr_GMPF_MPC8313_ECC_BBT", "BBMgr_GMPF_MPC8313_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d", 0,
               "May 27 2021", "09:38:27");
inline constexpr BbtPage kMpc8313Page{523, 512, false, false, 2, 512, 528, 2048,
                                       "512 + 16-byte pages, at most 2048 blocks, for its table"};

// Id 304: the signature at 2059, no code; on a 16-bit bus swapped by the host's byte order.
inline constexpr GmpfVariant kGmpfBch2445EccBbt =
    BbtVariant("..\\BBMgr_GMPF_BCH24_45_ECC_BBT", "BBMgr_GMPF_BCH24_45_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d");
inline constexpr BbtPage kBch2445Page{2059, 2059, false, true, 2, 0, 2064, 0, "pages of 2064 bytes or more, for its table"};

// Id 318: the image's page with the bad blocks cleared, no signature, the Reed-Solomon code of
// each sector at 2054 + 16 c; every optional line from debug level 1 on.
inline constexpr GmpfVariant kMpfDaVinciBbt =
    BbtVariant("..\\BBMgr_MPF_DaVinci_BBT", "BBMgr_MPF_DaVinci_BBT was built on %s %s    Bbt-P?:%d dbg:%d", 1);
inline constexpr BbtPage kDaVinciBbtPage{kNoSignature, 2048, true, false, 1, 2048, 2048 + 64, 0,
                                          "2048-byte main areas, pages of 2112 bytes or more, for its table"};

} // namespace gmpf
