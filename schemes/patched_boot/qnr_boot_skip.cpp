/*
 * Programs an image by the skip, but counts its top blocks down from the highest good block and
 * gives each socket its own header pages. Initialize reads those pages from the image into copy 0
 * of the work space, which then serves as the unpatched source. For each set of devices
 * NewDevicesNotify renews copies 1 .. 4 from it, and BadBlocksReadNotify rebuilds the block maps
 * and patches the copies from them. PageDataGet hands the copies out, so it depends on both steps
 * having run.
 */
#include "schemes/patched_boot/qnr_boot_skip.h"

#include <algorithm>
#include <optional>

#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/patched_boot/qnr_header.h"

using namespace patched_boot;

namespace {
// Socket copies after copy 0.
constexpr u32 kCopies = 5;
} // namespace

// The byte sizes build on one another, so the members have to be declared in the order main,
// spare, page, block. The maps get their memory in Initialize.
QnrBootSkip::QnrBootSkip(const QnrBootVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                         u32 blk_bad_max, u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits,
                         u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                         u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                 dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                 bb_mark_offset),
      m_page_main_bytes(m_dev_word_size * m_page_size), m_page_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_page_main_bytes + m_page_spare_bytes), m_block_bytes(m_pages_per_blk * m_page_bytes),
      m_block_map_p{HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p),
                    HostBuffer<u32>(prog_api_p)},
      m_variant(variant)
{
}

// Main and spare size must both match the variant exactly; an empty answer means that the device
// fits.
bbm::DeviceFit QnrBootSkip::VariantNeeds(const QnrBootVariant& variant, const bbm::DeviceShape& device)
{
    if (device.main_bytes != variant.main_bytes || device.spare_bytes != variant.spare_bytes)
        return bbm::DeviceRefusal{variant.page_code, variant.lines.page, variant.page_message, variant.needs};
    return std::nullopt;
}

void QnrBootSkip::Initialize()
{
    BadBlockMgr::Initialize();
    // The copies are laid out, and handed out, as the controller's page: another page would
    // not hold the chunks and the header pages would run past the copies.
    const bbm::DeviceFit fit = VariantNeeds(m_variant, bbm::ShapeOf(*this));
    if (fit && m_variant.page_debug)
        dbgputs(m_variant.page_debug);
    bbm::RefuseUnfit(*this, fit, m_variant.file);
    // A map that exists already is kept, so a repeated Initialize does not allocate it again.
    for (HostBuffer<u32>& map : m_block_map_p)
        if (!map && !map.allocate(m_dev_blocks, kUnmapped))
            ThrowError(553, m_variant.lines.no_memory, m_variant.file, "Malloc is not successful.");

    SelectProgramBlocks();

    void* start = nullptr;
    const u32 size = m_prog_api_p->WorkSpaceGet(&start);
    if (!start || u64{size} < u64{kCopies} * CopyBytes())
        ThrowError(545, m_variant.lines.work_space, m_variant.file, "Work Space not large enough, check Database !!!");
    // Set only after the size check: the other methods take a null pointer to mean that there are
    // no copies.
    m_work_space_p = static_cast<u8*>(start);

    // Copy 0: the header pages of image block (device blocks - 4).
    const std::span<u8> header = Copy(0);
    // Computed in 64 bits because ImageBufGet takes a 32-bit offset: 4320-byte pages, 128 per
    // block, at block 8188 give 4527636480, which is refused instead of wrapping to a wrong place
    // in the image.
    const u64 offset = u64{m_page_bytes} * m_pages_per_blk * (m_dev_blocks - kHeaderBlocks);
    ImagePageInfo destination;
    destination.beg_data_p = header.data();
    destination.buf_last = header.data() + header.size() - 1;
    if (offset > 0xFFFFFFFFu ||
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &destination, CopyBytes()) != CopyBytes())
        ThrowError(552, m_variant.lines.image_read, m_variant.file, "Image Error: QNR block could not be read.");

    // The signature is checked before any entry is read. Type and block of each entry are then
    // kept as the image has them, so patching the copies does not change which entries are patched
    // next time.
    CheckSignature();
    for (u32 j = 0; j < kQnrEntries; ++j) {
        m_qnr_entry[j].type = qnr_load(header, qnr_entry_field(j, kQnrEntryType), m_variant.chunk_gap);
        m_qnr_entry[j].block = qnr_load(header, qnr_entry_field(j, kQnrEntryBlock), m_variant.chunk_gap);
    }
}

void QnrBootSkip::SelectProgramBlocks()
{
    // With 4096 blocks, 80 allowed bad and 4 header blocks, 0 .. 4011 and 4092 .. 4095 are
    // selected; 4012 .. 4091 stay free for the blocks that bad ones push up or down. The device
    // must have more blocks than both numbers together.
    const u32 reserve_start = m_dev_blocks - m_blk_bad_max - kHeaderBlocks;
    const u32 top = m_dev_blocks - kHeaderBlocks;
    for (u32 i = 0; i < m_dev_blocks; ++i)
        m_prog_api_p->SectorSelectSet(1, i, i < reserve_start || i >= top);
    m_prog_api_p->SectorSelectCommit();
}

void QnrBootSkip::CheckSignature()
{
    if (qnr_load(Copy(0), 0) != kQnrSignature)
        ThrowError(40, m_variant.lines.signature, m_variant.file, nullptr);
}

void QnrBootSkip::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s)
        physical[s] = Mapped(s, logical);
}

// The whole device, since the header blocks are its last logical blocks.
u32 QnrBootSkip::NumBlocksProgGet() { return m_dev_blocks; }

u32 QnrBootSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void QnrBootSkip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (!HandHeaderPage(block, page, mode, data))
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool QnrBootSkip::HandHeaderPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) const
{
    // Every header block gets the same pages: only the page number chooses the place in the copy,
    // and the socket chooses the copy.
    if (block < m_dev_blocks - kHeaderBlocks || page >= m_variant.header_pages || !m_work_space_p)
        return false;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < 4; ++s)
        data[s] = Copy(1 + s).subspan(std::size_t{page} * m_page_bytes, m_page_bytes).data();
    return true;
}

void QnrBootSkip::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (!m_work_space_p)
        return;
    // Starts each set of devices from the image's bytes, so nothing patched for the previous set
    // is left in the copies.
    for (u32 k = 1; k < kCopies; ++k)
        std::ranges::copy(Copy(0), Copy(k).begin());
}

bool QnrBootSkip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    // The maps come first, as PatchCopy looks its block numbers up in them.
    MapBlocks();
    for (int s = 0; s < 4; ++s)
        PatchCopy(s);
    return false;
}

void QnrBootSkip::MapBlocks()
{
    // Clears the entries of the previous devices; logical blocks that neither loop below reaches
    // remain unmapped.
    for (HostBuffer<u32>& map : m_block_map_p)
        map.fill(kUnmapped);
    // Below the reserve: the skip from block 0 (error 40 when a block lands past the device).
    const u32 bottom = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
    for (u32 j = 0; j < bottom; ++j) {
        u32 physical[4];
        BBMgr_Skip::BlockNumTranslate(j, physical);
        for (int s = 0; s < 4; ++s)
            m_block_map_p[s][j] = physical[s];
    }
    // The top blocks, counted down from the highest good block.
    for (u32 k = 0; k < kHeaderBlocks && k < m_dev_blocks; ++k) {
        const u32 i = m_dev_blocks - 1 - k;
        for (int s = 0; s < 4; ++s)
            m_block_map_p[s][i] = top_down_block(BadBlockList(s), i);
    }
}

void QnrBootSkip::PatchCopy(int s)
{
    const std::span<u8> copy = Copy(1 + static_cast<u32>(s));
    if (copy.empty())
        return;
    PatchFields(copy, [this, s](u32 logical) -> std::optional<u32> {
        // The device block of the first logical block above the programmed image. With 4096
        // blocks, 80 allowed bad and 4 header blocks that is logical 4012, which three bad blocks
        // below it move to 4015.
        if (logical == kQnrBlockField)
            return Mapped(s, m_dev_blocks - m_blk_bad_max - kHeaderBlocks);
        if (logical == kQnrBadCountField)
            return m_bad_blk_cnt[s];
        for (u32 j = 0; j < kQnrEntries; ++j)
            if (logical == qnr_entry_field(j, kQnrEntryBlock))
                return Mapped(s, m_qnr_entry[j].block);
        return std::nullopt;
    });
}

// Shared by PatchCopy and LayOwnPages so that both touch the same fields; they differ only in
// where a value comes from. A field answered with nothing keeps the bytes already in the copy.
// FinishCopy runs after the last store and so sees the final values.
template <class F>
void QnrBootSkip::PatchFields(std::span<u8> copy, F&& field)
{
    const u32 gap = m_variant.chunk_gap;
    const auto store = [&](u32 logical) {
        if (const std::optional<u32> v = field(logical))
            qnr_store(copy, logical, *v, gap);
    };
    store(kQnrBlockField);
    store(kQnrBadCountField);
    // Entries not in use, and blocks the device does not have, keep the image's value.
    for (u32 j = 0; j < kQnrEntries; ++j)
        if (m_qnr_entry[j].type != kEntryNotInUse && m_qnr_entry[j].block < m_dev_blocks)
            store(qnr_entry_field(j, kQnrEntryBlock));
    FinishCopy(copy);
}

void QnrBootSkip::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    // A header block can slide down by as many blocks as the job allows bad: with 4096 blocks, 80
    // bad and 4 header blocks, 4012 .. 4095 qualify. The limit is written as a 64-bit sum so that
    // it cannot wrap.
    if (block >= m_dev_blocks || u64{block} + kHeaderBlocks + m_blk_bad_max < m_dev_blocks ||
        page >= m_variant.header_pages || !m_work_space_p || device.size() != m_page_bytes)
        return;
    const std::span<const u8> image = Copy(0);
    std::vector<u8> copy(image.begin(), image.end());
    bool whole = true;
    PatchFields(copy, [&](u32 logical) -> std::optional<u32> {
        // Fields lie in page 0; a later page is laid with page 0 as the image has it.
        if (page != 0)
            return std::nullopt;
        const std::span<const u8> f = device.Take(qnr_byte(logical, m_variant.chunk_gap), 4);
        if (f.size() != 4) {
            whole = false;
            return std::nullopt;
        }
        return load_le32(f.data());
    });
    // One field that the device page could not supply makes the expected page unknown, so none is
    // laid.
    if (!whole)
        return;
    const auto from = copy.begin() + static_cast<std::ptrdiff_t>(std::size_t{page} * m_page_bytes);
    laid.emplace_back(from, from + m_page_bytes);
}

std::span<u8> QnrBootSkip::Copy(u32 k) const
{
    if (!m_work_space_p)
        return {};
    // Copy 0 is the image's, copy 1 + s is that of socket s; the copies lie back to back.
    return {m_work_space_p + std::size_t{k} * CopyBytes(), CopyBytes()};
}

u32 QnrBootSkip::Mapped(int s, u32 logical) const
{
    const HostBuffer<u32>& map = m_block_map_p[s];
    // BlockNumTranslate passes its block number on unchecked, so the bound is tested here.
    return logical < map.size() ? map[logical] : kUnmapped;
}
