// Skip DBBT MPF BCH16 iMX6 J5 (id 374): the J5 DBBT scheme's design (id 342) with BCH-16
// parity on its DBBT pages, and the program list trimmed to the partitions' data before the
// chip-ID block joins it.
#pragma once

#include "schemes/imx_boot/j5_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5 : public imx::J5DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5(Args... args) : J5DbbtScheme(imx::kSkipDbbtBch16J5, kRules, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5() override;

    // The BCH-16 parity of a DBBT page in place (imx_raw_layout.h, kBch16J5Layout), computed
    // from a copy of the page in host memory; `parity` (26 bytes or more) holds the last
    // chunk's.
    void BCH16_ECC26_Page(u8* page, u8* parity);

protected:
    static const imx::Bch8Rules kRules;

    void ParityPage(std::span<u8> page) override;
    imx::RawLayout DbbtRawLayout() const override { return imx::kBch16J5Layout; }
    // One pass per partition from the last down, each committed (partition::TrimProgramList).
    void DeselectBlocks() override;
};
