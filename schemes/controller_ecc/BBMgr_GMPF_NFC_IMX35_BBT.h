// The GMPF partition scheme with the flash bad-block table and its i.MX35 NFC parity (id 220).
#pragma once

#include "schemes/controller_ecc/gmpf_table.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public gmpf::GmpfTableScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX35_BBT(Args... args) : GmpfTableScheme(gmpf::kGmpfNfcImx35Bbt, gmpf::kImx35Table, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
