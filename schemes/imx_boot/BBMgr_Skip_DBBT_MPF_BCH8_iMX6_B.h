// Skip DBBT MPF BCH16 iMX6 B (id 349; its parity is BCH-8 although the name says BCH16): an
// image of up to 16 partitions for an iMX6 target that boots from the device, a DBBT under
// BCH-8 parity when the job asks for one, a chip-ID page from the job's "SIGNATURE" and a
// special bad-block-mark descriptor.
#pragma once

#include <array>

#include "schemes/imx_boot/imx_member_names.h"
#include "schemes/imx_boot/v3_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B : public imx::V3DbbtScheme, public imx::MemberNames {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B(Args... args)
        : V3DbbtScheme(imx::kSkipDbbtBch8B, kRules, kV3, args...), MemberNames(static_cast<DbbtScheme&>(*this)),
          m_SpecialBBMark_p(m_special_bb_mark_p), m_BchEcc_p(m_bch_ecc_p), m_ChipID_Prog(m_ChipID_prog),
          m_ChipID_Blk(m_ChipID_sector), m_ChipID_Sig(m_signature), m_GenPageCnt(m_log_once),
          m_FCB_Verified(m_fcb_verified)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B() override;

    skip::MarkDescriptor& m_SpecialBBMark_p;
    std::unique_ptr<BCH_ECC_IMX>& m_BchEcc_p;
    u32& m_ChipID_Prog;
    u32& m_ChipID_Blk;
    std::array<u8, 32>& m_ChipID_Sig;
    u32& m_GenPageCnt;   // parity pages built since the last map
    u32& m_FCB_Verified; // 1 once the image's FCB page matched its checksum

protected:
    static const imx::Bch8Rules kRules;
    static const imx::V3Rules kV3;
};
