// "ZQV NAND Training" (id 148): the last "Bad Block Table Size" + 2 blocks are a reserve. Bad
// user blocks take its blocks from the bottom up; its two highest good blocks carry, in every
// socket, the next free reserve block (page 0), a bit mask of the replaced blocks (page 3) and
// the table of bad user blocks (pages 4 on), laid over the image's pages, with a 22-bit parity
// per 256 main bytes in the spare area of each such page on large-page devices.
#include <algorithm>
#include <array>
#include <vector>

#include "bbm/image_data.h"
#include "bbm/SchemeUnit.h"
#include "ecc/mtk_ecc.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_ZQV";
constexpr u16 kLineSettings = 0;
constexpr u16 kLineLayout = 0;
constexpr u16 kLineRange = 0;
constexpr int kProgramList = 1;
constexpr u32 kNextBlockAt = 12; // page 0
constexpr u32 kMaskPage = 3;
constexpr u32 kFirstTablePage = 4;
// Table pages of devices with more than 512 main words carry the code of their first 2048 main
// bytes, 256 bytes a chunk.
constexpr u32 kCodedMainWords = 512;
constexpr u32 kChunkBytes = 256;
constexpr u32 kChunks = 8;
constexpr u32 kCodeSpareBytes = 64;
} // namespace

class BBMgr_MTK_ZQV final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MTK_ZQV(Args... args) : BadBlockMgr(args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, kLineSettings, kFile);
        SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, kLineSettings, kFile);
        // The layout is checked before anything is sized from the settings.
        if (m_img_blocks > m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "Image blks exceed device blks");
        if (m_dev_blocks == 0)
            ThrowError(553, kLineLayout, kFile, "UBA area exceeds device size.");
        // The reserve and both table blocks must leave at least one user block.
        if (u64{m_usBBTSize} + 2 >= m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "UBA start block is in RBA area.");
        m_RBASize = m_usBBTSize + 2;
        m_RBAStartBlk = m_dev_blocks - m_RBASize;
        // The mask must hold a bit for every user block and fit the main area of page 3.
        const u32 main_bytes = m_page_size * m_dev_word_size;
        if (m_usBitMaskSize < (m_RBAStartBlk + 7) / 8 || m_usBitMaskSize > main_bytes)
            ThrowError(553, kLineLayout, kFile, "the value of 'Bit Mask Table Size' is over range!");
        // The code of a large page reads 2048 main bytes and writes up to spare byte 63.
        const u32 spare_bytes = m_spare_words * m_dev_word_size;
        if (m_page_size > kCodedMainWords && (main_bytes < kChunks * kChunkBytes || spare_bytes < kCodeSpareBytes))
            ThrowError(553, kLineLayout, kFile, "Page size not supported by this BBM");
        // A socket may list as many bad blocks as the reserve has replacement blocks: those of
        // the user area, which the table lists, and those of the reserve, which it does not. The
        // table's two-byte entries bound the first (BadBlocksReadNotify).
        m_blk_bad_max = m_usBBTSize;
        BadBlockMgr::Initialize();

        m_PageBytes = (m_page_size + m_spare_words) * m_dev_word_size;
        for (int s = 0; s < 4; ++s) {
            m_BBT_p[s].assign(m_usBBTSize, 0xFF);
            m_BitMask_p[s].assign(m_usBitMaskSize, 0xFF);
            m_PageBuf_p[s].assign(m_PageBytes, 0xFF);
        }
        // An image smaller than the reserve leaves no user block.
        m_UserBlks = m_img_blocks > m_RBASize ? m_img_blocks - m_RBASize : 0;
        for (u32 b = m_RBAStartBlk; b <= m_dev_blocks - 3; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        m_prog_api_p->SectorSelectSet(kProgramList, m_dev_blocks - 2, true);
        m_prog_api_p->SectorSelectSet(kProgramList, m_dev_blocks - 1, true);
        m_prog_api_p->SectorSelectCommit();
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        if (logical > NumBlocksProgGet())
            ThrowError(40, kLineRange, kFile, nullptr);
        for (int s = 0; s < 4; ++s) {
            physical[s] = logical;
            if (logical < m_UserBlks) {
                const auto list = BadBlockList(s);
                if (const auto at = reserved_area::find_listed(list, logical))
                    physical[s] = list[*at].dwReplaceBlock;
            } else if (logical == m_dev_blocks - 1) {
                physical[s] = m_TableBlk[s][0];
            } else if (logical == m_dev_blocks - 2) {
                physical[s] = m_TableBlk[s][1];
            }
        }
    }

    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    // Blocks between the user blocks and the two table blocks are not written; the table pages of
    // the two table blocks are the scheme's own, laid over the image's pages.
    bool ImagePageReplaced(u32 block, u32 page) override
    {
        return (block >= m_UserBlks && block + 2 < m_dev_blocks) ||
               (block + 2 >= m_dev_blocks && block < m_dev_blocks && IsTablePage(page));
    }

    // The table pages of a socket without bad blocks, laid over the image's pages of the first
    // table block, as they meet the job's bad-block mark: their codes lie from spare byte 8 on.
    // The buffers it fills are built again at every scan.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        const bbm::MarkPlace& mark = m_mark_place;
        m_NextRBABlk[0] = m_RBAStartBlk;
        std::fill(m_BitMask_p[0].begin(), m_BitMask_p[0].end(), u8{0xFF});
        std::fill(m_BBT_p[0].begin(), m_BBT_p[0].end(), u8{0xFF});
        const u32 table_block = m_dev_blocks - 2;
        for (u32 p = 0; p < m_pages_per_blk; ++p) {
            if (!IsTablePage(p) || !mark.OnPage(p))
                continue;
            const std::vector<u8> image =
                bbm::ImagePage(*m_prog_api_p, table_block, p, m_pages_per_blk, m_PageBytes);
            const u8* built = BuildTablePage(0, p, image.data());
            // A mark the image's own page carries is the data file's, which the program refuses.
            if (mark.Carries({built, m_PageBytes}, m_mainarea_sz_bytes) && !mark.Carries(image, m_mainarea_sz_bytes)) {
                block = table_block;
                page = p;
                return true;
            }
        }
        return false;
    }

    // A table page as BuildTablePage lays it over the image's page of either table block: its
    // main area (the image's bytes and the socket's table bytes) a field, on large pages the
    // code of its main bytes in the spare area, the rest of the spare area the image's. The
    // table copies lie on the two highest good blocks: below them at most as many blocks as a
    // socket may list bad.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        if (block >= m_dev_blocks || u64{block} + 2 + m_blk_bad_max < m_dev_blocks || !IsTablePage(page) ||
            device.size() != m_PageBytes)
            return;
        const u32 main = m_page_size * m_dev_word_size;
        const std::span<const u8> read = device.Main(main);
        for (const u32 table_block : {m_dev_blocks - 1, m_dev_blocks - 2}) {
            std::vector<u8> own = bbm::ImagePage(*m_prog_api_p, table_block, page, m_pages_per_blk, m_PageBytes);
            std::copy(read.begin(), read.end(), own.begin());
            CodeTablePage(own.data());
            if (std::find(laid.begin(), laid.end(), own) == laid.end())
                laid.push_back(std::move(own));
        }
    }

    // User blocks are programmed without their spare words unless the job programs spare areas.
    u32 NumWordsProgPerPageGet(u32 block, u32) override
    {
        return m_prog_spare == 0 && block < m_UserBlks ? m_page_size : m_page_size + m_spare_words;
    }
    u32 NumWordsReadPerPageGet(u32, u32) override
    {
        return m_prog_spare == 1 ? m_page_size + m_spare_words : m_page_size;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        if (block > NumBlocksProgGet() || page > m_pages_per_blk)
            ThrowError(40, kLineRange, kFile, nullptr);
        if (block < m_UserBlks) {
            mode = DATA_MODE_GANG;
            BadBlockMgr::PageDataGet(block, page, mode, data, info);
            return;
        }
        if (block <= m_dev_blocks - 3) {
            // Neither user nor table blocks: nothing is written.
            mode = DATA_MODE_GANG;
            std::fill_n(data, 4, nullptr);
            return;
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (!IsTablePage(page)) {
            mode = DATA_MODE_GANG;
            return;
        }
        for (int s = 0; s < 4; ++s)
            data[s] = BuildTablePage(s, page, data[s]);
        mode = DATA_MODE_PER_SOCKET;
    }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify() || FailTableOverflow())
            return true;
        return CalculateReplacementBlks();
    }

    // A socket with more bad user blocks than the bad-block table has entries fails: the table
    // would leave the last of them out. Bad blocks of the reserve and the table blocks' own are
    // not listed there, and with at most m_blk_bad_max bad blocks in all the reserve holds every
    // replacement below the two table blocks. Answers whether the host stopped the job.
    bool FailTableOverflow()
    {
        const u32 entries = m_usBBTSize / 2;
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            const auto dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
            if (m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE) // failed already, or not in use
                continue;
            const auto list = BadBlockList(s);
            const auto user = static_cast<u32>(std::count_if(
                list.begin(), list.end(), [this](const BadBlkTable& e) { return e.dwBadBlock < m_RBAStartBlk; }));
            if (user <= entries)
                continue;
            m_prog_api_p->EventLogPost(
                strprintf("Too many bad blocks for the bad block table on Skt%d: %u below the reserve (block %u), "
                          "and \"Bad Block Table Size\" = %u holds %u",
                          static_cast<int>(dut), user, m_RBAStartBlk, m_usBBTSize,
                          entries)
                    .c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
        }
        return stop;
    }

    void NewImageDataNotify() override {}

    // Table blocks, replacements, bit mask and bad-block table of every socket.
    virtual bool CalculateReplacementBlks()
    {
        for (int s = 0; s < 4; ++s) {
            const auto list = BadBlockList(s);
            std::vector<u8>& mask = m_BitMask_p[s];
            std::fill(mask.begin(), mask.end(), u8{0xFF});
            // The two highest blocks not listed.
            for (u32 k = 0; k < 2; ++k) {
                const auto block = reserved_area::walk_down(list, m_dev_blocks, k + 1);
                if (!block)
                    ThrowError(40, kLineRange, kFile, nullptr);
                m_TableBlk[s][k] = *block;
            }
            // Bad user blocks take the reserve's good blocks from its bottom up; the reserve's
            // own bad blocks stand for themselves.
            u32& next = m_NextRBABlk[s];
            next = m_RBAStartBlk;
            for (std::size_t j = 0; j < list.size(); ++j) {
                BadBlkTable& entry = m_bad_blk_table_p[s][j];
                if (entry.dwBadBlock >= m_RBAStartBlk) {
                    entry.dwReplaceBlock = entry.dwBadBlock;
                    continue;
                }
                while (reserved_area::is_listed(list, next))
                    ++next;
                mask[entry.dwBadBlock >> 3] &= static_cast<u8>(~(1u << (entry.dwBadBlock & 7)));
                entry.dwReplaceBlock = next++;
            }
            std::vector<u8>& table = m_BBT_p[s];
            std::fill(table.begin(), table.end(), u8{0xFF});
            std::size_t at = 0;
            for (const BadBlkTable& e : list)
                if (e.dwBadBlock < m_RBAStartBlk && at + 2 <= table.size()) {
                    store_le16(table.data() + at, static_cast<u16>(e.dwBadBlock));
                    at += 2;
                }
        }
        return false;
    }

    // The code of each 256-byte chunk c of the first 2048 main bytes: E1 and E0, low byte first,
    // at spare byte 8 + 16 (c >> 1) + 4 (c & 1).
    static void UpdateECCLargeBlk(const u8* page, u8* spare)
    {
        for (u32 c = 0; c < kChunks; ++c)
            ecc::make_ecc_256_LE(spare + 8 + 16 * (c >> 1) + 4 * (c & 1), page + kChunkBytes * c);
    }
    // Exchanges the two bytes of every pair.
    static void SwapEndianBuff(u8* buffer, u32 length)
    {
        for (u32 i = 0; i + 1 < length; i += 2)
            std::swap(buffer[i], buffer[i + 1]);
    }

    u32 m_RBAStartBlk = 0;
    u32 m_RBASize = 0;
    u32 m_usBitMaskSize = 0;
    u32 m_usBBTSize = 0;
    u32 m_PageBytes = 0;
    u32 m_NextRBABlk[4] = {};
    u32 m_UserBlks = 0;
    std::array<std::vector<u8>, 4> m_BBT_p;
    std::array<std::vector<u8>, 4> m_BitMask_p;
    std::array<std::vector<u8>, 4> m_PageBuf_p;
    u32 m_TableBlk[4][2] = {};

private:
    // Main bytes of the bad-block table in each of its pages.
    u32 TableSlice() const { return m_page_size * m_dev_word_size / 2; }
    u32 TablePages() const { return (m_usBBTSize + TableSlice() - 1) / TableSlice(); }
    bool IsTablePage(u32 page) const
    {
        return page == 0 || page == kMaskPage || (page >= kFirstTablePage && page - kFirstTablePage < TablePages());
    }

    // Socket s's table page: the image page with the page's table bytes laid over it, in the
    // device's byte order, and on large pages the code of its main bytes.
    u8* BuildTablePage(int s, u32 page, const u8* image_page)
    {
        std::vector<u8>& buf = m_PageBuf_p[s];
        std::copy_n(image_page, m_PageBytes, buf.begin());
        const bool wide = m_dev_word_size == 2;
        if (wide)
            SwapEndianBuff(buf.data(), m_PageBytes);
        if (page == 0) {
            store_le16(buf.data() + kNextBlockAt, static_cast<u16>(m_NextRBABlk[s]));
        } else if (page == kMaskPage) {
            std::copy(m_BitMask_p[s].begin(), m_BitMask_p[s].end(), buf.begin());
        } else {
            const u32 offset = (page - kFirstTablePage) * TableSlice();
            const u32 length = std::min(TableSlice(), m_usBBTSize - offset);
            std::copy_n(m_BBT_p[s].begin() + offset, length, buf.begin());
        }
        if (wide)
            SwapEndianBuff(buf.data(), m_PageBytes);
        CodeTablePage(buf.data());
        return buf.data();
    }

    // On large pages, the code of a table page's main bytes into its spare area; the page in
    // the device's byte order.
    void CodeTablePage(u8* page) const
    {
        if (m_page_size <= kCodedMainWords)
            return;
        const bool wide = m_dev_word_size == 2;
        if (wide)
            SwapEndianBuff(page, m_PageBytes);
        UpdateECCLargeBlk(page, page + m_page_size * m_dev_word_size);
        if (wide)
            SwapEndianBuff(page, m_PageBytes);
    }
};

BB_SCHEME_UNIT(BBMgr_MTK_ZQV, "ZQV NAND Training", kFile, 148)
