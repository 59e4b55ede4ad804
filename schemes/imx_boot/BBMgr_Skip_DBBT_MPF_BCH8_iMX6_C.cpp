#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_raw_layout.h"
#include "schemes/partition/slot_partition.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C, "Skip DBBT MPF BCH8 iMX6 C", imx::kSkipDbbtBch8C.file, 372)

namespace {
constexpr u16 kLineMapAssert = 1699;
constexpr u16 kLineDbbtLayout = 262;
constexpr u32 kMeta = 10;
constexpr imx::RawLayout kLayout{0, kMeta + 512, 512, 13, 0};
// An eight-chunk page (4096 + 256 bytes up to 4607): the bytes behind the last parity up to 4352.
constexpr u32 kTailChunks = 8;
constexpr u32 kTailFrom = kMeta + 525 * kTailChunks;
constexpr u32 kTailEnd = 4352;
} // namespace

// "DBBT" at bytes 14 to 17 of the template, with a line before it; the layout checked also for
// the chip-ID page, on pages of any size; every partition tested for a shortage, walked blocks
// kept as they are; plain texts and the unit's own build line.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::kRules{
    14,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::Initialize: loading %d bytes from offset %08X\n",
    "09:39:08",
    true,
    0,
    false,
    false,
    0,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::CreateDBBTPage() took %04d ms\n",
    &imx::kBch8PlainTexts,
    455,
    1348,
    1349,
    "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d"};

const ImxBch8Site BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::kEncoderSite{imx::kSkipDbbtBch8C.file, 262, 1131};

BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C()
{
    ReleaseBuffers();
    const u16 returned = m_bch8.release(ImxBch8Encoder::LaneCount::WhenReturned);
    PostLine("IMX28 dtor %x", returned);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ReadSettings()
{
    m_BBTEnabled = Optional(imx::kBbtEnabledKey, 0);
    ReadBootSettings();
    m_ChipIdSignature.fill(0xFF);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::SignatureRead(std::span<const u8, 32> sig)
{
    std::copy(sig.begin(), sig.end(), m_ChipIdSignature.begin());
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::InitializeBase()
{
    dbgprintf("\n");
    Bch8DbbtScheme::InitializeBase();
    dbgprintf("\n");
    m_bch8.setup();
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::DeselectBlocks()
{
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::MapBlocks()
{
    m_OnceCnt = 0;
    m_Programming = 0;
    imx::MapExtras extras;
    extras.assert_end_line = kLineMapAssert;
    extras.assert_start_line = kLineMapAssert;
    MapSockets(extras);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                     ImagePageInfo& info)
{
    if (block == m_ChipID_sector)
        ChipIdWindow(data, info);
    else
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    u32 generated = 0;
    if (block == m_ChipID_sector && page == 0 && m_Programming != 0 && m_ChipID_prog != 0)
        ChipIdPageData(block, page, mode, data, m_ChipIdSignature, generated);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::FillTail(std::span<u8> page) const
{
    // On any other page size these bytes are chunk data or lie past the page.
    if (imx::raw_chunks(static_cast<u32>(page.size())) == kTailChunks)
        std::fill(page.begin() + kTailFrom, page.begin() + kTailEnd, u8{0xFF});
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::BuildDbbtHeader(std::span<u8> page, u32 list_pages)
{
    BuildVersion3Header(page, list_pages);
    FillTail(page);
}

bool BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries)
{
    std::fill(page.begin(), page.end(), u8{0x00});
    FillTail(page);
    if (entries.empty())
        return false;
    if (m_page_size < page.size())
        page[m_page_size] = 0xFF;
    std::fill_n(page.begin() + 1, kMeta - 1, u8{0xFF});
    imx::dbbt::put_list(page.first(ListDataBytes()), kMeta, entries);
    return true;
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ParityPage(std::span<u8> page)
{
    if (DbbtLayoutBytes() > page.size())
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
    imx::raw_layout_parity(kLayout, page, page, [this](std::span<const u8> data, std::span<u8> out) {
        // Chunk 0 takes the metadata in front of its 512 data bytes.
        const bool first = data.size() == kLayout.first;
        const std::span<u8, ecc::imx_bch8::kParityBytes> parity = out.first<ecc::imx_bch8::kParityBytes>();
        m_bch8.BCH_8bits_m13(data, first ? kMeta : 0, parity, first ? 0 : 512);
        std::copy(parity.begin(), parity.end(), m_last_parity.begin());
    });
}

u64 BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::DbbtLayoutBytes() const { return imx::raw_layout_bytes(kLayout, m_page_sz_bytes); }

u32 BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ListDataBytes() const { return kLayout.first; }
