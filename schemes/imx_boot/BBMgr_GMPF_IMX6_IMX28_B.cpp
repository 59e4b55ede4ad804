#include "schemes/imx_boot/BBMgr_GMPF_IMX6_IMX28_B.h"

#include "bbm/SchemeUnit.h"

BB_SCHEME_UNIT(BBMgr_GMPF_IMX6_IMX28_B, "Generic MPF IMX6 IMX28 B", imx::kGmpfImx6Imx28B.file, 371)

// "DBBT" at bytes 14 to 17 of the template, read with a line before it; the layout checked for
// the chip-ID page too; every partition tested for a shortage, walked blocks kept as they are.
const imx::Bch8Rules BBMgr_GMPF_IMX6_IMX28_B::kRules{
    14,
    "BBMgr_GMPF_IMX6_IMX28_B::Initialize: loading %d bytes from offset %08X\n",
    "09:39:07",
    true,
    0,
    false,
    false,
    0,
    "BBMgr_GMPF_IMX6_IMX28_B::CreateDBBTPage() took %04d ms\n",
    "BBMgr_IMX6/iMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
    1519};

// Its DBBT builds check no template chunk.
const imx::OwnBch8Site BBMgr_GMPF_IMX6_IMX28_B::kSite{
    imx::TemplateCheck::None, {imx::kGmpfImx6Imx28B.file, 1201, 1377}, 1340, 1333, 803, 804, "IMX6 dtor %x",
    ImxBch8Encoder::LaneCount::Always, 1688};

void BBMgr_GMPF_IMX6_IMX28_B::ReadPlacement() { m_DBBTStartPage = ReadDbbtStartPage(); }

u64 BBMgr_GMPF_IMX6_IMX28_B::TemplateOffset() const { return u64{m_DBBTStartPage} * m_dev_page_sz_bytes; }

bool BBMgr_GMPF_IMX6_IMX28_B::IsDbbtPage(u32 block, u32 page, bool list) const
{
    return block < m_FW_start_blk && u64{page} == u64{m_DBBTStartPage} + (list ? kListPageAfter : 0);
}
