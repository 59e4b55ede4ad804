// The GMPF-family schemes, one record each: what sets each apart from the core
// (gmpf_core.h, gmpf_table.h).
#pragma once

#include "schemes/controller_ecc/gmpf_core.h"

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

} // namespace gmpf
