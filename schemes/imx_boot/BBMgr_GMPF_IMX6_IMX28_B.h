// Generic MPF IMX6 IMX28 B (id 371): an image of up to 16 partitions for an i.MX28 or i.MX6
// target that boots from the device; every FCB copy checked; with "iMX DBBT Create?" each
// socket's version-2 DBBT page and list page at pages S and S + 4 ("iMX DBBT Starting Page #")
// of every boot block, from the image's page S, under BCH-8 parity behind 10 metadata bytes; a
// chip-ID page from the job's "SIGNATURE"; a special bad-block-mark descriptor.
#pragma once

#include <array>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

class BBMgr_GMPF_IMX6_IMX28_B : public imx::Bch8DbbtScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_IMX6_IMX28_B(Args... args)
        : Bch8DbbtScheme(imx::kGmpfImx6Imx28B, kRules, args...), m_PartStart(m_part_start), m_PartEnd(m_part_end),
          m_PartLength(m_part_length), m_PartSize(m_part_size), m_PartBadCnt(m_part_bad_cnt),
          m_SpecialBBMark_p(m_special_bb_mark_p), m_PartGapBlks(m_part_gap), m_DBBTPage_p(m_DBBT_page),
          m_DBBTListPage_p(m_DBBT_BB_page), m_DBBTFound(m_DBBT_found), m_DBBTBadMask_p(m_DBBT_bb_info),
          m_DBBTCount(m_DBBT_bb_cnt), m_NumPartitions(m_num_partitions), m_FWStartBlk(m_FW_start_blk),
          m_FCBCopies(m_FCB_copies), m_DBBTCreate(m_DBBT_create), m_DBBTCopies(m_DBBT_copies),
          m_DBBTLastPartIncl(m_DBBT_last_part), m_DBBTLastPartEnd(m_DBBT_last_blk),
          m_ChipIdProgramming(m_ChipID_prog), m_ChipIdSector(m_ChipID_sector), m_DebugMsgs(m_debug_level)
    {
        PostLine("BBMgr_GMPF_IMX6_IMX28_B: ctor\n");
        m_fcb_seen = &programming_imx6_a;
    }
    BBMgr_GMPF_IMX6_IMX28_B(const BBMgr_GMPF_IMX6_IMX28_B&) = delete;
    BBMgr_GMPF_IMX6_IMX28_B& operator=(const BBMgr_GMPF_IMX6_IMX28_B&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GMPF_IMX6_IMX28_B() override;

    // The DBBT build's line and the chip-ID pages start afresh with every map.
    void MapBlocks() override;

    PartitionWords& m_PartStart;
    PartitionWords& m_PartEnd;
    PartitionWords& m_PartLength;
    PartitionWords& m_PartSize;
    std::array<PartitionWords, 4>& m_PartBadCnt;
    skip::MarkDescriptor& m_SpecialBBMark_p;
    PartitionWords& m_PartGapBlks;
    std::array<HostBuffer<u8>, 4>& m_DBBTPage_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage_p;
    s32& m_DBBTFound;
    HostBuffer<u8>& m_DBBTBadMask_p;
    std::array<u32, 4>& m_DBBTCount;
    u32& m_NumPartitions;
    u32 m_BBTEnabled = 0; // stored, read by nothing
    u32& m_FWStartBlk;
    u32& m_FCBCopies;
    u32& m_DBBTCreate;
    u32& m_DBBTCopies;
    u32 m_DBBTStartPage = 0;
    u32& m_DBBTLastPartIncl;
    u32& m_DBBTLastPartEnd;
    u32& m_ChipIdProgramming;
    u32& m_ChipIdSector;
    std::array<u8, 32> m_ChipIdSignature{};
    u32& m_DebugMsgs;
    // The DBBT build's line posted since the last map; an FCB copy matched its checksum since
    // the last map (the chip-ID page waits for it).
    u32 once_imx6_a = 0;
    u32 programming_imx6_a = 0;

protected:
    static const imx::Bch8Rules kRules;

    void ReadSettings() override;
    void SignatureRead(std::span<const u8, 32> sig) override;
    // "\n" on the debug channel on either side of the base set-up; the encoder is ready after it.
    void InitializeBase() override;
    // Page S of the image.
    u32 TemplateOffset() const override;
    // One pass per partition slot from the last down, each committed.
    void DeselectBlocks() override;
    void TraceStep(int socket, const partition::WalkStep& step) override;

    void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    // Pages S and S + 4 of every boot block.
    imx::DbbtPage DbbtPageAt(u32 block, u32 page) const override;
    void BootBlockLeftOut(int s, u32 block, u32 page) override;

    // The template with the count, the list pages and the checksum of a version-2 header.
    void BuildDbbtPage(std::span<u8> page, u32 count) override;
    // 0x00 but for bytes 1 to 9 and the byte after the main area, 0xFF; built for every count.
    bool BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries) override;
    void DbbtHeaderEncoded(std::span<const u8> page) override;
    // BCH-8 behind 10 metadata bytes: chunk 0 is bytes 0 to 521, each further chunk 512 bytes
    // after the previous parity, 13 parity bytes after each, nothing after the last.
    void ParityPage(std::span<u8> page) override;
    u64 DbbtLayoutBytes() const override;
    u32 ListDataBytes() const override;

private:
    bool m_encoder_ready = false;
};
