#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/gbbm_core.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2_PIA_RFS121";
constexpr u16 kLineFormat = 612;
constexpr u16 kLineUnderDevelopment = 760;

// The built page kinds.
enum Kind : u8 {
    kUpcb = 0,      // "ULOCKPCH" control page
    kPartition = 1, // "XSRPARTI" partition page
    kLpcb = 2,      // "LOCKPCHD" control page
    kUbmp = 3,      // map of the unlocked area
    kLbmp = 4,      // map of the locked area
};
constexpr u32 kKinds = 5;

// Special blocks: two empty and two UPCB blocks from the RBA start up, two LPCB blocks from the
// device end down.
enum Special : u32 { kFirstEmpty, kSecondEmpty, kFirstUpcb, kSecondUpcb, kFirstLpcb, kSecondLpcb };
constexpr gbbm::CoreUnit kUnit{kFile, gbbm::RbaPlan{4, 2}, "RBA area is too small for the special blocks.",
                                gbbm::LargeCode::Gbbm};
} // namespace

// Samsung GBBM 2.2 for partition-information files: the image in the UBA, six special blocks in
// the RBA (the UPCB block with the control page and the unlocked area's map; the LPCB block with
// the control page, the partition page of the job's partition list and the locked area's map;
// four blocks left blank). Reads cover the special blocks too.
class BBMgr_GBBM2_PIA_RFS121 final : public GbbmCore {
public:
    template <class... Args>
    explicit BBMgr_GBBM2_PIA_RFS121(Args... args)
        : GbbmCore(kUnit, args...), m_ucBusWidth(static_cast<u8>(m_dev_width_bits))
    {
        dbgputs("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        InitializePartInfo();
        ReadUnlockedStartAndBadMax();
        BadBlockMgr::Initialize();
        AllocatePageBuffers(kKinds);
        ReadAreaSettings(false);
        CheckAreas();
        CheckPartitionLayoutFits();
        // The six special blocks by their logical numbers, so that they are programmed and
        // verified whatever the job's own selection is.
        SelectBlocks(m_usLogBlkAmount, m_usLogBlkAmount + kUnit.plan.specials());
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u32 k = 0;
        if (!SpecialBlockOf(block, page, k))
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (block == 511)
            dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
        if (k == kFirstEmpty || k == kSecondEmpty)
            return BlankGang(mode, data);
        if (k == kSecondUpcb || k == kSecondLpcb)
            return BlankPerSocket(mode, data);
        const bool upcb = k == kFirstUpcb;
        switch (m_page_size) {
        case 512:
            if (m_ucBusWidth == 8)
                return ServeControlPages512(upcb, page, mode, data);
            if (m_ucBusWidth == 16)
                return ServeControlPagesDoubled(upcb, page, mode, data);
            break;
        case 1024:
        case 2048:
            return ServeControlPagesLarge(upcb, page, mode, data);
        case 256:
            Fail(552, kLineUnderDevelopment, "Under development.");
        default:
            break;
        }
        RefuseSpareArea();
    }

    ~BBMgr_GBBM2_PIA_RFS121() override { dbgputs("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    int PCBBufferGenerate() override
    {
        BuildPartitionRecords(m_partitions, std::span(m_PartTable_p).first(m_partition_num), kLineFormat);
        return GeneratePages(kKinds, {kUbmp, kLbmp, kPartition}, SpareByBusWidth(), [this](u8 kind, int s, u8* page) {
            WritePartitionLayoutPage(kind, s, page, m_second_UPCB_blk[s], m_first_LPCB_blk[s], 0, gbbm::kXsrPartiPage,
                                     std::span(m_PartTable_p).first(m_partition_num));
        });
    }

    u8 m_ucBusWidth; // bits
    // The special blocks of each socket, by socket index.
    u32 (&m_first_empty_blk)[4] = m_special_blk[kFirstEmpty];
    u32 (&m_second_empty_blk)[4] = m_special_blk[kSecondEmpty];
    u32 (&m_first_UPCB_blk)[4] = m_special_blk[kFirstUpcb];
    u32 (&m_second_UPCB_blk)[4] = m_special_blk[kSecondUpcb];
    u32 (&m_first_LPCB_blk)[4] = m_special_blk[kFirstLpcb];
    u32 (&m_second_LPCB_blk)[4] = m_special_blk[kSecondLpcb];
    gbbm::PartitionList m_partitions;                         // the job's partition list
    u8 m_partition_num = 0;                                   // records of the partition page
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_PartTable_p{}; // the records

protected:
    void SpecialBlocksPlaced(int s) override
    {
        dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, static_cast<int>(m_first_UPCB_blk[s]),
                  s, static_cast<int>(m_first_LPCB_blk[s]));
    }

private:
    void InitializePartInfo()
    {
        m_partitions = gbbm::ReadPartitionList(*m_prog_api_p);
        // At most the entries read: a record is never made of a value that was not read.
        m_partition_num = static_cast<u8>(gbbm::PartitionCount(m_partitions, gbbm::PartitionCountRule::StartedCappedAtRead));
        dbgprintf("m_partition_num = %d\n", m_partition_num);
    }
};

BB_SCHEME_UNIT(BBMgr_GBBM2_PIA_RFS121, "Samsung GBBM2.2 For PIA File", kFile, 77)
