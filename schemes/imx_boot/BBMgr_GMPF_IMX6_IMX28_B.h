// Generic MPF IMX6 IMX28 B (id 371): scheme 326's design under its own name: an image of up to
// 16 partitions for an i.MX28 or i.MX6 target that boots from the device; every FCB copy
// checked; with "iMX DBBT Create?" each socket's version-2 DBBT page and list page at pages S
// and S + 4 ("iMX DBBT Starting Page #") of every boot block, from the image's page S, under the
// scheme's own BCH-8 parity; a chip-ID page from the job's "SIGNATURE"; a special
// bad-block-mark descriptor.
#pragma once

#include "schemes/imx_boot/imx6_imx28_scheme.h"

class BBMgr_GMPF_IMX6_IMX28_B : public imx::Imx6Imx28Scheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_IMX6_IMX28_B(Args... args)
        : Imx6Imx28Scheme(imx::kGmpfImx6Imx28B, kRules, kSite, args...), m_PartStart(m_part_start),
          m_PartEnd(m_part_end), m_PartLength(m_part_length), m_PartBadCnt(m_part_bad_cnt),
          m_PartGapBlks(m_part_gap), m_DBBTPage_p(m_DBBT_page), m_DBBTListPage_p(m_DBBT_BB_page),
          m_DBBTFound(m_DBBT_found), m_DBBTCount(m_DBBT_bb_cnt), m_DBBTCreate(m_DBBT_create),
          m_ChipIdProgramming(m_ChipID_prog), m_ChipIdSector(m_ChipID_sector), m_ChipIdSignature(m_signature),
          m_DebugMsgs(m_debug_level), programming_imx6_a(m_fcb_verified)
    {
        PostLine("BBMgr_GMPF_IMX6_IMX28_B: ctor\n");
    }
    BBMgr_GMPF_IMX6_IMX28_B(const BBMgr_GMPF_IMX6_IMX28_B&) = delete;
    BBMgr_GMPF_IMX6_IMX28_B& operator=(const BBMgr_GMPF_IMX6_IMX28_B&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Pages S and S + 4 (S = m_DBBTStartPage) of every block below the firmware start.
    u32 DbbtFirstBlock() const override { return 0; }
    u32 DbbtHeaderPage() const override { return m_DBBTStartPage; }

    // The scheme's names of the family's members it reads most.
    PartitionWords& m_PartStart;
    PartitionWords& m_PartEnd;
    PartitionWords& m_PartLength;
    std::array<PartitionWords, 4>& m_PartBadCnt;
    PartitionWords& m_PartGapBlks;
    std::array<HostBuffer<u8>, 4>& m_DBBTPage_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage_p;
    s32& m_DBBTFound;
    std::array<u32, 4>& m_DBBTCount;
    u32& m_DBBTCreate;
    u32& m_ChipIdProgramming;
    u32& m_ChipIdSector;
    std::array<u8, 32>& m_ChipIdSignature;
    u32& m_DebugMsgs;
    u32& programming_imx6_a; // an FCB copy matched its checksum since the last map
    u32 m_DBBTStartPage = 256; // "iMX DBBT Starting Page #"

    static const imx::Bch8Rules kRules;
    static const imx::OwnBch8Site kSite;

protected:
    void ReadPlacement() override;
    // Image page S.
    u64 TemplateOffset() const override;
    std::string TemplateSetting() const override;
};
