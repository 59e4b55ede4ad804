// "Skip HCC EFFS" (id 166): the plain skip, with the last page of device block 0 carrying the
// socket's bad blocks for the EFFS flash file system: magic bytes, a CRC over the list area,
// the 16-bit list, and a check value and a second magic in the spare area, all little-endian.
#include <algorithm>
#include <vector>

#include "bbm/MaxAllowedRoom.h"
#include "bbm/SchemeUnit.h"
#include "ecc/crc32.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/bbt/list_page.h"
#include "bbm/socket_pages.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_HCC_EFFS";
constexpr u16 kLineLayout = 0;
constexpr u16 kLineNoMemory = 0;

constexpr u32 kAreaBytes = 2048;      // the bytes the CRC and the check value cover
constexpr u32 kCrcFrom = 8;           // the CRC covers bytes 8 .. 2047
constexpr u32 kCheckAt = 2052;        // check value, spare bytes 4 .. 7
constexpr u32 kTailMagicAt = 2056;    // second magic, spare bytes 8 .. 11
constexpr u32 kPageBytesNeeded = 2060;
constexpr u8 kHeadMagic[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u8 kTailMagic[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kCrcPoly = 0x84088000u; // x^32 + x^16 + x^12 + x^5 + 1, bit-reversed
constexpr bbt::ListLayout kListLayout{
    .offset = 10,
    .entry_bytes = 2,
    .big_endian = false,
    .value_mask = 0xFFFF,
};

// The check value of the spare area: for every set bit n of the 2048 bytes, taken as
// little-endian 32-bit words with bits numbered from bit 0 of the first word up, the
// accumulator is XORed with (n + 1) * 0xFFFF, modulo 2^32.
u32 CalculateECC_SpareArea(std::span<const u8> area)
{
    u32 acc = 0;
    for (u32 i = 0; i < area.size(); ++i)
        for (u32 k = 0; k < 8; ++k)
            if ((area[i] >> k) & 1u)
                acc ^= (i * 8 + k + 1) * 0xFFFFu;
    return acc;
}
} // namespace

class BBMgr_Skip_HCC_EFFS final : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_HCC_EFFS(Args... args) : BBMgr_Skip(args...), m_EffsPageBuf_p(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        // The page's offsets are fixed: a shorter page would be written past its end, and a
        // longer list past the area the CRC covers.
        if (m_dev_page_sz_bytes < kPageBytesNeeded)
            ThrowError(553, kLineLayout, kFile, "Page too small for the EFFS bad block page.");
        bbm::RequireMaxAllowedRoom(*this, bbt::ListRoom(kListLayout, kAreaBytes), kLineLayout, kFile,
                                   "Too many bad blocks for the EFFS bad block page.");
        if (!m_EffsPageBuf_p.Allocate(m_dev_page_sz_bytes, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    }

    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The last page of block 0 is the EFFS page, not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page == m_pages_per_blk - 1; }

    // The EFFS page's check value and second magic, in its spare area.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        const u32 at = m_mainarea_sz_bytes + m_mark_place.spare_byte;
        if (at < kCheckAt || at >= kPageBytesNeeded)
            return false;
        block = 0;
        page = m_pages_per_blk - 1;
        return true;
    }

    // The EFFS page in the last page of the block that takes logical block 0 (the first good
    // block, behind at most the reserve's bad blocks), as EffsPageBuild writes it for the list
    // of the job that wrote it: the count and the entries come from the device page.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (block > m_blk_bad_max || page + 1 != m_pages_per_blk || device.size() != m_dev_page_sz_bytes)
            return;
        const u32 count = load_le16(device.Take(8, 2).data());
        if (bbt::ListEnd(kListLayout, count) > kAreaBytes)
            return;
        const std::span<const u8> entries = device.Take(kListLayout.offset, kListLayout.entry_bytes * count);
        std::vector<BadBlkTable> list(count);
        for (u32 i = 0; i < count && entries.size() == kListLayout.entry_bytes * count; ++i)
            list[i].dwBadBlock = load_le16(entries.data() + kListLayout.entry_bytes * i);
        EffsPageBuild(laid.emplace_back(m_dev_page_sz_bytes), list);
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        if (block == 0 && page == m_pages_per_blk - 1) {
            mode = DATA_MODE_PER_SOCKET;
            m_EffsPageBuf_p.Hand(data);
            return;
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        for (int s = 0; s < 4; ++s)
            EffsPageBuild(m_EffsPageBuf_p.page(s), BadBlockList(s));
        return r;
    }

    ~BBMgr_Skip_HCC_EFFS() override { dbgputs("BBMgr_Skip_HCC_EFFS: dtor\n"); }

private:
    static void EffsPageBuild(std::span<u8> out, std::span<const BadBlkTable> list)
    {
        std::ranges::fill(out, u8{0xFF});
        std::ranges::copy(kHeadMagic, out.begin());
        std::ranges::copy(kTailMagic, out.begin() + kTailMagicAt);
        store_le16(out.data() + 8, static_cast<u16>(list.size()));
        bbt::WriteList(out, kListLayout, list);
        store_le32(out.data() + 4, ecc::crc32_lsb_first(out.subspan(kCrcFrom, kAreaBytes - kCrcFrom), kCrcPoly, 1));
        store_le32(out.data() + kCheckAt, CalculateECC_SpareArea(out.first(kAreaBytes)));
    }

    bbm::SocketPages m_EffsPageBuf_p;
};

BB_SCHEME_UNIT(BBMgr_Skip_HCC_EFFS, "Skip HCC EFFS", kFile, 166)
