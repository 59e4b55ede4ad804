#include "schemes/imx_boot/BBMgr_GMPF_IMX6_IMX28_B.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_raw_layout.h"

BB_SCHEME_UNIT(BBMgr_GMPF_IMX6_IMX28_B, "Generic MPF IMX6 IMX28 B", imx::kGmpfImx6Imx28B.file, 371)

namespace {
constexpr u16 kLineAssert = 1688;
constexpr u16 kLineWrongBlock = 1519;
constexpr u32 kMeta = 10;
constexpr imx::RawLayout kLayout{0, kMeta + 512, 512, 13, 0};
// What the destructor reports: the eight bit buffers always, and the encoder's tables that
// Initialize keeps (dataBits, index_of, TGR) once it has built them.
constexpr unsigned kDtorBitBuffers = 0x40;
constexpr unsigned kDtorTables = 0x01 | 0x04 | 0x20;
} // namespace

// "DBBT" at bytes 14 to 17 of the template, read from page S with a line before it; the layout
// checked also for the chip-ID page, on pages of any size; every partition tested for a
// shortage, walked blocks kept as they are; plain texts.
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
    &imx::kBch8PlainTexts,
    kLineWrongBlock,
    803,
    804};

BBMgr_GMPF_IMX6_IMX28_B::~BBMgr_GMPF_IMX6_IMX28_B()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", kDtorBitBuffers | (m_encoder_ready ? kDtorTables : 0u));
}

void BBMgr_GMPF_IMX6_IMX28_B::ReadSettings()
{
    m_BBTEnabled = Optional(imx::kBbtEnabledKey, 0);
    m_debug_level = Optional(imx::kDebugKey, 1);
    m_FW_start_blk = Optional(imx::kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(imx::kDbbtCreateKey, 0);
    m_FCB_copies = Optional(imx::kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(imx::kDbbtCopiesKey, m_variant.dbbt_copies_default);
    m_DBBTStartPage = Optional(imx::kDbbtStartPageKey, 256);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(imx::kChipIdProgKey, 0);
    m_ChipID_sector = Optional(imx::kChipIdSectorKey, 4096);
    m_ChipIdSignature.fill(0xFF);
}

void BBMgr_GMPF_IMX6_IMX28_B::SignatureRead(std::span<const u8, 32> sig)
{
    std::copy(sig.begin(), sig.end(), m_ChipIdSignature.begin());
}

void BBMgr_GMPF_IMX6_IMX28_B::InitializeBase()
{
    dbgprintf("\n");
    Bch8DbbtScheme::InitializeBase();
    dbgprintf("\n");
    m_encoder_ready = true;
}

u32 BBMgr_GMPF_IMX6_IMX28_B::TemplateOffset() const
{
    return m_DBBTStartPage * m_dev_page_sz_bytes; // 32-bit, as the image offset
}

void BBMgr_GMPF_IMX6_IMX28_B::DeselectBlocks()
{
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
}

void BBMgr_GMPF_IMX6_IMX28_B::MapBlocks()
{
    once_imx6_a = 0;
    programming_imx6_a = 0;
    imx::MapExtras extras;
    extras.assert_end_line = kLineAssert;
    extras.assert_start_line = kLineAssert;
    MapSockets(extras);
}

void BBMgr_GMPF_IMX6_IMX28_B::TraceStep(int socket, const partition::WalkStep& w)
{
    // A skipping partition's walk moves past the bad block; one laid block for block keeps it.
    if (w.physical != w.logical)
        return;
    PostLine("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", socket, static_cast<int>(w.slot),
             static_cast<int>(w.position), static_cast<int>(w.logical), static_cast<int>(w.physical),
             static_cast<int>(w.end));
}

void BBMgr_GMPF_IMX6_IMX28_B::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& info)
{
    if (block == m_ChipID_sector)
        ChipIdWindow(data, info);
    else
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
}

void BBMgr_GMPF_IMX6_IMX28_B::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    u32 generated = 0;
    if (block == m_ChipID_sector && page == 0 && programming_imx6_a != 0 && m_ChipID_prog != 0)
        ChipIdPageData(block, page, mode, data, m_ChipIdSignature, generated);
}

imx::DbbtPage BBMgr_GMPF_IMX6_IMX28_B::DbbtPageAt(u32 block, u32 page) const
{
    if (block >= m_FW_start_blk)
        return imx::DbbtPage::None;
    if (page == m_DBBTStartPage)
        return imx::DbbtPage::Header;
    return u64{page} == u64{m_DBBTStartPage} + 4 ? imx::DbbtPage::List : imx::DbbtPage::None;
}

void BBMgr_GMPF_IMX6_IMX28_B::BootBlockLeftOut(int s, u32 block, u32 page)
{
    if (m_debug_level != 0 && page == 0)
        PostLine("PageDataGet-Device bad block igored DUT %x block: %x",
                 static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)), block);
}

void BBMgr_GMPF_IMX6_IMX28_B::BuildDbbtPage(std::span<u8> page, u32 count)
{
    std::copy_n(m_DBBT_ImagePage0.get(), m_page_sz_bytes, page.begin());
    imx::dbbt::put_v2_header(page, kMeta, count);
}

bool BBMgr_GMPF_IMX6_IMX28_B::BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries)
{
    std::fill(page.begin(), page.end(), u8{0x00});
    std::fill_n(page.begin() + 1, kMeta - 1, u8{0xFF});
    if (m_page_size < page.size())
        page[m_page_size] = 0xFF;
    imx::dbbt::put_list(page.first(ListDataBytes()), kMeta, entries);
    return true;
}

void BBMgr_GMPF_IMX6_IMX28_B::DbbtHeaderEncoded(std::span<const u8> page)
{
    if (once_imx6_a != 0)
        return;
    once_imx6_a = 1;
    const std::array<u8, 16>& p = m_last_parity;
    PostLine("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0, page[10],
             page[11], page[12], page[13], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
             p[12]);
}

void BBMgr_GMPF_IMX6_IMX28_B::ParityPage(std::span<u8> page)
{
    if (DbbtLayoutBytes() > page.size())
        Fail(262, "DBBT page layout does not fit page size.");
    imx::raw_layout_parity(kLayout, page, page, [this](std::span<const u8> data, std::span<u8> out) {
        m_bch_ecc_p->BCHx_ECCx(data.data(), static_cast<unsigned>(data.size()), static_cast<unsigned>(out.size()),
                               out.data());
        std::copy(out.begin(), out.end(), m_last_parity.begin());
    });
}

u64 BBMgr_GMPF_IMX6_IMX28_B::DbbtLayoutBytes() const { return imx::raw_layout_bytes(kLayout, m_page_sz_bytes); }

u32 BBMgr_GMPF_IMX6_IMX28_B::ListDataBytes() const { return kLayout.first; }
