// Skip DBBT MPF BCH8 iMX6 (id 325): an image of up to 16 partitions for an iMX28/iMX6 target
// that boots from the device, a DBBT under the boot ROM's BCH-8 parity (its own encoder over
// GF(2^13)) when the job asks for one, a chip-ID page from the job's "SIGNATURE" and a special
// bad-block-mark descriptor. Its partition table carries an Attribute key per partition, kept
// and used nowhere.
#pragma once

#include "schemes/imx_boot/imx_bch8_encoder.h"
#include "schemes/imx_boot/v3_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6 : public imx::V3DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6(Args... args)
        : V3DbbtScheme(imx::kSkipDbbtBch8, kRules, kV3, args...), m_encoder(m_prog_api_p, kEncoderSite)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // Returns every buffer and posts which of the encoder's went back ("IMX28 dtor %x").
    ~BBMgr_Skip_DBBT_MPF_BCH8_iMX6() override;

    // The BCH-8 parity of a raw page in place: 13 bytes after the 10 metadata and first 512 data
    // bytes, and after every further 512; `parity` (13 bytes) receives the last chunk's.
    void BCH8_Page(u8* page, u8* parity);

    ImxBch8Encoder m_encoder;

protected:
    static const imx::Bch8Rules kRules;
    static const imx::V3Rules kV3;
    static const ImxBch8Site kEncoderSite;

    // The encoder's tables, then the family's pages.
    void BuildPages() override;
    void ParityPage(std::span<u8> page) override;
    u64 DbbtLayoutBytes() const override;
    u32 ListDataBytes() const override;
};
