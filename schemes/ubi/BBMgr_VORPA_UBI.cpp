// The UBI partition scheme that builds its template pages: a UBI erase-counter header (erase
// counter 0, the image sequence number of the partition's own first image block) stored with
// each 4-byte group reversed, and BCH-4 parity of every 512-byte main chunk in the spare area.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ubi/ubi_core.h"

namespace {
constexpr ubi::UbiVariant kVorpaUbi{.file = "..\\BBMgr_VORPA_UBI",
                                    .template_stride = 0,
                                    .clip_blank_range = false,
                                    .header_deselected = 1,
                                    .tail_deselected = true,
                                    .block0_selected = false};
constexpr u16 kLinePageSize = 96;
} // namespace

class BBMgr_VORPAUBI final : public ubi::UbiPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_VORPAUBI(Args... args) : UbiPartitionScheme(kVorpaUbi, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The parity groups need a main area of whole 512-byte chunks and room in the spare area.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        if (!ubi::ParityChunks(device.main_bytes, device.spare_bytes, ubi::kBch4First, ubi::kBch4Group,
                               ubi::kBch4Parity))
            return bbm::DeviceRefusal{553, kLinePageSize, "Page Size is not supported",
                                      "whole 512-byte main chunks with room for their BCH-4 parity"};
        return std::nullopt;
    }
    ~BBMgr_VORPAUBI() override { dbgputs("BBMgr_VORPAUBI: dtor\n"); }

protected:
    void CheckPageSize() override { bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kVorpaUbi.file); }

    void BuildTemplate(u32 i, std::span<u8> page) override
    {
        const ubi::ImageSeq seq = ReadImageSeq(i, u64{m_page_sz_bytes} * m_pages_per_blk);
        ubi::StoreEcHeaderReversed(page.first<ubi::kEcHeaderBytes>(), seq);
        ubi::Bch4Spare(page.first(m_mainarea_sz_bytes), page.subspan(m_mainarea_sz_bytes));
        if (m_dev_word_size == 2)
            ubi::SwapPairs(page);
    }
};

BB_SCHEME_UNIT(BBMgr_VORPAUBI, "VORPA UBI Style", kVorpaUbi.file, 250)
