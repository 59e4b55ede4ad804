/*
 * Fits the boot-header skip of QnrBootSkip to pages of 2048 + 64 bytes by a record of sizes,
 * messages and error lines. The constructor hands the record to the core and then applies the
 * marker offset setting; FinishCopy is the core's hook for a header copy and renews chunk codes in
 * place.
 */
#include "schemes/patched_boot/BBMgr_Skip_MX31.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/patched_boot/qnr_header.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MX31";
constexpr u16 kLineMarkerOffset = 61;
// Counted in device words, while main_bytes below counts bytes; both are 2048 when a word is one
// byte.
constexpr u32 kMarkerOffsetMainWords = 2048;
constexpr u32 kMarkerOffset = 48;

constexpr patched_boot::QnrBootVariant kVariant = {
    .file = kFile,
    .main_bytes = 2048,
    .spare_bytes = 64,
    .header_pages = 8,
    .chunk_gap = patched_boot::kChunkGap,
    .page_debug = nullptr,
    .page_code = 553,
    .page_message = "Page Size is not supported",
    .needs = "2048 + 64-byte pages",
    .lines = {.page = 112, .no_memory = 118, .work_space = 131, .image_read = 134, .signature = 139},
};

// Chunks of the copy that get their codes anew: those of the first three pages.
constexpr u32 kCodedChunks = 12;
} // namespace

bbm::DeviceFit BBMgr_Skip_MX31::DeviceNeeds(const bbm::DeviceShape& device)
{
    return VariantNeeds(kVariant, device);
}

BB_SCHEME_UNIT(BBMgr_Skip_MX31, "Skip_MX31", kFile, 134)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                 u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                                 u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                 u32 bb_mark_offset)
    : QnrBootSkip(kVariant, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset)
{
    MarkerOffsetSettingApply(kMarkerOffsetMainWords, kMarkerOffset, kLineMarkerOffset, kFile);
}

// Chunk n starts n quarter pages into the copy: n 0 to 3 are the first page, n 8 to 11 the third,
// and later header pages are not stamped here. The copied data must be final by now, since a later
// change to a coded byte would leave its code stale.
void BBMgr_Skip_MX31::FinishCopy(std::span<u8> copy)
{
    using patched_boot::kChunkBytes;
    const u32 stride = m_page_bytes / 4;
    for (u32 n = 0; n < kCodedChunks; ++n)
        patched_boot::stamp_chunk_codes(copy.subspan(std::size_t{n} * stride).first<kChunkBytes>(), true);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { dbgputs("BBMgr_Skip_MX31: dtor\n"); }
