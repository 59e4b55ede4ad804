/*
 * Ties id 220 to behaviour inherited whole from GmpfTableScheme.
 */
#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include "bbm/SchemeUnit.h"

// Id 289 carries this same name string.
BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX35_BBT, "Generic MPF NFC BBT ECC", gmpf::kGmpfNfcImx35Bbt.file, 220)
