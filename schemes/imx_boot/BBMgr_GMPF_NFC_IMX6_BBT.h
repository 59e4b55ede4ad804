// Generic MPF NFC IMX6 BBT (id 326): scheme 281's design for an iMX6 target, with the DBBT
// template at the image page "iMX DBBT Starting Page #" names and the DBBT pages at that page
// number and 4 pages on in every block of the boot area, FCB copies included; the FCB is checked
// in every copy.
#pragma once

#include "schemes/imx_boot/own_bch8_scheme.h"

class BBMgr_GMPF_NFC_IMX6_BBT : public imx::OwnBch8Scheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX6_BBT(Args... args) : OwnBch8Scheme(imx::kGmpfNfcImx6, kRules, kSite, args...)
    {
        PostLine("GMPF_NFC_IMX6_BBT: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Page S and page S + 4 (S = m_dbbt_start_page) of every block below the firmware start.
    u32 DbbtFirstBlock() const override { return 0; }
    u32 DbbtHeaderPage() const override { return m_dbbt_start_page; }

    u32 m_dbbt_start_page = 256; // "iMX DBBT Starting Page #"

    static const imx::Bch8Rules kRules;
    static const imx::OwnBch8Site kSite;

protected:
    void ReadPlacement() override;
    // Image page m_dbbt_start_page.
    u64 TemplateOffset() const override;
    std::string TemplateSetting() const override;
};
