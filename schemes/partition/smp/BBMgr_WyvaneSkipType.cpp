// Mixed style Multiple Partition (id 203): an image of 4 boot blocks and a file-system area on
// two fixed device areas: the boot blocks on the good blocks among device blocks 0 .. 7, the
// file-system blocks on the good blocks from device block 8 on. Only the file-system length
// comes from the job.
#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/partition/smp/smp_partition.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_WyvaneSkipType";
constexpr int kProgramList = 1;
constexpr u32 kBootBlocks = 4;
constexpr u32 kFsStart = 8;        // first device block of the file-system area
constexpr u32 kFirstFsLogical = 4; // the file-system area's logical blocks are its device blocks less 4
constexpr u32 kSmallSpare = 20;    // fewer spare blocks than this bound the file-system area's bad blocks
constexpr u16 kLineFsLength = 96;
const char* const kShortage = "Not enough blocks in partition %d on skt %d \n";
} // namespace

class BBMgr_WyvaneSkipType : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    BBMgr_WyvaneSkipType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_words, FlashProgAPI* host, u8 width, u32 die_avail_start, u32 die_user_start,
                         u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, host, width,
                     die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size, mark_offset),
          m_dwBlockMap{HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host), HostBuffer<u32>(host)}
    {
        dbgputs("BBMgr_WyvaneSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_WyvaneSkipType() override
    {
        dbgputs("BBMgr_WyvaneSkipType: dtor\n");
        for (auto& map : m_dwBlockMap)
            map.reset();
    }

    void Initialize() override
    {
        dbgprintf("*******VuvAraz was built at %s*******************\n", __TIME__);
        BBMgr_Skip::Initialize();
        FlashProgAPI& host = *m_prog_api_p;
        u32 fs_length = m_dev_blocks - m_blk_bad_max - kFsStart;
        host.SFValueGet("Wyvane FileSystem Partition Length", &fs_length);
        // The file-system area must lie on the device: a longer one would make its spare count
        // wrap and put blocks past the device into list 1.
        if (u64{fs_length} + kFsStart > m_dev_blocks)
            host.ExceptionThrow(553, kLineFsLength, kFile, "Wyvane FileSystem Partition Length exceeds device size.");
        m_PartStart = {0, kFsStart};
        m_PartEnd = {kFsStart - 1, m_dev_blocks - 1};
        m_PartLength = {kBootBlocks, fs_length};
        const u32 spare = m_dev_blocks - kFsStart - fs_length;
        m_PartMaxBad = {kBootBlocks, spare < kSmallSpare ? spare : m_blk_bad_max};

        const u32 data_end = fs_length + kFirstFsLogical;
        for (u32 b = 0; b < data_end; ++b)
            host.SectorSelectSet(kProgramList, b, true);
        for (u32 b = data_end; b < m_dev_blocks; ++b)
            host.SectorSelectSet(kProgramList, b, false);
        host.SectorSelectCommit();
        for (auto& map : m_dwBlockMap)
            if (!map)
                partition::RequireMemory(map.allocate(m_dev_blocks, partition::smp::kNoBlock), host, kFile,
                                         partition::kNoMemory);
        if (m_dev_word_size == 2)
            host.EventLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                              "remapping function under 16bit mode.\n");
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (std::size_t s = 0; s < 4; ++s)
            physical[s] = logical < m_dwBlockMap[s].size() ? m_dwBlockMap[s][logical] : partition::smp::kNoBlock;
    }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }

    bool BadBlocksReadNotify() override
    {
        if (BBMgr_Skip::BadBlocksReadNotify())
            return true;
        for (int s = 0; s < 4; ++s)
            MapSocket(s);
        return false;
    }

    u32 PartBadCnt(int s, u32 area) const { return m_PartBadCnt[static_cast<std::size_t>(s)][area]; }

private:
    // The boot pass maps logical blocks 0 .. 7 and the file-system pass, which follows, replaces
    // entries 4 .. 7.
    void MapSocket(int s)
    {
        const auto socket = static_cast<std::size_t>(s);
        const std::span<u32> map = m_dwBlockMap[socket].span();
        std::fill(map.begin(), map.end(), partition::smp::kNoBlock);
        const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
        constexpr u32 kFirstLogical[2] = {0, kFirstFsLogical};
        for (u32 a = 0; a < 2; ++a) {
            m_PartBadCnt[socket][a] = partition::smp::CountListed(list, m_PartStart[a], m_PartEnd[a]);
            bool shortage = m_PartBadCnt[socket][a] > m_PartMaxBad[a];
            if (shortage)
                partition::smp::ReportShortage(*m_prog_api_p, kShortage, a, s);
            partition::smp::WalkBlocks(list, m_PartStart[a], kFirstLogical[a], m_PartEnd[a], map);
            // More bad blocks than spare ones pass while the limit is the bad-block maximum: the
            // data must still end on the device.
            const u32 length = m_PartLength[a];
            if (!shortage && length > 0 && map[kFirstLogical[a] + length - 1] >= m_dev_blocks)
                partition::smp::ReportShortage(*m_prog_api_p, kShortage, a, s);
        }
    }

    std::array<u32, 2> m_PartStart{};
    std::array<u32, 2> m_PartEnd{};
    std::array<u32, 2> m_PartLength{};
    std::array<u32, 2> m_PartMaxBad{};
    std::array<std::array<u32, 2>, 4> m_PartBadCnt{};
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
};

BB_SCHEME_UNIT(BBMgr_WyvaneSkipType, "Mixed style Multiple Partition", kFile, 203)
