/*
 * Ties the MPC8313 table scheme class to its id, 291.
 */
#include "schemes/controller_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_MPC8313_ECC_BBT, "Generic MPF NFC BBT ECC", gmpf::kGmpfMpc8313EccBbt.file, 291)
