// Skip DBBT MPF BCH4 iMX6 ETFS (id 367): an image of up to 16 partitions for an
// iMX6 target that boots from the device, with a DBBT of each socket's bad
// blocks under BCH-4 parity; as id 359 but for the marker position's place in
// the image's first page and its error lines. It has no ETFS rule of its own.
#pragma once

#include "schemes/imx_boot/bch4_dbbt_scheme.h"

class BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS : public imx::Bch4DbbtScheme {
public:
    using Bch4DbbtScheme::BlockNumTranslate;

    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS(Args... args)
        : Bch4DbbtScheme(imx::kSkipDbbtBch4Etfs, args...), m_PartStart(m_part_start), m_PartEnd(m_part_end),
          m_PartLength(m_part_length), m_PartSize(m_part_size), m_PartBadCnt(m_part_bad_cnt), m_PartGapBlks(m_part_gap),
          m_DBBTPage_p(m_DBBT_page), m_DBBTListPage_p(m_DBBT_BB_page), m_DBBTFound(m_DBBT_found),
          m_DBBTBadMask_p(m_DBBT_bb_info), m_DBBTCount(m_DBBT_bb_cnt), m_NumPartitions(m_num_partitions),
          m_FWStartBlk(m_FW_start_blk), m_FCBCopies(m_FCB_copies), m_DBBTCreate(m_DBBT_create),
          m_DBBTCopies(m_DBBT_copies), m_DBBTLastPartIncl(m_DBBT_last_part), m_DBBTLastPartEnd(m_DBBT_last_blk),
          m_BBMarkerByte(m_bb_marker_byte), m_DebugMsgs(m_debug_level)
    {
    }
    BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS(const BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS&) = delete;
    BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS& operator=(const BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS() override;

    // A block past the device has no map word: it answers itself in every socket,
    // and the core's range guard acts on it.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;

    // The family's members under the names this scheme gives them.
    PartitionWords& m_PartStart;
    PartitionWords& m_PartEnd;
    PartitionWords& m_PartLength;
    PartitionWords& m_PartSize;
    std::array<PartitionWords, 4>& m_PartBadCnt;
    PartitionWords& m_PartGapBlks;
    std::array<HostBuffer<u8>, 4>& m_DBBTPage_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage_p;
    s32& m_DBBTFound;
    HostBuffer<u8>& m_DBBTBadMask_p;
    std::array<u32, 4>& m_DBBTCount;
    u32& m_NumPartitions;
    u32& m_FWStartBlk;
    u32& m_FCBCopies;
    u32& m_DBBTCreate;
    u32& m_DBBTCopies;
    u32& m_DBBTLastPartIncl;
    u32& m_DBBTLastPartEnd;
    u32& m_BBMarkerByte;
    u32& m_DebugMsgs;
};
