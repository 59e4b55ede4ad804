// Skip DBBT MPF BCH8 iMX6 C (id 372): an image of up to 16 partitions for an iMX6 target that
// boots from the device, each socket's DBBT under BCH-8 parity in pages 0 and 4 of every block
// between the FCB copies and the firmware, the FCB of image block 0 checked, a chip-ID page from
// the job's "SIGNATURE" and a special bad-block-mark descriptor. Scheme 371's sibling on the
// own BCH-8 encoder's layer, with a version-3 DBBT page, a list page on 0x00 and the tail of an
// eight-chunk page.
#pragma once

#include <array>

#include "schemes/imx_boot/imx_member_names.h"
#include "schemes/imx_boot/imx6_imx28_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C : public imx::Imx6Imx28Scheme, public imx::MemberNames {
public:
    template <class... Args> explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C(Args... args)
        : Imx6Imx28Scheme(imx::kSkipDbbtBch8C, kRules, kSite, args...), MemberNames(static_cast<DbbtScheme&>(*this)),
          m_PartAttribute(m_part_attribute), m_SpecialBBMark_p(m_special_bb_mark_p), m_ChipIdProgramming(m_ChipID_prog),
          m_ChipIdSector(m_ChipID_sector), m_ChipIdSignature(m_signature), m_MsgBuf(m_msg_buf), m_OnceCnt(m_log_once),
          m_Programming(m_fcb_verified)
    {
    }
    BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C(const BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C&) = delete;
    BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C& operator=(const BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The encoder is set up by Initialize; nothing further.
    void Init_BCH_8bits_m13() {}

    PartitionWords& m_PartAttribute;
    skip::MarkDescriptor& m_SpecialBBMark_p;
    u32& m_ChipIdProgramming;
    u32& m_ChipIdSector;
    std::array<u8, 32>& m_ChipIdSignature;
    std::array<char, 100>& m_MsgBuf;
    u32& m_OnceCnt;     // 1 once the map's DBBT build posted its parity line
    u32& m_Programming; // 1 once image block 0's FCB matched its checksum since the map

    static const imx::Bch8Rules kRules;
    static const imx::OwnBch8Site kSite;

protected:
    // The version-3 DBBT page from the image's template, with the tail of an eight-chunk page.
    void BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages) override;
    // All 0x00 and the tail; with entries, 0xFF in bytes 1 to 9 and behind the main area, and
    // the list. An empty list is left without parity.
    bool BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries) override;

private:
    // Bytes 4210 to 4351 of a page of eight chunks, behind its last parity, set to 0xFF.
    void FillTail(std::span<u8> page) const;
};
