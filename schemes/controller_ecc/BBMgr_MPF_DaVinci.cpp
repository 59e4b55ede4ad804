// The GMPF partition scheme for a DaVinci target (id 284): no table; partitions 1 and 2 keep
// their blocks in place; an image block below "Kernel Block #" is left out of the sockets where
// it lands on a bad block, and a socket fails at power-up in which one from there on would land
// on a bad block, or one below it that holds image data would be left out; page 0 of block 1
// must carry the boot signature ED AC A1.
#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "schemes/controller_ecc/gmpf_variants.h"

namespace {
constexpr u16 kLineSignature = 482;
constexpr u8 kBootSignature[3] = {0xED, 0xAC, 0xA1};
} // namespace

class BBMgr_MPF_DaVinci : public gmpf::GmpfPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_MPF_DaVinci(Args... args) : GmpfPartitionScheme(gmpf::kMpfDaVinci, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    // The table style with no table page: the algorithm scans the marks.
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // An image block below "Kernel Block #" of a partition kept in place goes to no socket where
    // its block is bad: its pages are then handed per socket, which the mass-storage engine's
    // stream cannot carry. A job with such data blocks is refused the engine before anything is
    // touched.
    bool StreamedImageSupported() override;

protected:
    bool KeptInPlace(u32 k) const override { return k < 2; }
    void MapReservedBlocks(int s) override;

private:
    u32 m_kernel_block() const { return m_variant_word; }
    // Whether device block `b` is in socket s's bad-block list.
    bool Listed(int s, u32 b) const;
};

BB_SCHEME_UNIT(BBMgr_MPF_DaVinci, "MPF - Davinci", gmpf::kMpfDaVinci.file, 284)

bool BBMgr_MPF_DaVinci::Listed(int s, u32 b) const { return bbm::listed(BadBlockList(s), b); }

// A data block of a partition kept in place is programmed on its own number in every socket:
// from "Kernel Block #" on, one that socket s lists as bad would receive the image block; below
// it, the image block would be left out of that socket, which matters where it holds data (an
// erased one may stay unwritten). Either way the socket fails before its device is erased. A
// socket already failed, or without a device, is left alone.
void BBMgr_MPF_DaVinci::MapReservedBlocks(int s)
{
    const u16 dut = static_cast<u16>(Dut(s));
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    for (u32 k = 0; k < static_cast<u32>(m_num_parts); ++k) {
        if (!IsPartitionUsed(k) || !KeptInPlace(k))
            continue;
        for (u32 b : PartitionDataBlocks(k, false)) {
            if (!Listed(s, b))
                continue;
            const int block = static_cast<int>(b), part = static_cast<int>(k), socket = static_cast<int>(dut);
            if (b >= m_kernel_block())
                Post("Image block %d lands on bad block %d in partition %d on DUT%d \n", block, block, part, socket);
            else if (bbm::ImageBlockHoldsData(*m_prog_api_p, b, m_pages_per_blk, m_page_sz_bytes))
                Post("Image block %d of partition %d holds data, and bad block %d leaves it no device block on "
                     "DUT%d \n",
                     block, part, block, socket);
            else
                continue;
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), b << 12, 1);
            return;
        }
    }
}

bool BBMgr_MPF_DaVinci::StreamedImageSupported()
{
    for (u32 k = 0; k < static_cast<u32>(m_num_parts); ++k)
        if (IsPartitionUsed(k) && KeptInPlace(k) && m_part_length[k] != 0 && m_part_start[k] < m_kernel_block())
            return false;
    return true;
}

void BBMgr_MPF_DaVinci::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block >= m_kernel_block())
        return;
    if (block == 1 && page == 0) {
        const u8* d = data[0];
        const bool all_set = d[1] != 0 && d[2] != 0 && d[3] != 0;
        if (all_set && !std::equal(std::begin(kBootSignature), std::end(kBootSignature), d + 1)) {
            Post("Image does not have proper Signature- %2X %2X %2X %2X!", d[1], d[2], d[3], d[4]);
            m_prog_api_p->ExceptionThrow(552, kLineSignature, m_variant.file, "Signature missing in image.");
        }
    }
    // A socket whose device block for this image block is bad leaves the block out. In the
    // partitions kept in place that is the image block itself; in a skip-mapped partition the
    // block it is mapped to.
    for (int s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = Map(s);
        const u32 device_block = block < map.size() ? map[block] : block;
        if (!Listed(s, device_block))
            continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
        if (m_debug_level != 0 && page == 0)
            Post("Device bad block igored DUT %x block#: %x", static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)),
                 block);
    }
}
