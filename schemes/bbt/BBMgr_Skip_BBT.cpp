// "Skip BBT" (id 247): the plain skip, with device block 0 of every socket holding, in place of
// the image's block 0, the socket's map from logical to device blocks: 16-bit big-endian
// entries, a main area's worth per page, the last c entries left out for a socket with c bad
// blocks.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/bbt/list_page.h"
#include "bbm/socket_pages.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBT";
constexpr u16 kLineNoMemory = 0;
constexpr const char* kEndBlockKey = "Special partition end block";
constexpr bbt::ListLayout kMapLayout{
    .offset = 0,
    .entry_bytes = 2,
    .big_endian = true,
    .value_mask = 0xFFFF,
};
} // namespace

class BBMgr_Skip_BBT final : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBT(Args... args)
        : BBMgr_Skip(args...),
          m_Map_p{HostBuffer<u16>(m_prog_api_p), HostBuffer<u16>(m_prog_api_p), HostBuffer<u16>(m_prog_api_p),
                  HostBuffer<u16>(m_prog_api_p)},
          m_MapPageBuf_p(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        m_MapBlocks = m_dev_blocks - m_blk_bad_max;
        u32 end = m_dev_blocks;
        if (u32 v = 0; m_prog_api_p->SFValueGet(kEndBlockKey, &v))
            end = static_cast<u16>(v);
        for (u32 b = end; b < m_dev_blocks; ++b)
            m_prog_api_p->SectorSelectSet(1, b, false);
        m_prog_api_p->SectorSelectSet(1, 0, true);
        m_prog_api_p->SectorSelectCommit();
        // A maximum above the device wraps N past what a 32-bit host could allocate.
        const bool wrapped = m_MapBlocks > m_dev_blocks;
        for (HostBuffer<u16>& map : m_Map_p) {
            if (wrapped || (!map && !map.allocate(m_MapBlocks + 1, 0xFFFF)))
                ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
            map.fill(0xFFFF);
        }
        if (!m_MapPageBuf_p.Allocate(m_dev_page_sz_bytes, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    }

    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Every page of block 0 is a page of the map, not the image's.
    bool ImagePageReplaced(u32 block, u32) override { return block == 0; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_GANG;
        if (block != 0)
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            MapPageBuild(s, page);
        m_MapPageBuf_p.Hand(data);
    }

    // Block 0's map pages, on whichever of the first blocks the skip puts block 0 (no socket
    // that passes lists more bad blocks before it): the map of the job that wrote them, read back
    // entry by entry from the main area while the device blocks ascend, 0xFF behind it and in the
    // spare area.
    void LayOwnPages(u32 block, u32, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (block > m_blk_bad_max || device.size() != m_dev_page_sz_bytes)
            return;
        const std::vector<u32> entries =
            bbt::ReadAscendingList(device, kMapLayout, m_mainarea_sz_bytes, m_dev_blocks);
        std::vector<u8> map(m_dev_page_sz_bytes, 0xFF);
        bbt::WriteList(map, kMapLayout, std::span<const u32>(entries));
        laid.push_back(std::move(map));
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        for (u32 n = 0; n < m_MapBlocks; ++n) {
            u32 phys[4] = {};
            BBMgr_Skip::BlockNumTranslate(n, phys);
            for (int s = 0; s < 4; ++s)
                m_Map_p[s][n] = static_cast<u16>(phys[s]);
        }
        return r;
    }

    ~BBMgr_Skip_BBT() override
    {
        for (HostBuffer<u16>& map : m_Map_p)
            map.reset();
        m_MapPageBuf_p.Release();
        dbgputs("BBMgr_Skip: dtor\n");
    }

private:
    // Page `page` of socket s's block 0: E = main bytes / 2 entries a page; the map's last c
    // entries (c = the socket's bad blocks) are not written.
    void MapPageBuild(int s, u32 page)
    {
        const std::span<u8> out = m_MapPageBuf_p.page(s);
        std::fill(out.begin(), out.end(), u8{0xFF});
        const u32 per_page = m_mainarea_sz_bytes / 2;
        const u32 full = m_MapBlocks / per_page;
        const u32 rest = m_MapBlocks % per_page;
        const u32 c = m_bad_blk_cnt[s];
        u32 count = 0;
        if (page < full)
            count = per_page;
        else if (page == full && c < rest)
            count = rest - c;
        if (count == 0)
            return;
        const std::span<const u16> map{m_Map_p[s].get(), m_MapBlocks};
        bbt::WriteList(out, kMapLayout, map.subspan(u64{page} * per_page, count));
    }

    u32 m_MapBlocks = 0;
    HostBuffer<u16> m_Map_p[4];
    bbm::SocketPages m_MapPageBuf_p;
};

BB_SCHEME_UNIT(BBMgr_Skip_BBT, "Skip BBT", kFile, 247)
