#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C, "Skip DBBT MPF BCH8 iMX6 C", imx::kSkipDbbtBch8C.file, 372)

namespace {
constexpr u32 kMeta = 10;
constexpr u32 kChunkBytes = 512;
// An eight-chunk page (4096 + 256 bytes up to 4607): the bytes behind the last parity up to 4352.
constexpr u32 kTailChunks = 8;
constexpr u32 kTailFrom = kMeta + (kChunkBytes + ecc::imx_bch8::kParityBytes) * kTailChunks;
constexpr u32 kTailEnd = 4352;
} // namespace

// "DBBT" at bytes 14 to 17 of the template, with a line before it; the layout checked also for
// the chip-ID page, on pages of any size; every partition tested for a shortage, walked blocks
// kept as they are; the unit's own build line.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::kRules{
    .signature_at = 14,
    .template_line = "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::Initialize: loading %d bytes from offset %08X\n",
    .unit_time = "09:39:08",
    .layout_with_chip_id = true,
    .build_time_line = "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::CreateDBBTPage() took %04d ms\n",
    .built_line = "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
};

// The DBBT build does not check the encoder against an erased chunk's parity, and the template's
// "DBBT", checked when it was read, holds at every build: neither has a line of its own.
const imx::OwnBch8Site BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::kSite{
    .template_check = imx::TemplateCheck::None,
    .encoder = {
        .file = imx::kSkipDbbtBch8C.file,
        .setup_line = 262,
        .check_line = 1131,
    },
    .template_line = 0,
    .generation_line = 0,
    .window_size_line = 1348,
    .window_blocks_line = 1349,
    .dtor_line = "IMX28 dtor %x",
    .map_assert_line = 1699,
};

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::FillTail(std::span<u8> page) const
{
    // On any other page size these bytes are chunk data or lie past the page.
    if (page.size() / kChunkBytes == kTailChunks)
        std::fill(page.begin() + kTailFrom, page.begin() + kTailEnd, u8{0xFF});
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ,
                                                      u32 list_pages)
{
    OwnBch8Scheme::BuildDbbtHeader(page, templ, list_pages);
    FillTail(page);
}

bool BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries)
{
    std::fill(page.begin(), page.end(), u8{0x00});
    if (!entries.empty()) {
        imx::dbbt::fill_list_v2(page, kMeta, m_page_size);
        imx::dbbt::put_list(page.first(ListDataBytes()), kMeta, entries);
    }
    FillTail(page);
    return !entries.empty();
}
