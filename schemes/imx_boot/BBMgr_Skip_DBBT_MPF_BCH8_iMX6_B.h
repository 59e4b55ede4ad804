// Skip DBBT MPF BCH16 iMX6 B (id 349; its parity is BCH-8 although the name says BCH16): an
// image of up to 16 partitions for an iMX6 target that boots from the device, a DBBT under
// BCH-8 parity when the job asks for one, a chip-ID page from the job's "SIGNATURE" and a
// special bad-block-mark descriptor.
#pragma once

#include <array>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"
#include "schemes/imx_boot/imx_b_names.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B : public imx::Bch8DbbtScheme, public imx::BMemberNames {
public:
    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B(Args... args)
        : Bch8DbbtScheme(imx::kSkipDbbtBch8B, kRules, args...), BMemberNames(static_cast<DbbtScheme&>(*this)),
          m_SpecialBBMark_p(m_special_bb_mark_p), m_BchEcc_p(m_bch_ecc_p), m_ChipID_Prog(m_ChipID_prog),
          m_ChipID_Blk(m_ChipID_sector)
    {
        m_fcb_seen = &m_FCB_Verified;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B() override;

    // The FCB check and the parity lines start afresh with every map.
    void MapBlocks() override;

    skip::MarkDescriptor& m_SpecialBBMark_p;
    std::unique_ptr<BCH_ECC_IMX>& m_BchEcc_p;
    u32& m_ChipID_Prog;
    u32& m_ChipID_Blk;
    std::array<u8, 32> m_ChipID_Sig{};
    u32 m_GenPageCnt = 0;   // parity pages built since the last map
    u32 m_FCB_Verified = 0; // 1 once the image's FCB page matched its checksum

protected:
    static const imx::Bch8Rules kRules;

    void ReadSettings() override;
    void SignatureRead(std::span<const u8, 32> sig) override;
    // A bad block of a partition laid block for block.
    void TraceStep(int socket, const partition::WalkStep& step) override;

    // The chip-ID block's window is its one page, handed for every page of the block.
    void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of the chip-ID block: the chip-ID page, once the image's FCB matched its checksum.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    void BootBlockLeftOut(int s, u32 block, u32 page) override;
    // The image's DBBT page, which must carry "DBBT", with its checksum field 0, the version
    // 00 00 00 01 and the number of list pages.
    void BuildDbbtHeader(std::span<u8> page, u32 list_pages) override;
    // The build's one line, and the parity of the page's last chunk checked against what the
    // encoder gives for the erased chunk the template carries there.
    void DbbtHeaderEncoded(std::span<const u8> page) override;
};
