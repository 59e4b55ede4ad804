// Skip DBBT MPF BCH8 iMX6 C (id 372): an image of up to 16 partitions for an iMX6 target that
// boots from the device, each socket's DBBT under BCH-8 parity in pages 0 and 4 of every block
// between the FCB copies and the firmware, the FCB of image block 0 checked, a chip-ID page from
// the job's "SIGNATURE" and a special bad-block-mark descriptor. Its parity comes from the
// iMX BCH-8 encoder, set up by Initialize.
#pragma once

#include <array>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"
#include "schemes/imx_boot/imx_bch8_encoder.h"
#include "schemes/imx_boot/imx_mpf_names.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C : public imx::Bch8DbbtScheme, public imx::MpfMemberNames {
public:
    template <class... Args> explicit BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C(Args... args)
        : Bch8DbbtScheme(imx::kSkipDbbtBch8C, kRules, args...), MpfMemberNames(static_cast<DbbtScheme&>(*this)),
          m_PartAttribute(m_part_attribute), m_SpecialBBMark_p(m_special_bb_mark_p), m_ChipIdProgramming(m_ChipID_prog),
          m_ChipIdSector(m_ChipID_sector), m_MsgBuf(m_msg_buf), m_bch8(m_prog_api_p, kEncoderSite)
    {
        m_fcb_seen = &m_Programming;
    }
    BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C(const BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C&) = delete;
    BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C& operator=(const BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C() override;

    // The FCB check and the parity line start afresh with every map.
    void MapBlocks() override;
    // The encoder is set up by Initialize; nothing further.
    void Init_BCH_8bits_m13() {}

    PartitionWords& m_PartAttribute;
    skip::MarkDescriptor& m_SpecialBBMark_p;
    u32& m_ChipIdProgramming;
    u32& m_ChipIdSector;
    std::array<char, 100>& m_MsgBuf;
    u32 m_BBTEnabled = 0;  // "BBT Enabled", read and kept
    u32 m_OnceCnt = 0;     // 1 once the map's DBBT build posted its parity line
    u32 m_Programming = 0; // 1 once image block 0's FCB matched its checksum since the map
    std::array<u8, 32> m_ChipIdSignature{};
    ImxBch8Encoder m_bch8;

protected:
    static const imx::Bch8Rules kRules;
    static const ImxBch8Site kEncoderSite;

    void ReadSettings() override;
    void SignatureRead(std::span<const u8, 32> sig) override;
    // The base's set-up, then the encoder's.
    void InitializeBase() override;
    // Each slot's blocks without data out of the program list, one commit per slot.
    void DeselectBlocks() override;

    void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of the chip-ID block: the chip-ID page, once the image's FCB matched its checksum.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    void BootBlockLeftOut(int s, u32 block, u32 page) override { PostBlockLeftOut(s, block, page); }

    // The version-3 DBBT page from the image's template, with the tail of an eight-chunk page.
    void BuildDbbtHeader(std::span<u8> page, u32 list_pages) override;
    // All 0x00 and the tail; with entries, 0xFF in bytes 1 to 9 and behind the main area, and
    // the list. An empty list is left without parity.
    bool BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries) override;
    void DbbtHeaderEncoded(std::span<const u8> page) override { PostDbbtPageLine(page, m_OnceCnt); }
    // BCH-8 behind 10 metadata bytes from the encoder: chunk 0 is bytes 0 to 521, each further
    // chunk 512 bytes after the previous parity, 13 parity bytes after each.
    void ParityPage(std::span<u8> page) override;
    u64 DbbtLayoutBytes() const override;
    u32 ListDataBytes() const override;

private:
    // Bytes 4210 to 4351 of a page of eight chunks, behind its last parity, set to 0xFF.
    void FillTail(std::span<u8> page) const;
};
