#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/ftl/adi_boot_area.h"
#include "schemes/ftl/gbbm_core.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ADI_XSR";
constexpr u16 kLineRbaStart = 222;
constexpr u16 kLineRbaSize = 223;
constexpr u16 kLineBootCode = 224;
constexpr u16 kLineChecks = 240; // the checks take the lines from here on
constexpr u16 kLineFormat = 512;
constexpr u16 kLineUnderDevelopment = 1020;

// Below the unlocked area from the top, the unlocked area from the bottom, RBA blocks their
// own; the boot area's bad blocks are skipped instead.
gbbm::Replace AdiAreaRule(u32 bad_block, const gbbm::RbaAreas& areas)
{
    if (bad_block < adi::kBootBlocks)
        return gbbm::Replace::None;
    return gbbm::StandardAreaRule(bad_block, areas);
}

// Six control blocks: two RBA blocks and two UPCB blocks from the RBA start up, two LPCB blocks
// from the device end down.
enum Control : u32 { kFirstRba, kSecondRba, kFirstUpcb, kSecondUpcb, kFirstLpcb, kSecondLpcb };
constexpr gbbm::CoreUnit kUnit{
    .file = kFile,
    .plan = {
        .up = 4,
        .down = 2,
        .rule = AdiAreaRule,
    },
    .rba_too_small = "RBA area is too small for the control blocks.",
    .large_code = gbbm::LargeCode::Xsr,
};

// The sixth built page kind: a block-map page without entries.
constexpr u8 kKindEmptyMap = 5;
constexpr u32 kKinds = 6;

constexpr gbbm::PartitionPageFormat kPartiPage{
    .signature = "XSRPARTI",
    .version = 0x00010000,
    .fill = 0xFF,
};
} // namespace

// XSR with ADI solution: blocks 0 to 7 hold the boot code laid around bad blocks, the XSR
// image follows block for block up to the RBA, and six control blocks in the RBA carry the
// structures of scheme 262 (the UPCB block the control page and the unlocked area's map, the
// LPCB block the control page, the partition page and the locked area's map; the others blank).
// On 1024- and 2048-word pages the spare groups carry the XSR code of their sector. Reads cover
// the control blocks too.
class BBMgr_ADI_XSR final : public GbbmCore {
public:
    template <class... Args>
    explicit BBMgr_ADI_XSR(Args... args) : GbbmCore(kUnit, args...), m_bus_width(static_cast<u8>(m_dev_width_bits))
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        dbgputs("BBMgr_ADI_XSR::Initialize\n");
        InitializePartInfo();
        ReadUnlockedStartAndBadMax();
        BadBlockMgr::Initialize();
        AllocatePageBuffers(kKinds);
        ReadSettings();
        CheckSettings();
        CheckPartitionLayoutFits();
        m_usRBALogStart = m_img_blocks - m_usRBABlkAmount;
        adi::DeselectPadding(*m_prog_api_p, m_dwBootLoaderBlks);
        for (u32 b = m_usRBAStartNo; b < m_dev_blocks; ++b)
            m_prog_api_p->SectorSelectSet(gbbm::kProgramList, b, b < m_usRBAStartNo + kUnit.plan.specials());
        m_prog_api_p->SectorSelectCommit();
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The six control blocks behind the image range carry the scheme's pages (or none), not the
    // image's.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return block >= m_usRBALogStart && block - m_usRBALogStart < kUnit.plan.specials();
    }

    // The boot area by the skip walk (a bad block 0 not counted), the rest as the core places it.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        if (logical >= adi::kBootBlocks)
            return GbbmCore::BlockNumTranslate(logical, physical);
        for (int s = 0; s < 4; ++s)
            physical[s] = adi::BootBlock(BadBlockList(s), logical, adi::kXsrBootArea);
    }

    bool BadBlocksReadNotify() override
    {
        dbgputs("BBMgr_ADI_XSR::Initialize\n");
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            if (m_bad_blk_cnt[s] > m_blk_bad_max) {
                m_prog_api_p->EventLogPost(strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                                     static_cast<int>(m_bad_blk_cnt[s]), 4 - s,
                                                     static_cast<int>(m_blk_bad_max))
                                               .c_str());
                stop = ReportSocket(s) || stop;
            } else if (adi::BootAreaShort(BadBlockList(s), m_dwBootLoaderBlks, adi::kXsrBootArea)) {
                stop = adi::ReportBootAreaShort(*m_prog_api_p, s, m_dwBootLoaderBlks, adi::kXsrBootArea) || stop;
            }
        }
        return stop || PCBBufferGenerate() != 0;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u32 k = 0;
        if (!SpecialBlockOf(block, page, k))
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (block == 511)
            dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
        if (k == kFirstRba || k == kSecondRba)
            return BlankGang(mode, data);
        const bool upcb = k == kFirstUpcb;
        const bool blank = k == kSecondUpcb || k == kSecondLpcb;
        switch (m_page_size) {
        case 512:
            if (m_bus_width != 8 && m_bus_width != 16)
                break;
            if (blank)
                return BlankPerSocket(mode, data);
            if (m_bus_width == 8)
                return ServeControlPages512(upcb, page, mode, data);
            return ServeControlPagesDoubled(upcb, page, mode, data);
        case 1024:
        case 2048:
            if (blank || page >= 2)
                return BlankPerSocket(mode, data);
            if (page == 1)
                return ComposeOver(nullptr, upcb ? gbbm::kKindUbmp : gbbm::kKindLbmp, mode, data, kKindEmptyMap);
            return upcb ? ComposeOver(nullptr, gbbm::kKindUpcb, mode, data)
                        : ComposeOver(nullptr, gbbm::kKindLpcb, mode, data, gbbm::kKindPartition);
        case 256:
            Fail(552, kLineUnderDevelopment, "Under development.");
        default:
            break;
        }
        RefuseSpareArea();
    }

    ~BBMgr_ADI_XSR() override { dbgputs("BBMgr_ADI_XSR: dtor\n"); }

    int PCBBufferGenerate() override
    {
        BuildPartitionRecords(m_partitions, std::span(m_PartRec_p).first(m_partition_num), kLineFormat);
        using namespace gbbm;
        return GeneratePages(kKinds, {kKindPartition, kKindUbmp, kKindLbmp, kKindEmptyMap}, SpareByBusWidth(),
                             [this](u8 kind, int s, u8* page) {
                                 if (kind == kKindEmptyMap)
                                     return WriteMapSector(page, {}, m_usRBAStartNo);
                                 WritePartitionLayoutPage(kind, s, page, m_second_UPCB_blk[s], m_second_LPCB_blk[s],
                                                          adi::kBootBlocks, kPartiPage,
                                                          std::span(m_PartRec_p).first(m_partition_num));
                             });
    }

    u8 m_bus_width; // bits
    u32& m_usRBALogStart = m_usLogBlkAmount; // logical block of the first control block
    u32 m_dwBootLoaderBlks = 0;
    // The control blocks of each socket, by socket index.
    u32 (&m_first_RBA_blk)[4] = m_special_blk[kFirstRba];
    u32 (&m_second_RBA_blk)[4] = m_special_blk[kSecondRba];
    u32 (&m_first_UPCB_blk)[4] = m_special_blk[kFirstUpcb];
    u32 (&m_second_UPCB_blk)[4] = m_special_blk[kSecondUpcb];
    u32 (&m_first_LPCB_blk)[4] = m_special_blk[kFirstLpcb];
    u32 (&m_second_LPCB_blk)[4] = m_special_blk[kSecondLpcb];
    gbbm::PartitionList m_partitions; // the job's partition list
    u8 m_partition_num = 0;           // records of the partition page: the partitions read
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_PartRec_p{};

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
        m_partition_num = static_cast<u8>(gbbm::PartitionCount(m_partitions, gbbm::PartitionCountRule::EntriesRead));
        dbgprintf("m_partition_num = %d\n", m_partition_num);
    }

    void ReadSettings()
    {
        SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, kLineRbaStart, kFile);
        SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, kLineRbaSize, kFile);
        SFValueGetPrivate(adi::kBootCodeKey, &m_dwBootLoaderBlks, kLineBootCode, kFile);
        m_prog_api_p->EventLogPost(strprintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                                             static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
                                             static_cast<int>(m_dwBootLoaderBlks))
                                       .c_str());
        m_prog_api_p->EventLogPost(
            strprintf("m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk)).c_str());
    }

    // The settings' checks, in order. The RBA must end with the image range: the algorithm
    // counts the control blocks from there, the translation from the RBA start.
    void CheckSettings()
    {
        const u64 rba_end = u64{m_usRBAStartNo} + m_usRBABlkAmount;
        const struct {
            bool failed;
            const char* text;
        } checks[] = {
            {m_usRBABlkAmount != m_blk_bad_max + kUnit.plan.specials(), "RBA block number does not match"},
            {m_img_blocks > m_dev_blocks, "Image blks exceed device blks"},
            {rba_end > m_dev_blocks, "RBA area exceeds device size."},
            {rba_end != m_img_blocks, "RBA area is not at the end of the device"},
            {m_UnlockedAreaStartBlk < adi::kBootBlocks, "Start of second partition is below UBA start"},
            {m_UnlockedAreaStartBlk >= m_usRBAStartNo, "Start of second partition overlaps with RBA area"},
            {m_dwBootLoaderBlks >= adi::kBootBlocks, "bootloader block size overlaps with XSR area"},
        };
        for (std::size_t i = 0; i < std::size(checks); ++i)
            if (checks[i].failed) {
                // The settings the checks weigh, with their values, before the scheme's words.
                m_prog_api_p->EventLogPost(strprintf("\"%s\" = %u, \"%s\" = %u, \"%s\" = %u, \"BB: max allowed\" = %u "
                                                     "with an image of %u blocks on a device of %u:",
                                                     m_spec_func_RBA_start, m_usRBAStartNo, m_spec_func_RBA_size,
                                                     m_usRBABlkAmount, adi::kBootCodeKey, m_dwBootLoaderBlks,
                                                     m_blk_bad_max, m_img_blocks, m_dev_blocks)
                                               .c_str());
                Fail(553, static_cast<u16>(kLineChecks + 3 * i), checks[i].text);
            }
    }
};

BB_SCHEME_UNIT(BBMgr_ADI_XSR, "XSR with ADI solution", kFile, 172)
