#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_iMX6_J5, "Skip DBBT MPF iMX6 J5", imx::kSkipDbbtJ5.file, 342)

namespace {
// The erased-block pattern of the ETFS partition: an erased page with these letters at bytes
// 8 to 15.
constexpr char kEtfsMark[] = "iwlufmbp";
constexpr u32 kEtfsMarkAt = 8;
} // namespace

const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_iMX6_J5::kRules{
    16, "BBMgr_Skip_DBBT_MPF_BCH16_iMX6::Initialize: loading %d bytes from\toffset %08X\n", "09:38:43", false, 0,
    true, true};

BBMgr_Skip_DBBT_MPF_iMX6_J5::~BBMgr_Skip_DBBT_MPF_iMX6_J5()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5::ReadSettings()
{
    Optional(imx::kBbtEnabledKey, 0); // asked; nothing depends on it
    m_debug_level = Optional(imx::kDebugKey, 1);
    m_FW_start_blk = Optional(imx::kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(imx::kDbbtCreateKey, 0);
    m_FCB_copies = Optional(imx::kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(imx::kDbbtCopiesKey, m_variant.dbbt_copies_default);
    m_ETFS_Erased_Block_Start = Optional(imx::kEtfsStartKey, imx::kUnused);
    m_ETFS_scan = Optional(imx::kEtfsScanKey, imx::kUnused);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(imx::kChipIdProgKey, 0);
    m_ChipID_sector = Optional(imx::kChipIdSectorKey, 4096);
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5::BuildPages()
{
    Bch8DbbtScheme::BuildPages();
    Require(m_ETFS_erased_page, m_page_sz_bytes, m_variant.texts.no_memory);
    m_ETFS_erased_page.fill(0xFF);
    const std::span<u8> pattern = m_ETFS_erased_page.span();
    if (pattern.size() >= kEtfsMarkAt + 8)
        std::copy_n(kEtfsMark, 8, pattern.begin() + kEtfsMarkAt);
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5::TraceStep(int socket, const partition::WalkStep& w)
{
    PostLine("BB found, Skt=%d PartitionStart=%d, i=%d, LogBlk=%d, Map2block=%d PartitionEnd=%d", socket,
             static_cast<int>(w.slot), static_cast<int>(w.position), static_cast<int>(w.logical),
             static_cast<int>(w.physical), static_cast<int>(w.end));
}

void BBMgr_Skip_DBBT_MPF_iMX6_J5::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    // Outside the last partition, and past the device (the chip-ID block) where no map reaches,
    // the image page serves every socket.
    if (block < m_last_part_start || block >= m_dev_blocks)
        return;
    if (m_ETFS_Erased_Block_Start == imx::kUnused) {
        if (m_ETFS_scan < m_dev_blocks) {
            m_ETFS_Erased_Block_Start = m_ETFS_scan;
        } else if (page == 0 && std::equal(m_ETFS_erased_page.get(), m_ETFS_erased_page.get() + m_page_sz_bytes,
                                           data[0])) {
            m_ETFS_Erased_Block_Start = block;
            dbgprintf("m_ETFS_Erased_Block_Start = %d\n", static_cast<int>(block));
        }
    }
    if (m_ETFS_Erased_Block_Start <= block && page != 0)
        std::fill_n(data, 4, nullptr);
    for (std::size_t s = 0; s < 4; ++s)
        if (m_BlockMap_p[s][block] == imx::kUnused) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
}
