// The family's members under the names the B schemes (ids 349 and 359) give them, for the
// scheme's own code and for its callers; each name refers to the family member it stands for.
#pragma once

#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

struct BMemberNames {
    explicit BMemberNames(DbbtScheme& s)
        : m_PartStart(s.m_part_start), m_PartEnd(s.m_part_end), m_PartLength(s.m_part_length),
          m_PartSize(s.m_part_size), m_PartBadBlks(s.m_part_bad_cnt), m_SktBlockMap_p(s.m_BlockMap_p),
          m_DBBTHdrPage(s.m_DBBT_page), m_DBBTListPage(s.m_DBBT_BB_page), m_DBBTFoundCnt(s.m_DBBT_found),
          m_BBInfo_p(s.m_DBBT_bb_info), m_DBBTBadCnt(s.m_DBBT_bb_cnt), m_NumPartitions(s.m_num_partitions),
          m_FWStartBlk(s.m_FW_start_blk), m_FCBCopies(s.m_FCB_copies), m_DBBTCreate(s.m_DBBT_create),
          m_DBBTCopies(s.m_DBBT_copies), m_DBBTLastPart(s.m_DBBT_last_part), m_DBBTLastPartEnd(s.m_DBBT_last_blk),
          m_DebugLevel(s.m_debug_level)
    {
    }
    BMemberNames(const BMemberNames&) = delete;
    BMemberNames& operator=(const BMemberNames&) = delete;

    DbbtScheme::PartitionWords& m_PartStart;
    DbbtScheme::PartitionWords& m_PartEnd;
    DbbtScheme::PartitionWords& m_PartLength;
    DbbtScheme::PartitionWords& m_PartSize;
    std::array<DbbtScheme::PartitionWords, 4>& m_PartBadBlks;
    std::array<HostBuffer<u32>, 4>& m_SktBlockMap_p;
    std::array<HostBuffer<u8>, 4>& m_DBBTHdrPage;
    std::array<HostBuffer<u8>, 4>& m_DBBTListPage;
    s32& m_DBBTFoundCnt;
    HostBuffer<u8>& m_BBInfo_p;
    std::array<u32, 4>& m_DBBTBadCnt;
    u32& m_NumPartitions;
    u32& m_FWStartBlk;
    u32& m_FCBCopies;
    u32& m_DBBTCreate;
    u32& m_DBBTCopies;
    u32& m_DBBTLastPart;
    u32& m_DBBTLastPartEnd;
    u32& m_DebugLevel;
};

} // namespace imx
