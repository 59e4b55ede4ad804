// "Skip Zubrel" (id 39): the plain skip, with page 15 of block 0 carrying the socket's bad
// blocks between two marker words, protected by a CRC-32 in the spare area; a socket with more
// than two bad blocks among blocks 0 to 3 fails.
#include <algorithm>

#include "bbm/MaxAllowedRoom.h"
#include "bbm/SchemeUnit.h"
#include "ecc/crc32.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/list_page.h"
#include "bbm/socket_pages.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Zubrel";
constexpr u16 kLineLayout = 0;
constexpr u16 kLineNoMemory = 0;
constexpr u32 kTablePage = 15;
constexpr u32 kEarlyBlocks = 4;   // blocks 0 to 3
constexpr u32 kEarlyBadAllowed = 2;
constexpr bbt::ListLayout kListLayout{
    .offset = 8,
    .entry_bytes = 4,
    .big_endian = false,
    .value_mask = 0xFFFF,
};
constexpr u32 kMarkerBytes = 4; // the second marker word, after the list
} // namespace

class BBMgr_Skip_Zubrel final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_Skip_Zubrel(Args... args)
        : BadBlockMgr(args...),
          m_TablePage_p(m_prog_api_p),
          m_Entries_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                      HostBuffer<u32>(m_prog_api_p)}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        // The table page is laid out in bytes of an 8-bit bus, and the list with its closing
        // marker must fit the main area.
        if (m_dev_width_bits != 8)
            ThrowError(553, kLineLayout, kFile, "16-bit devices are not supported.");
        const u32 list_limit = m_mainarea_sz_bytes - std::min(m_mainarea_sz_bytes, kMarkerBytes);
        bbm::RequireMaxAllowedRoom(*this, bbt::ListRoom(kListLayout, list_limit), kLineLayout, kFile,
                                   "Too many bad blocks for the bad block table page.");
        m_Marker1 = 0xCEFAADBAu;
        m_Marker2 = 0xAFDEFECAu;
        for (int s = 0; s < 4; ++s) {
            m_EntryCount[s] = 0;
            if (!m_Entries_p[s] && !m_Entries_p[s].allocate(std::max(m_dev_blocks / 2, m_blk_bad_max + 1), 0xFFFFFFFFu))
                ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
            m_Entries_p[s].fill(0xFFFFFFFFu);
        }
        if (!m_TablePage_p.Allocate(m_page_words, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
        for (int s = 0; s < 4; ++s)
            std::ranges::fill(m_TablePage_p.page(s), u8{0xFF});
        m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
        BadBlockMgr::Initialize();
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        SkipTranslate(logical, physical, 0);
    }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Page 15 of block 0 is the table page, not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page == kTablePage; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        if (block != 0 || page != kTablePage) {
            BadBlockMgr::PageDataGet(block, page, mode, data, info);
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            TablePageBuild(s);
        m_TablePage_p.Hand(data);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        MapBlocks();
        return r;
    }

    ~BBMgr_Skip_Zubrel() override
    {
        dbgputs("BBMgr_Skip_Zubrel: dtor\n");
        for (int s = 0; s < 4; ++s) {
            m_EntryCount[s] = 0;
            m_Entries_p[s].reset();
        }
        m_TablePage_p.Release();
    }

    // Takes each socket's list as its entries (the low 16 bits of each block) and fails a
    // socket with more than two bad blocks among blocks 0 to 3.
    void MapBlocks()
    {
        for (int s = 0; s < 4; ++s) {
            u8 early = 0;
            const std::span<const BadBlkTable> list = BadBlockList(s);
            for (u32 j = 0; j < list.size(); ++j) {
                const u32 b = list[j].dwBadBlock;
                m_Entries_p[s][j] = b & 0xFFFFu;
                if (b < kEarlyBlocks && ++early > kEarlyBadAllowed) {
                    m_prog_api_p->EventLogPost(strprintf("Too many early bad blocks on Skt%d", socket_number(s)).c_str());
                    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
                }
            }
            m_EntryCount[s] = static_cast<u32>(list.size());
        }
    }

    u32 m_Marker1 = 0;
    u32 m_Marker2 = 0;
    u32 m_EntryCount[4] = {};

private:
    // CE FA AD BA, the count and the entries as 32-bit little-endian words, AF DE FE CA, 0xFF;
    // the CRC-32 of the main area little-endian at spare byte 1 (mark offset 0) or 0.
    void TablePageBuild(int s)
    {
        const std::span<u8> out = m_TablePage_p.page(s);
        std::ranges::fill(out, u8{0xFF});
        store_be32(out.data(), m_Marker1);
        store_le32(out.data() + 4, m_EntryCount[s]);
        const u32 at = bbt::WriteList(out, kListLayout, m_Entries_p[s].span().first(m_EntryCount[s]));
        store_be32(out.data() + at, m_Marker2);
        const u32 crc = ecc::crc32_direct(out.first(m_page_size));
        store_le32(out.data() + m_mainarea_sz_bytes + (m_bb_mark_offset == 0 ? 1 : 0), crc);
    }

    bbm::SocketPages m_TablePage_p;
    HostBuffer<u32> m_Entries_p[4];
};

BB_SCHEME_UNIT(BBMgr_Skip_Zubrel, "Skip Zubrel", kFile, 39)
