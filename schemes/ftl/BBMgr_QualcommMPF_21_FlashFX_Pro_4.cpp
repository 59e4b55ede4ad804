// The QMP v2.1 and FlashFX Pro 4 composite: the v2.1 partition scheme (id 115) serves the blocks
// below its last partition and the image's data-offset blocks at that partition's start; the
// FlashFX Pro 4.1 scheme (id 210) serves the last partition to the device's end, its image blocks
// shifted down by the data offset.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/v21_partition.h"
#include "schemes/ftl/flashfx_composite.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4";
constexpr u16 kLinePageSize = 126;
constexpr u16 kLineSettings = 131;
constexpr u16 kLineSpareSize = 143;
constexpr u16 kLineStartTooLarge = 147;
constexpr u16 kLineReserveTooSmall = 149;
constexpr u16 kLineOverlap = 151;
// The FlashFX scheme reserves (its device blocks x 24) / 1024 blocks and looks for its two map
// blocks among all of them but the last: it needs three.
constexpr u32 kLeastReserve = 3;

constexpr flashfx::CompositeVariant kVariant{
    .file = kFile,
    .front_id = 115,
    .front_missing = "QualcommMPF V2.1 not contructed",
};
} // namespace

class BBMgr_QualcommMPF_21_FX4 : public flashfx::CompositeCore {
public:
    template <class... Args>
    explicit BBMgr_QualcommMPF_21_FX4(Args... args) : CompositeCore(kVariant, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        return CompositeNeeds(kVariant, kLinePageSize, device);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id) { return ConstructById(params, id, kFile); }

    void Initialize() override
    {
        dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
                  static_cast<int>(m_dev_word_size));
        BadBlockMgr::Initialize();
        bbm::RefuseUnfit(*this, PageNeeds(kLinePageSize, bbm::ShapeOf(*this)), kFile);
        u32 partitions = 0;
        SFValueGetPrivate("QMP Max Partitions", &partitions, kLineSettings, kFile);
        const std::string start_key = strprintf("QMP Partition %d Start", static_cast<int>(partitions - 1));
        SFValueGetPrivate(start_key.c_str(), &m_FXstartBlock, kLineSettings, kFile);
        SFValueGetPrivate("QMP Data Offset", &m_DataOffset, kLineSettings, kFile);
        const u64 block_bytes = u64{m_page_size + m_spare_words} * m_pages_per_blk;
        m_DataOffsetBlks = block_bytes ? static_cast<u32>(m_DataOffset / block_bytes) : 0;
        m_prog_api_p->EventLogPost(strprintf("m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock)).c_str());
        dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));
        // The map page stamp takes spare bytes 0 to 7.
        if (m_spare_sz_bytes < flashfx::kMapPageStamp.size())
            ThrowError(553, kLineSpareSize, kFile, "Spare area too small for the map page stamp");
        // The FlashFX area must hold at least a block.
        if (m_FXstartBlock >= m_dev_blocks || m_FXstartBlock > m_img_blocks)
            ThrowError(553, kLineStartTooLarge, kFile, "FlashFX start block exceeds device size");
        // A smaller area would fail every socket at power-up for want of a place for its map.
        const u32 area = m_dev_blocks - m_FXstartBlock;
        if ((u64{area} * 24 >> 10) < kLeastReserve)
            ThrowError(553, kLineReserveTooSmall, kFile,
                       strprintf("\"%s\" = %d leaves the FlashFX area %d blocks, whose reserve has no room for "
                                 "the two map blocks",
                                 start_key.c_str(), static_cast<int>(m_FXstartBlock), static_cast<int>(area))
                           .c_str());
        InnerSchemesSetUp(m_FXstartBlock, m_DataOffsetBlks, m_dev_blocks, m_FXstartBlock);
        RefuseReachIntoFlashFX(partitions - 1);
    }

    // The FlashFX area takes every block from the last partition's Start to the device's end, and
    // the partition scheme serves only the blocks below it: an earlier partition whose blocks lie
    // at or above that Start (slots in descending order, or one reaching past it) would have its
    // data laid by the FlashFX scheme instead, or not at all. Refused, naming both partitions.
    void RefuseReachIntoFlashFX(u32 last) const
    {
        const auto* front = dynamic_cast<const partition::v21::V21PartitionScheme*>(FrontScheme());
        if (!front)
            return;
        for (u32 k = 0; k < last; ++k) {
            const auto range = front->PassRange(k);
            if (!range || range->second < m_FXstartBlock)
                continue;
            m_prog_api_p->EventLogPost(
                strprintf("%s The FlashFX area runs from partition %u Start, block %u, to the device's end.",
                          partition::OverlapText(k, last, std::max(range->first, m_FXstartBlock),
                                                 std::min(range->second, m_dev_blocks - 1))
                              .c_str(),
                          last, m_FXstartBlock)
                    .c_str());
            ThrowError(553, kLineOverlap, kFile, "Partition overlap.");
        }
    }

    // The device's on-chip ECC is off everywhere.
    int QueryExpOnChipECCState(int) override { return 0; }

    ~BBMgr_QualcommMPF_21_FX4() override { dbgputs("BBMgr_QualcommMPF_21_FX4: dtor\n"); }

    u32 m_FXstartBlock = 0;   // S: first block of the FlashFX area
    u32 m_DataOffset = 0;     // "QMP Data Offset", bytes
    u32 m_DataOffsetBlks = 0; // O: the data offset in blocks
};

BB_SCHEME_UNIT(BBMgr_QualcommMPF_21_FX4, "Qualcomm V2.1 FlashFXPro 4", kFile, 279)
