#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B, "Skip DBBT MPF BCH16 iMX6 B", imx::kSkipDbbtBch8B.file, 349)

// "DBBT" at bytes 14 to 17 of the template; the DBBT page layout also for the chip-ID page, on
// pages of at most 8192 bytes; every partition tested for a shortage, walked blocks kept as
// they are.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::kRules{
    14, "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::Initialize: loading %d bytes from\toffset %08X\n", "09:38:43", true, 8192,
    false, false};

BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::ReadSettings()
{
    m_debug_level = Optional(imx::kDebugKey, 1);
    m_FW_start_blk = Optional(imx::kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(imx::kDbbtCreateKey, 0);
    m_FCB_copies = Optional(imx::kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(imx::kDbbtCopiesKey, m_variant.dbbt_copies_default);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(imx::kChipIdProgKey, 0);
    m_ChipID_sector = Optional(imx::kChipIdSectorKey, 4096);
    m_ChipID_Sig.fill(0xFF);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::SignatureRead(std::span<const u8, 32> sig)
{
    std::copy(sig.begin(), sig.end(), m_ChipID_Sig.begin());
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::MapBlocks()
{
    m_FCB_Verified = 0;
    m_GenPageCnt = 0;
    Bch8DbbtScheme::MapBlocks();
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::TraceStep(int socket, const partition::WalkStep& w)
{
    // A skipping partition's walk moves past the bad block; one laid block for block keeps it.
    if (w.physical != w.logical)
        return;
    PostLine("BB\tfound &\tignored\tfor\tSkt: %d\tP: %d i:%d LogB:%5d\tMap2:%5d EndP:%5d", socket,
             static_cast<int>(w.slot), static_cast<int>(w.position), static_cast<int>(w.logical),
             static_cast<int>(w.physical), static_cast<int>(w.end));
}
