#include <algorithm>
#include <numeric>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "core/HostBuffer.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_None_IgnoreBB";
constexpr u16 kLineInvalidMarkerOffset = 58;
constexpr u16 kLineNoMemory = 77;
constexpr u32 kMarkerOffsetMainWords = 2048;
constexpr u32 kMarkerOffset = 48;
} // namespace

// The image block for block on the device, like the identity scheme; a block that is bad in a
// socket is left out of that socket (neither written nor verified nor read), and a socket fails
// only where such a block holds image data.
class BBMgr_None_IgnoreBB final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_None_IgnoreBB(Args... args)
        : BadBlockMgr(args...),
          m_BlockMap_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p)}
    {
        MarkerOffsetSettingApply(kMarkerOffsetMainWords, kMarkerOffset, kLineInvalidMarkerOffset, kFile);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's Initialize, then one map per socket, block for block until the first power-up.
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        for (HostBuffer<u32>& map : m_BlockMap_p) {
            if (map)
                continue;
            if (!map.allocate(m_dev_blocks))
                ThrowError(553, kLineNoMemory, kFile, "Not Enough Available Memory.");
            std::iota(map.get(), map.get() + map.size(), u32{0});
        }
    }

    // The block itself, or device block 0 in a socket where it is bad. A block beyond the
    // device (a read of an image larger than the device) has no map entry and keeps its number.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (int s = 0; s < 4; ++s)
            physical[s] = logical < m_dev_blocks ? MapEntry(s, logical) : logical;
    }

    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return m_img_blocks; }

    // A block left out of a socket is a per-socket page of the window's own data, which the
    // mass-storage engine's stream cannot carry: the job is refused where the engine would run.
    bool StreamedImageSupported() override { return false; }

    // The image page; for a block that is bad in some socket, per socket with that socket's
    // page left out. Block 0 is written in every socket.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        for (int s = 0; s < 4; ++s) {
            if (!IsDropped(s, block))
                continue;
            if (page == 0)
                dbgprintf("   Drop Block %d, Skt %d\n", static_cast<int>(block), static_cast<int>(4 - s));
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }

    // The image page, except for a block that is bad in the socket whose data the read returns
    // (the one the host reads from, the lowest socket index in use): its translation there is
    // device block 0, which must not be read into the block's place in the image. Whether the
    // block is bad in the other sockets does not matter to what is read.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGetRead(block, page, dest, info);
        const int reader = theLM_Phapi.ReadDUTGet();
        if (reader >= 0 && IsDropped(reader, block))
            dest = nullptr;
    }

    // Keeps the scan's byte per block for the check below.
    int ReportBackBadBlock(u8* info) override
    {
        if (info)
            m_scan.assign(info, info + m_dev_blocks);
        return 0;
    }

    // Rebuilds the maps from the lists. A bad block whose image block holds data fails its
    // socket: a listed one's data would be left out, or (block 0) go onto the bad block, and one
    // past a list cut at "BB: max allowed" would be written like a good block.
    bool BadBlocksReadNotify() override
    {
        for (int s = 0; s < 4; ++s) {
            HostBuffer<u32>& map = m_BlockMap_p[s];
            if (!map)
                continue;
            std::iota(map.get(), map.get() + map.size(), u32{0});
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwBadBlock < map.size())
                    map.get()[e.dwBadBlock] = 0;
        }
        return FailDataOnOwnBadBlocks(0, NumBlocksProgGet(), 0, m_scan);
    }

    ~BBMgr_None_IgnoreBB() override { dbgputs("BBMgr_None: dtor\n"); }

private:
    u32 MapEntry(int s, u32 block) const
    {
        const HostBuffer<u32>& map = m_BlockMap_p[s];
        return block < map.size() ? map.get()[block] : block;
    }

    // Whether the block is left out of socket s: a map entry of 0 for any block but block 0.
    bool IsDropped(int s, u32 block) const { return block != 0 && block < m_dev_blocks && MapEntry(s, block) == 0; }

    HostBuffer<u32> m_BlockMap_p[4]; // per socket index: b for a good block b, 0 for a bad one
    std::vector<u8> m_scan;          // the last power-up scan's byte per device block
};

BB_SCHEME_UNIT(BBMgr_None_IgnoreBB, "None_IgnoreBB", kFile, 273)
