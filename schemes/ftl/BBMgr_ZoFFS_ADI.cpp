#include <algorithm>
#include <array>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "ecc/xsr_ecc.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/adi_boot_area.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/reserved_area/zoffs_map_page.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ZoFFS_ADI";
constexpr u16 kLineVersion = 118;
constexpr u16 kLineBootCode = 121;
constexpr u16 kLineBootTooLarge = 124;
constexpr u16 kLinePageTooSmall = 127;
constexpr u16 kLineVersionRange = 130;
constexpr u16 kLineReserveOverBoot = 133;
constexpr u16 kLineImageExceeds = 152;
constexpr u16 kLineImageNotDevice = 155;
constexpr u16 kLineCopyAssert = 402;
constexpr int kProgramList = 1;
constexpr int kEraseList = 0;
constexpr int kHostOptionByteOrder16 = 8;
constexpr u32 kSpareBytes = 16; // what SetSpareAreaValues writes
} // namespace

// ZoFFS on ADI: blocks 0 to 7 hold the boot code laid around bad blocks; the top of the device
// is a reserve whose C lowest good blocks carry copies of the reserved-block map and whose top
// blocks, handed out downward, replace bad blocks; every other block is the image's own block.
class BBMgr_ADI_ZoFFS final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_ADI_ZoFFS(Args... args) : BadBlockMgr(args...)
    {
        dbgputs("BBMgr_ADI_ZoFFS::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        dbgputs("BBMgr_ADI_ZoFFS::Initialize\n");
        BadBlockMgr::Initialize();
        SFValueGetPrivate("ZoFFS Version", &m_MapTableNumBlocks, kLineVersion, kFile);
        if (m_MapTableNumBlocks == 0)
            m_MapTableNumBlocks = 2;
        SFValueGetPrivate(adi::kBootCodeKey, &m_BootCodeBlocks, kLineBootCode, kFile);
        m_BootBlocks = adi::kBootBlocks;
        std::fill_n(m_bad_blk_cnt, 4, 0u);
        // A boot code past the boot area would leave no padding to count; a map page needs a
        // 512-byte main area and the 16 spare bytes its codes take.
        if (m_BootCodeBlocks > adi::kBootBlocks) {
            m_prog_api_p->EventLogPost(strprintf("\"%s\" = %u: the boot area holds %u blocks.", adi::kBootCodeKey,
                                                 m_BootCodeBlocks, adi::kBootBlocks)
                                           .c_str());
            ThrowError(553, kLineBootTooLarge, kFile, "bootloader block size overlaps with ZoFFS area");
        }
        if (m_mainarea_sz_bytes < zoffs::kMapPageBytes || m_spare_sz_bytes < kSpareBytes)
            ThrowError(553, kLinePageTooSmall, kFile, "Current only support 512 bytes or larger pages.");

        // The map copies size the reserve's lists: they must be fewer than the device's blocks
        // before anything is allocated or walked by them (the reserve is checked below).
        if (m_MapTableNumBlocks >= m_dev_blocks)
            ThrowError(553, kLineVersionRange, kFile, "the value of 'ZoFFS Version' is over range!");
        // The reserve (the map copies, then one block for each bad block the algorithm allows)
        // lies on the top of the device, above the boot area.
        if (u64{m_blk_bad_max} + m_MapTableNumBlocks + adi::kBootBlocks > m_dev_blocks)
            ThrowError(553, kLineReserveOverBoot, kFile,
                       strprintf("'ZoFFS Version' %d map blocks and 'BB: max allowed' %d reserved blocks reach into "
                                 "the boot area (blocks 0 to %d)",
                                 static_cast<int>(m_MapTableNumBlocks), static_cast<int>(m_blk_bad_max),
                                 static_cast<int>(adi::kBootBlocks - 1))
                           .c_str());

        m_PageBytes = (m_page_size + m_spare_words) * m_dev_word_size;
        m_RBABlocks = m_blk_bad_max + m_MapTableNumBlocks;
        m_RBAEntries = m_RBABlocks;
        for (int s = 0; s < 4; ++s) {
            m_RBAMap_p[s].assign(m_RBAEntries, 0xFFFFFFFF);
            m_BootMap_p[s].fill(0xFFFFFFFF);
            m_PageBuf_p[s].assign(m_PageBytes, 0xFF);
            m_MapBlk_p[s].assign(m_MapTableNumBlocks, 0xFFFFFFFF);
        }
        m_BlankPage_p.assign(m_PageBytes, 0xFF);

        if (m_img_blocks > m_dev_blocks)
            ThrowError(553, kLineImageExceeds, kFile, "Image blks exceed device blks");
        // The map pages are handed out for logical blocks K on and the map blocks are selected
        // and translated from S0 on: both must be the same blocks.
        if (m_img_blocks != m_dev_blocks)
            ThrowError(553, kLineImageNotDevice, kFile, "Image blks must equal device blks");
        m_RBAStartBlk = m_dev_blocks - m_RBABlocks;
        m_ImgDataBlocks = m_img_blocks - m_RBABlocks;

        adi::DeselectPadding(*m_prog_api_p, m_BootCodeBlocks);
        m_prog_api_p->SectorSelectCommit();
        for (u32 j = m_RBAStartBlk; j < m_RBAStartBlk + m_MapTableNumBlocks; ++j) {
            m_prog_api_p->SectorSelectSet(kProgramList, j, true);
            m_prog_api_p->SectorSelectSet(kEraseList, j, true);
            dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(j));
        }
        m_prog_api_p->SectorSelectCommit();
    }

    void BlockNumTranslate(u32 a, u32 physical[4]) override
    {
        for (int s = 0; s < 4; ++s) {
            const auto i = static_cast<std::size_t>(s);
            if (a < adi::kBootBlocks) {
                physical[s] = m_BootMap_p[i][a];
            } else if (a >= m_RBAStartBlk && a - m_RBAStartBlk < m_MapTableNumBlocks) {
                physical[s] = m_MapBlk_p[i][a - m_RBAStartBlk];
                dbgprintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(a),
                          static_cast<int>(physical[s]));
            } else {
                physical[s] = a;
                const auto list = BadBlockList(s);
                const auto hit = std::ranges::find(list, a, &BadBlkTable::dwBadBlock);
                if (hit != list.end()) {
                    physical[s] = hit->dwReplaceBlock;
                    dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", s, static_cast<int>(a),
                              static_cast<int>(physical[s]));
                }
            }
        }
    }

    u32 NumBlocksProgGet() override { return m_ImgDataBlocks + m_MapTableNumBlocks; }
    // Every page of the map blocks is the scheme's own: a map page, or blank past them.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return block >= m_ImgDataBlocks && block - m_ImgDataBlocks < m_MapTableNumBlocks;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The map pages are built per socket in the scheme's own buffers: the Stratoflux engine
    // streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    u32 NumWordsProgPerPageGet(u32 block, u32) override
    {
        return m_page_size + (m_prog_spare == 0 && block < m_ImgDataBlocks ? 0 : m_spare_words);
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        if (block < m_ImgDataBlocks)
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        const u32 k = block - m_ImgDataBlocks;
        if (k >= m_MapTableNumBlocks)
            ExcErrorMsg(32, kLineCopyAssert, kFile, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
        const u32 pages = MapPages();
        if (page >= pages) {
            std::fill_n(data, 4, m_BlankPage_p.data());
            mode = DATA_MODE_GANG;
            return;
        }
        const u32 sequence = page + k * pages;
        dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block), static_cast<int>(sequence));
        for (int s = 0; s < 4; ++s) {
            std::vector<u8>& buf = m_PageBuf_p[static_cast<std::size_t>(s)];
            const std::span<const u32> map(m_RBAMap_p[static_cast<std::size_t>(s)]);
            const std::size_t first = std::size_t{page} * zoffs::kEntriesPerPage;
            BuildMapPage(buf, sequence, page,
                         map.subspan(first, std::min<std::size_t>(zoffs::kEntriesPerPage, map.size() - first)));
            data[s] = buf.data();
        }
        mode = DATA_MODE_PER_SOCKET;
    }

    // A map page, on page `page` of a reserve block among the lowest ones that carry the map's
    // copies: its sequence number (the copy's place) and entries (they change from job to job
    // with the bad blocks) are the fields taken from the device page; the rest as the job
    // builds it.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (block < m_RBAStartBlk || block >= m_dev_blocks || page >= MapPages() || ExchangeBytes() ||
            device.size() != m_page_sz_bytes || m_mainarea_sz_bytes < zoffs::kMapPageBytes)
            return;
        const std::span<const u8> sequence = device.Take(4, 4);
        const std::span<const u8> list = device.Take(12, 4 * std::size_t{zoffs::kEntriesPerPage});
        if (sequence.size() != 4 || list.size() != 4 * std::size_t{zoffs::kEntriesPerPage})
            return;
        std::array<u32, zoffs::kEntriesPerPage> entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = load_le32(list.data() + 4 * i);
        std::vector<u8> built(m_page_sz_bytes);
        BuildMapPage(built, load_le32(sequence.data()), page, entries);
        laid.push_back(std::move(built));
    }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = false;
        for (int s = 0; s < 4; ++s)
            if (adi::BootAreaShort(BadBlockList(s), m_BootCodeBlocks, adi::kZoffsBootArea))
                stop = adi::ReportBootAreaShort(*m_prog_api_p, s, m_BootCodeBlocks, adi::kZoffsBootArea) || stop;
        if (stop)
            return true;
        BootLoaderBlockMapGenerate();
        return BMPBufferGenerate() != 0;
    }
    void NewImageDataNotify() override {}

    ~BBMgr_ADI_ZoFFS() override { dbgputs("BBMgr_ADI_ZoFFS: dtor\n"); }

    void BootLoaderBlockMapGenerate()
    {
        dbgputs("BBMgr_ADI_ZoFFS::BootLoaderBlockMapGenerate()\n");
        for (int s = 0; s < 4; ++s)
            for (u32 i = 0; i < adi::kBootBlocks; ++i)
                m_BootMap_p[static_cast<std::size_t>(s)][i] = adi::BootBlock(BadBlockList(s), i, adi::kZoffsBootArea);
    }

    // The map blocks, replacements and reserved-block map of every socket.
    virtual int BMPBufferGenerate()
    {
        dbgputs("BBMgr_ADI_ZoFFS::BMPBufferGenerate()\n");
        for (int s = 0; s < 4; ++s)
            BuildReserve(s);
        return 0;
    }

    u32 m_RBAStartBlk = 0;
    u32 m_RBABlocks = 0;
    u32 m_ImgDataBlocks = 0;
    u32 m_PageBytes = 0;
    u32 m_RBAEntries = 0;
    std::array<std::vector<u32>, 4> m_RBAMap_p;
    std::vector<u8> m_BlankPage_p;
    std::array<std::vector<u8>, 4> m_PageBuf_p;
    std::array<std::array<u32, adi::kBootBlocks>, 4> m_BootMap_p{};
    std::array<std::vector<u32>, 4> m_MapBlk_p;
    u32 m_BootBlocks = 0;
    u32 m_BootCodeBlocks = 0;
    u32 m_MapTableNumBlocks = 0;

private:
    // P_N: the map pages of one copy, 120 entries each.
    u32 MapPages() const { return (m_RBAEntries + zoffs::kEntriesPerPage - 1) / zoffs::kEntriesPerPage; }

    void BuildReserve(int s)
    {
        const auto i = static_cast<std::size_t>(s);
        std::vector<u32>& map = m_RBAMap_p[i];
        std::ranges::fill(map, zoffs::kFreeEntry);
        const std::span<BadBlkTable> list(m_bad_blk_table_p[s], BadBlockList(s).size());
        const auto listed = [&list](u32 b) { return std::ranges::find(list, b, &BadBlkTable::dwBadBlock) != list.end(); };
        // An entry by its index, never past the map (the base evaluation keeps lists to M).
        const auto set = [&map](u32 e, u32 value) {
            if (e < map.size())
                map[e] = value;
        };

        // The map blocks: the first C good blocks from S0 up; bad ones passed over are marked.
        u32 b = m_RBAStartBlk;
        for (u32 k = 0; k < m_MapTableNumBlocks && b < m_dev_blocks; ++b) {
            if (listed(b))
                set(b - m_RBAStartBlk, zoffs::kBadEntry);
            else
                m_MapBlk_p[i][k++] = b;
        }
        for (u32 blk : m_MapBlk_p[i])
            set(blk - m_RBAStartBlk, zoffs::kMapBlockEntry);

        // Replacements from the top down, past listed blocks, for bad blocks up to D - M.
        const u32 zone = m_dev_blocks - m_blk_bad_max;
        u32 e = m_RBAEntries - 1, h = 0, r = 0;
        for (BadBlkTable& entry : list) {
            if (entry.dwBadBlock > zone)
                break;
            if (entry.dwBadBlock < adi::kBootBlocks)
                continue;
            u32 t = m_dev_blocks - 1 - r - h;
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (it->dwBadBlock == t) {
                    set(e--, zoffs::kBadEntry);
                    ++h;
                    t = m_dev_blocks - 1 - r - h;
                }
            entry.dwReplaceBlock = t;
            ++r;
            if (entry.dwBadBlock < zone)
                set(e--, entry.dwBadBlock);
        }
    }

    // Spare bytes 0 to 15: 0xFF, the XSR code of the main area's first sector at 8 to 10, the
    // spare code of spare bytes 2 to 7 at 11, 12 and 14.
    bool ExchangeBytes() const
    {
        return m_dev_word_size == 2 && m_prog_api_p->HostOptionGet(kHostOptionByteOrder16) == 0;
    }
    // A map page whole into `buf`: the map's first 512 bytes, the rest of the main area erased,
    // the spare values over it, in the bus's byte order.
    void BuildMapPage(std::vector<u8>& buf, u32 sequence, u32 page, std::span<const u32> entries) const
    {
        std::ranges::fill(buf, u8{0xFF});
        zoffs::WriteMapPage(buf, sequence, page, entries);
        SetSpareAreaValues(buf.data(), buf.data() + m_mainarea_sz_bytes);
        if (ExchangeBytes())
            gbbm::SwapEndianBuff(buf);
    }
    void SetSpareAreaValues(const u8* main, u8* spare) const
    {
        std::fill_n(spare, kSpareBytes, u8{0xFF});
        ecc::xsr::GetECC(main, spare + 8, m_dev_word_size);
        u8 code[3];
        ecc::xsr::ECC_SpareGen(spare + 2, code);
        spare[11] = code[0];
        spare[12] = code[1];
        spare[14] = code[2];
    }
};

BB_SCHEME_UNIT(BBMgr_ADI_ZoFFS, "ADI With ZoFFS System", kFile, 163)
