#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ftl/gbbm_core.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2_PIA_RFS121";
constexpr u16 kLineFormat = 612;

// The built page kinds.
enum Kind : u8 {
    kUpcb = 0,      // "ULOCKPCH" control page
    kPartition = 1, // "XSRPARTI" partition page
    kLpcb = 2,      // "LOCKPCHD" control page
    kUbmp = 3,      // map of the unlocked area
    kLbmp = 4,      // map of the locked area
};
constexpr u32 kKinds = 5;

constexpr gbbm::CoreUnit kUnit{
    .file = kFile,
    .plan = Gbbm22Core::kPlan,
    .rba_too_small = "RBA area is too small for the special blocks.",
    .large_code = gbbm::LargeCode::Gbbm,
};
} // namespace

// Samsung GBBM 2.2 for partition-information files: the image in the UBA, six special blocks in
// the RBA (the UPCB block with the control page and the unlocked area's map; the LPCB block with
// the control page, the partition page of the job's partition list and the locked area's map;
// four blocks left blank). Reads cover the special blocks too.
class BBMgr_GBBM2_PIA_RFS121 final : public Gbbm22Core {
public:
    template <class... Args>
    explicit BBMgr_GBBM2_PIA_RFS121(Args... args)
        : Gbbm22Core(kUnit, args...)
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

    ~BBMgr_GBBM2_PIA_RFS121() override { dbgputs("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    int PCBBufferGenerate() override
    {
        BuildPartitionRecords(m_partitions, std::span(m_PartTable_p).first(m_partition_num), kLineFormat);
        return GeneratePages(kKinds, {kUbmp, kLbmp, kPartition}, SpareByBusWidth(), [this](u8 kind, int s, u8* page) {
            WritePartitionLayoutPage(kind, s, page, m_second_UPCB_blk[s], m_first_LPCB_blk[s], 0, gbbm::kXsrPartiPage,
                                     std::span(m_PartTable_p).first(m_partition_num));
        });
    }

    gbbm::PartitionList m_partitions;                         // the job's partition list
    u8 m_partition_num = 0;                                   // records of the partition page
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_PartTable_p{}; // the records

protected:
    void ServeLarge(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) override
    {
        if (k == kSecondUpcb || k == kSecondLpcb)
            return BlankPerSocket(mode, data);
        ServeControlPagesLarge(k == kFirstUpcb, page, mode, data);
    }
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
