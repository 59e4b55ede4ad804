#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "schemes/partition/slot_partition.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C, "Skip DBBT MPF BCH8 iMX6 C", imx::kSkipDbbtBch8C.file, 372)

namespace {
constexpr u16 kLineWindowSize = 1348;
constexpr u16 kLineWindowBlocks = 1349;
constexpr u16 kLineMapAssert = 1699;
constexpr u16 kLineDbbtLayout = 262;

// The BCH-8 page: 10 metadata bytes, then per chunk c its 512 data bytes at 10 + 525c and its
// 13 parity bytes at 522 + 525c; the first chunk's parity covers the metadata too.
constexpr u32 kMetaBytes = 10;
constexpr u32 kChunkBytes = 512;
constexpr u32 kChunkStep = 525;
constexpr u32 kParityAt = kMetaBytes + kChunkBytes;
// An eight-chunk page: the bytes behind the last parity up to 4352 (4096 + 256) are set to 0xFF.
constexpr u32 kTailChunks = 8;
constexpr u32 kTailFrom = kMetaBytes + kChunkStep * kTailChunks;
constexpr u32 kTailEnd = 4352;
} // namespace

// "DBBT" at bytes 14 to 17 of the template; the page layout also for the chip-ID page; every
// partition tested for a shortage, walked blocks kept as they are; the first chunk's list room
// two bytes short of 524.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::kRules{
    14,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::Initialize: loading %d bytes from offset %08X\n",
    "09:39:08",
    true,
    0,
    false,
    false,
    2,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::CreateDBBTPage() took %04d ms\n",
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

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::DeselectBlocks()
{
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
}

u64 BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::DbbtLayoutBytes() const
{
    return kMetaBytes + u64{kChunkStep} * std::max<u32>(m_page_sz_bytes / kChunkBytes, 1);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::MapBlocks()
{
    m_OnceCnt = 0;
    m_Programming = 0;
    MapSockets({nullptr, kLineMapAssert, nullptr, kLineMapAssert});
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::BCH8_ECC13_Page(u8* page, u8* parity)
{
    if (DbbtLayoutBytes() > m_page_sz_bytes)
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
    const std::span<u8> buf(page, m_page_sz_bytes);
    const std::span<u8, ecc::imx_bch8::kParityBytes> out(parity, ecc::imx_bch8::kParityBytes);
    for (u32 c = 0; c < m_page_sz_bytes / kChunkBytes; ++c) {
        m_bch8.BCH_8bits_m13(buf, kMetaBytes + kChunkStep * c, out, static_cast<int>(kChunkBytes * c));
        std::copy(out.begin(), out.end(), buf.begin() + kParityAt + kChunkStep * c);
    }
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::FillTail(std::span<u8> page) const
{
    // On any other page size these bytes are chunk data or lie past the page.
    if (page.size() / kChunkBytes == kTailChunks)
        std::fill(page.begin() + kTailFrom, page.begin() + kTailEnd, u8{0xFF});
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ParityPage(std::span<u8> page)
{
    BCH8_ECC13_Page(page.data(), m_last_parity.data());
    FillTail(page);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ClearListPage(std::span<u8> page, u32 count)
{
    std::fill(page.begin(), page.end(), u8{0x00});
    if (count != 0) {
        page[m_page_size] = 0xFF;
        std::fill_n(page.begin() + 1, kMetaBytes - 1, u8{0xFF});
    }
    FillTail(page);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                     ImagePageInfo& info)
{
    ChipIdWindowPageData(block, page, mode, data, info, kLineWindowSize, kLineWindowBlocks);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block == m_ChipIdSector && page == 0 && m_Programming != 0 && m_ChipIdProgramming != 0) {
        u32 generated = 0;
        ChipIdPageData(block, page, mode, data, m_ChipIdSignature, generated);
    }
}
