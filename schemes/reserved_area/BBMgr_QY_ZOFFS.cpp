// "MTK_MTD_MP" (id 214): the last m_blk_bad_max + 2 blocks form a reserve. Bad user blocks are
// replaced from the top of the reserve downwards; its two lowest good blocks are the file
// system's 'BBM map blocks', whose page 0 lists what every reserve block holds.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_walk.h"
#include "schemes/reserved_area/zoffs_map_page.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QY_ZOFFS";
constexpr u16 kLineTooManyBad = 0;
constexpr u16 kLineReserveUsedUp = 0;
constexpr u16 kLineImageInOwnBlocks = 0;
// The zero fill of bytes 492-507 would overwrite slots 120 and 121: two slots fewer than the
// page holds are left for the replacements.
constexpr u32 kMaxBadAllowed = zoffs::kEntriesPerPage - 2;
} // namespace

class BBMgr_QY_ZOFFS final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_QY_ZOFFS(Args... args) : BadBlockMgr(args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        for (int s = 0; s < 4; ++s) {
            if (m_MapPage_1_p[s].empty())
                m_MapPage_1_p[s].assign(PageBufferBytes(), 0xFF);
            if (m_MapPage_2_p[s].empty())
                m_MapPage_2_p[s].assign(PageBufferBytes(), 0xFF);
        }
        if (m_blk_bad_max > kMaxBadAllowed) {
            m_prog_api_p->EventLogPost(
                strprintf("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                          static_cast<int>(m_blk_bad_max))
                    .c_str());
            ThrowError(553, kLineTooManyBad, kFile, "Too many bad block allowed");
        }
        const u32 n = NumBlocksProgGet();
        // The reserve and both logical map blocks must lie inside the device and the image.
        if (n <= m_blk_bad_max + 2 || m_dev_blocks <= m_blk_bad_max + 2)
            ThrowError(553, kLineTooManyBad, kFile, "Too many bad block allowed");
        m_Map_LogBlk_1 = n - m_blk_bad_max - 1;
        m_Map_LogBlk_2 = n - m_blk_bad_max - 2;
        m_prog_api_p->EventLogPost(strprintf("The two sectors(#%d, #%d) of sector table are reserved as 'BBM map "
                                             "blocks' and there should be empty in your data file\n",
                                             static_cast<int>(m_Map_LogBlk_1), static_cast<int>(m_Map_LogBlk_2))
                                       .c_str());
        m_RsvStartBlk = m_dev_blocks - m_blk_bad_max - 2;
        // Image blocks in the reserve translate to themselves, onto the replacements, the map
        // blocks and the reserve's own bad blocks: the reserve holds no image data.
        if (m_RsvStartBlk < n)
            m_prog_api_p->EventLogPost(strprintf("Please note the blocks from #%d to #%d of data file will not be "
                                                 "programmed as this is bad block reserved area!\n",
                                                 static_cast<int>(m_RsvStartBlk), static_cast<int>(n - 1))
                                           .c_str());
        RefuseImageInOwnBlocks(n);
        for (u32 b = m_RsvStartBlk; b < n; ++b)
            if (b != m_Map_LogBlk_1 && b != m_Map_LogBlk_2)
                m_prog_api_p->SectorSelectSet(1, b, false);
        m_prog_api_p->SectorSelectSet(1, m_Map_LogBlk_1, true);
        m_prog_api_p->SectorSelectSet(1, m_Map_LogBlk_2, true);
        m_prog_api_p->SectorSelectCommit();
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (int s = 0; s < 4; ++s) {
            const auto list = BadBlockList(s);
            const auto at = reserved_area::find_listed(list, logical);
            physical[s] = at ? list[*at].dwReplaceBlock : logical;
        }
        if (logical == m_Map_LogBlk_1)
            std::copy_n(m_Map_PhyBlk_1, 4, physical);
        if (logical == m_Map_LogBlk_2)
            std::copy_n(m_Map_PhyBlk_2, 4, physical);
    }

    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (page != 0 || (block != m_Map_LogBlk_1 && block != m_Map_LogBlk_2))
            return;
        auto& pages = block == m_Map_LogBlk_1 ? m_MapPage_1_p : m_MapPage_2_p;
        for (int s = 0; s < 4; ++s)
            data[s] = pages[s].data();
        mode = DATA_MODE_PER_SOCKET;
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        if (r)
            return r;
        BlockNumTranslate_Skip(m_RsvStartBlk + 1, m_Map_PhyBlk_1, m_RsvStartBlk);
        BlockNumTranslate_Skip(m_RsvStartBlk, m_Map_PhyBlk_2, m_RsvStartBlk);
        for (int s = 0; s < 4; ++s)
            BuildMapPages(s);
        return r;
    }

    // Page 0 of a map block as BuildMapPages lays it: the map page with one entry per reserve
    // block (fields: they follow the socket's bad blocks from job to job), kUnusedEntry past the
    // reserve, every byte past the page 0xFF. Its copy flag is that of the block's place among
    // the two map blocks the entries name: 1 in the lower, 0 in the upper.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        const u32 reserve = m_blk_bad_max + 2;
        if (page != 0 || block < m_RsvStartBlk || block >= m_dev_blocks || device.size() != m_dev_page_sz_bytes ||
            device.size() < zoffs::kMapPageBytes || reserve > zoffs::kEntriesPerPage)
            return;
        std::vector<u32> entries(reserve);
        std::vector<u32> maps; // the slots of the two map blocks
        for (u32 k = 0; k < reserve; ++k) {
            entries[k] = load_le32(device.Take(zoffs::kEntriesAt + 4 * k, 4).data());
            if (entries[k] == zoffs::kMapBlockEntry)
                maps.push_back(k);
        }
        if (maps.size() != 2 || (block - m_RsvStartBlk != maps[0] && block - m_RsvStartBlk != maps[1]))
            return;
        std::vector<u8> own(device.size(), 0xFF);
        zoffs::WriteMapPage(own, block - m_RsvStartBlk == maps[0] ? 1 : 0, 0, entries);
        laid.push_back(std::move(own));
    }

    u32 m_Map_LogBlk_1 = 0;
    u32 m_Map_LogBlk_2 = 0;
    u32 m_RsvStartBlk = 0;
    u32 m_Map_PhyBlk_1[4] = {};
    u32 m_Map_PhyBlk_2[4] = {};
    std::array<std::vector<u8>, 4> m_MapPage_1_p; // page 0 of map block 1: copy flag 0
    std::array<std::vector<u8>, 4> m_MapPage_2_p; // page 0 of map block 2: copy flag 1

private:
    // The two logical map blocks carry the scheme's map page and are to be empty in the image,
    // and the image's blocks in the reserve are not programmed: a job that would lay image data
    // there is refused before anything is erased, naming the first such block.
    void RefuseImageInOwnBlocks(u32 n)
    {
        if (!bbm::JobUsesImage(*m_prog_api_p))
            return;
        const auto own = [&](u32 b) { return b == m_Map_LogBlk_1 || b == m_Map_LogBlk_2 || b >= m_RsvStartBlk; };
        for (u32 b = std::min(m_Map_LogBlk_2, m_RsvStartBlk); b < n; ++b) {
            if (!own(b) || !bbm::ImageBlockHoldsData(*m_prog_api_p, b, m_pages_per_blk, m_page_sz_bytes))
                continue;
            const std::string what =
                b == m_Map_LogBlk_1 || b == m_Map_LogBlk_2
                    ? strprintf("one of the 'BBM map blocks' (#%u, #%u), which carry the map", m_Map_LogBlk_1,
                                m_Map_LogBlk_2)
                    : strprintf("the bad block reserved area (#%u to #%u), which is not programmed", m_RsvStartBlk,
                                n - 1);
            ThrowError(553, kLineImageInOwnBlocks, kFile,
                       strprintf("Image block %u holds data, but it is %s: the data file must be empty there", b,
                                 what.c_str())
                           .c_str());
        }
    }

    // A whole device page; never shorter than the map page itself.
    u32 PageBufferBytes() const { return std::max(m_dev_page_sz_bytes, zoffs::kMapPageBytes); }
    // Replacements of socket s's bad user blocks, top-down past its listed blocks, and both
    // pages of its map: one entry per reserve block, copy flag 1 in the first map block's page.
    void BuildMapPages(int s)
    {
        const u32 reserve = m_blk_bad_max + 2;
        std::vector<u32> entries(reserve, zoffs::kFreeEntry);
        auto entry = [&](u32 block) -> u32& { return entries[block - m_RsvStartBlk]; };
        entry(m_Map_PhyBlk_1[s]) = zoffs::kMapBlockEntry;
        entry(m_Map_PhyBlk_2[s]) = zoffs::kMapBlockEntry;

        const auto list = BadBlockList(s);
        u32 user_rank = 0;
        for (std::size_t j = 0; j < list.size(); ++j) {
            BadBlkTable& e = m_bad_blk_table_p[s][j];
            if (e.dwBadBlock >= m_RsvStartBlk) {
                e.dwReplaceBlock = e.dwBadBlock;
                entry(e.dwBadBlock) = zoffs::kBadEntry;
                continue;
            }
            // At most m_blk_bad_max listed blocks leave two good reserve blocks below every
            // replacement, so the walk stays inside the reserve.
            const auto replacement = reserved_area::walk_down(list, m_dev_blocks, ++user_rank, m_RsvStartBlk);
            if (!replacement)
                ThrowError(40, kLineReserveUsedUp, kFile, nullptr);
            e.dwReplaceBlock = *replacement;
            entry(*replacement) = e.dwBadBlock & 0x00FFFFFF;
        }
        zoffs::WriteMapPage(m_MapPage_2_p[s], 1, 0, entries);
        zoffs::WriteMapPage(m_MapPage_1_p[s], 0, 0, entries);
    }
};

BB_SCHEME_UNIT(BBMgr_QY_ZOFFS, "MTK_MTD_MP", kFile, 214)
