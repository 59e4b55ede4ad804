// Skip DBBT MPF BCH16 iMX6 (id 333): an image of up to 16 partitions for an iMX6 target that
// boots from the device, a DBBT under the boot ROM's BCH-16 parity (BCH_ECC_IMX, 26 bytes a
// chunk) when the job asks for one, a chip-ID page from the job's "SIGNATURE" under the same
// parity, a special bad-block-mark descriptor, and the blocks between the partitions' data
// taken out of the program list.
#pragma once

#include "schemes/imx_boot/v3_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH16_iMX6 : public imx::V3DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH16_iMX6(Args... args) : V3DbbtScheme(imx::kSkipDbbtBch16, kRules, kV3, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH16_iMX6() override;

    // The BCH-16 parity of a raw page in place (imx_raw_layout.h, kBch16Layout), computed from a
    // copy in an 8192-byte host buffer; `ecc` (26 bytes or more) receives the last chunk's.
    void BCH16_ECC26_Page(u8* page, u8* ecc);

protected:
    static const imx::Bch8Rules kRules;
    static const imx::V3Rules kV3;

    void ParityPage(std::span<u8> page) override;
    imx::RawLayout DbbtRawLayout() const override { return imx::kBch16Layout; }
    u32 ListDataBytes() const override;
    // The gaps below, between and after the partitions' data, one pass per partition from the
    // last down, each committed (partition::TrimProgramList).
    void DeselectBlocks() override;
};
