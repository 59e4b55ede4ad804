// The GMPF partition scheme for a DaVinci target (id 284): no table; partitions 1 and 2 keep
// their blocks in place; an image block below "Kernel Block #" is left out of the sockets where
// it lands on a bad block; page 0 of block 1 must carry the boot signature ED AC A1.
#include "bbm/SchemeUnit.h"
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

protected:
    bool KeptInPlace(u32 k) const override { return k < 2; }

private:
    u32 m_kernel_block() const { return m_variant_word; }
    // Whether device block `b` is in socket s's bad-block list.
    bool Listed(int s, u32 b) const;
};

BB_SCHEME_UNIT(BBMgr_MPF_DaVinci, "MPF - Davinci", gmpf::kMpfDaVinci.file, 284)

bool BBMgr_MPF_DaVinci::Listed(int s, u32 b) const { return bbm::listed(BadBlockList(s), b); }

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
