#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/gbbm2_core.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Samsung_GBBM2_XSR";
// No OS settings; the UBA reaches the RBA; a 512-word page on a 16-bit bus carries two spare
// groups (1056 bytes are put together); the locked area's map begins FE FC 00 00.
constexpr gbbm::Gbbm2Unit kUnit{
    .file = kFile,
    .composes_2048_words = false,
    .os_keys = false,
    .uba_from_device = true,
    .spare512_16bit_bytes = 2 * gbbm::kSpareGroupBytes,
    .lbmp_flag = 0x00,
};
constexpr u16 kLineFormat = 488;
constexpr u16 kLineUnderDevelopment = 1104;

constexpr gbbm::PartitionPageFormat kPartiPage{
    .signature = "PARTI",
    .version = 0x00011000,
    .fill = 0x00,
};

// Page 0 of the UPCB block on 1024-word pages: sectors 2 and 3 are blank but for bytes 4 to 7,
// their spare groups blank but for byte 4.
constexpr u8 kMarkerSector[] = {0x01, 0xF8, 0x00, 0x00};
constexpr u32 kMarkerSectorAt = 4;
constexpr u8 kMarkerGroupByte = 0xFE;
constexpr u32 kMarkerGroupAt = 4;
} // namespace

// Samsung GBBM2 for XSR: the image in the UBA, three control blocks in the RBA (the UPCB block
// with the control page and the unlocked area's map; the LPCB block with the control page, the
// partition page of the job's partition list and the locked area's map; the second UPCB block
// left blank). On 1024-word pages of a 16-bit bus every control page carries the ECC_GenM code
// of each sector in its spare group. Reads cover the image blocks only.
class BBMgr_Samsung_GBBM2_XSR final : public Gbbm2Core {
public:
    template <class... Args>
    explicit BBMgr_Samsung_GBBM2_XSR(Args... args)
        : Gbbm2Core(kUnit, args...), m_bus_width(static_cast<u8>(m_dev_width_bits))
    {
        dbgputs("BBMgr_Samsung_GBBM2_XSR::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return ControlPageNeeds(device); }

    void Initialize() override
    {
        dbgputs("OK1\n");
        InitializePartInfo();
        dbgputs("OK1\n");
        InitializeGbbm2([] {});
    }
    u32 NumBlocksReadGet() override { return m_usLogBlkAmount; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u32 k = 0;
        if (!SpecialBlockOf(block, page, k))
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (block == 511)
            dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
        const bool upcb = k == 0;
        switch (m_page_size) {
        case 512:
            if (m_bus_width != 8 && m_bus_width != 16)
                break;
            if (k == 1)
                return BlankPerSocket(mode, data);
            if (m_bus_width == 8)
                return ServeControlPages512(upcb, page, mode, data);
            return ServeControlPagesDoubled(upcb, page, mode, data);
        case 1024:
            return PageDataGet1024(k, page, mode, data);
        case 2048:
        case 256:
            UnderDevelopment();
        default:
            break;
        }
        RefuseSpareArea();
    }

    ~BBMgr_Samsung_GBBM2_XSR() override { dbgputs("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

    int PCBBufferGenerate() override
    {
        BuildPartitionRecords(m_partitions, std::span(m_PartRec_p).first(m_partition_num), kLineFormat);
        return GeneratePages(SpareByBusWidth());
    }

    u8 m_bus_width; // bits
    gbbm::PartitionList m_partitions; // the job's partition list
    u8 m_partition_num = 0;           // records of the partition page
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_PartRec_p{}; // the records

protected:
    void BuildPartitionPage(int, u8* page) override
    {
        gbbm::WritePartitionPage(std::span<u8>(page, m_mainarea_sz_bytes), kPartiPage,
                                 std::span(m_PartRec_p).first(m_partition_num));
    }

private:
    void InitializePartInfo()
    {
        m_partitions = gbbm::ReadPartitionList(*m_prog_api_p);
        for (u32 n = 0; n < m_partitions.read; ++n) {
            const gbbm::PartitionEntry& e = m_partitions.entries[n];
            dbgprintf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                      "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                      static_cast<int>(n), e.id, e.attr, e.start, e.length);
        }
        // One record more than the partitions with a nonzero start, at most the page's 31;
        // records past the entries read are zero.
        m_partition_num =
            static_cast<u8>(gbbm::PartitionCount(m_partitions, gbbm::PartitionCountRule::StartedCappedAtTable));
        dbgprintf("m_partition_num = %d\n", m_partition_num);
    }

    // Put together from the built pages, then every sector's code placed in its spare group.
    void PageDataGet1024(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4])
    {
        if (k == 1)
            BlankPerSocket(mode, data);
        else
            ServeControlPagesLarge(k == 0, page, mode, data);
        if (k == 0 && page == 0)
            for (std::vector<u8>& out : m_LargePage_p)
                for (u32 sector : {2u, 3u}) {
                    std::ranges::copy(kMarkerSector, out.begin() + sector * gbbm::kSectorBytes + kMarkerSectorAt);
                    out[gbbm::kLargeMainBytes + sector * gbbm::kSpareGroupBytes + kMarkerGroupAt] = kMarkerGroupByte;
                }
        for (int s = 0; s < 4; ++s)
            gbbm::PlaceSectorCodesGenM(std::span<u8>(data[s], m_PageBufSize));
    }
};

BB_SCHEME_UNIT(BBMgr_Samsung_GBBM2_XSR, "Samsung GBBM2 XSR", kFile, 262)
