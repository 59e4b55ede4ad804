// The family's members under the names the iMX B schemes (ids 349 and 359) and MPF schemes (ids
// 367 and 372) give them, for the scheme's own code and for its callers; each name refers to the
// family member it stands for. The names both kinds share come first.
#pragma once

#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

struct MemberNames {
    explicit MemberNames(DbbtScheme& s)
        : m_PartStart(s.m_part_start), m_PartEnd(s.m_part_end), m_PartLength(s.m_part_length),
          m_PartSize(s.m_part_size), m_NumPartitions(s.m_num_partitions), m_FWStartBlk(s.m_FW_start_blk),
          m_FCBCopies(s.m_FCB_copies), m_DBBTCreate(s.m_DBBT_create), m_DBBTCopies(s.m_DBBT_copies),
          m_DBBTLastPartEnd(s.m_DBBT_last_blk), m_PartBadBlks(s.m_part_bad_cnt), m_SktBlockMap_p(s.m_BlockMap_p),
          m_DBBTHdrPage(s.m_DBBT_page), m_DBBTListPage(s.m_DBBT_BB_page), m_DBBTFoundCnt(s.m_DBBT_found),
          m_BBInfo_p(s.m_DBBT_bb_info), m_DBBTBadCnt(s.m_DBBT_bb_cnt), m_DBBTLastPart(s.m_DBBT_last_part),
          m_DebugLevel(s.m_debug_level), m_PartBadCnt(s.m_part_bad_cnt), m_PartGapBlks(s.m_part_gap),
          m_DBBTPage_p(s.m_DBBT_page), m_DBBTListPage_p(s.m_DBBT_BB_page), m_DBBTFound(s.m_DBBT_found),
          m_DBBTBadMask_p(s.m_DBBT_bb_info), m_DBBTCount(s.m_DBBT_bb_cnt), m_DBBTLastPartIncl(s.m_DBBT_last_part),
          m_DebugMsgs(s.m_debug_level)
    {
    }
    MemberNames(const MemberNames&) = delete;
    MemberNames& operator=(const MemberNames&) = delete;

    DbbtScheme::PartitionWords& m_PartStart;
    DbbtScheme::PartitionWords& m_PartEnd;
    DbbtScheme::PartitionWords& m_PartLength;
    DbbtScheme::PartitionWords& m_PartSize;
    u32& m_NumPartitions;
    u32& m_FWStartBlk;
    u32& m_FCBCopies;
    u32& m_DBBTCreate;
    u32& m_DBBTCopies;
    u32& m_DBBTLastPartEnd;

    // The B schemes' names.
    std::array<DbbtScheme::PartitionWords, 4>& m_PartBadBlks;
    std::array<HostBuffer<u32>, 4>& m_SktBlockMap_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTHdrPage;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage;
    s32& m_DBBTFoundCnt;
    HostBuffer<u8>& m_BBInfo_p;
    std::array<u32, 4>& m_DBBTBadCnt;
    u32& m_DBBTLastPart;
    u32& m_DebugLevel;

    // The MPF schemes' names.
    std::array<DbbtScheme::PartitionWords, 4>& m_PartBadCnt;
    DbbtScheme::PartitionWords& m_PartGapBlks;
    std::array<HostBuffer<u8>, 4>& m_DBBTPage_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage_p;
    s32& m_DBBTFound;
    HostBuffer<u8>& m_DBBTBadMask_p;
    std::array<u32, 4>& m_DBBTCount;
    u32& m_DBBTLastPartIncl;
    u32& m_DebugMsgs;
};

} // namespace imx
