/*
 * Lays an image from both ends of the device: the skip carries the lower logical blocks up from
 * the bottom, while the last four are counted down from the top. Initialize prepares the bad block
 * mark descriptor and the page buffers, and has to run before pages are requested. PageDataGet
 * then patches copies of the header pages from each socket's bad block list, so those lists must
 * be in place by then. NumBlocksProgGet sets the boundary between the two ranges for translation,
 * page data and reading alike. ImagePageReplacement and LayOwnPages describe the same patched
 * pages in terms of the image and of a device page.
 */
#include "schemes/patched_boot/BBMgr_Skip_QNR.h"

#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/debug.h"
#include "schemes/patched_boot/qnr_header.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_QNR";
constexpr u16 kLineWidth = 96;
constexpr u16 kLinePageSize = 104;
constexpr u16 kLineNoMemory = 110;

// Spare bytes 0 and 53 carry the mark; the list ends behind them.
constexpr std::array<skip::MarkRun, 3> kMarkRuns = {{
    {0, 1, skip::kMarkLowByteAnd},
    {53, 1, skip::kMarkLowByteAnd},
    {54, 1, skip::kMarkEnd},
}};
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip_QNR, "Skip with QNR", kFile, 84)

BBMgr_Skip_QNR::BBMgr_Skip_QNR(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                               u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                               u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_qnr_page_p(prog_api_p), m_special_bb_mark_p(prog_api_p)
{
}

void BBMgr_Skip_QNR::Initialize()
{
    BadBlockMgr::Initialize();
    // No memory for the descriptor leaves it out: the scan then reads the marks its own way.
    if (!m_special_bb_mark_p && skip::BuildMarkDescriptor(m_special_bb_mark_p, kMarkEntries, {})) {
        // The mark runs are given as byte positions in the spare area, so any word size other than
        // one byte is refused.
        if (m_dev_word_size != 1)
            ThrowError(553, kLineWidth, kFile, "device data width specified niether 16 nor 8!?");
        skip::PlaceMarkRuns(m_special_bb_mark_p, kMarkRuns);
    }
    // The header pages carry four 528-byte chunks: a page that does not hold them cannot be
    // patched.
    if (m_mainarea_sz_bytes < patched_boot::kQnrChunks * patched_boot::kChunkData ||
        m_page_sz_bytes < patched_boot::kQnrChunkedBytes)
        ThrowError(553, kLinePageSize, kFile, "Page Size is not supported");
    if (!m_qnr_page_p.Allocate((m_page_size + m_spare_words) * m_dev_word_size, 0))
        ThrowError(553, kLineNoMemory, kFile, "Allocation of QNR Failed.");
}

// The header blocks are included: with 1024 device blocks, 20 allowed bad and a full-size image
// this gives 1004, of which 1000 are read back.
u32 BBMgr_Skip_QNR::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 BBMgr_Skip_QNR::NumBlocksReadGet() { return NumBlocksProgGet() - kHeaderBlocks; }

void BBMgr_Skip_QNR::BlockNumTranslate(u32 logical, u32 physical[4]) { BlockNumTranslate(logical, physical, 0); }

void BBMgr_Skip_QNR::BlockNumTranslate(u32 logical, u32 physical[4], u32 first)
{
    const u32 n = NumBlocksProgGet();
    if (logical < n - kHeaderBlocks) {
        SkipTranslate(logical, physical, first);
        return;
    }
    // n - logical is the distance from the top. With 1024 device blocks and n = 1004, logical 1003
    // asks for block 1023 and logical 1000 for 1020; bad blocks in the socket's list move the
    // result further down.
    for (int s = 0; s < 4; ++s)
        physical[s] = patched_boot::top_down_block(BadBlockList(s), m_dev_blocks - (n - logical));
}

void BBMgr_Skip_QNR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block < NumBlocksProgGet() - kHeaderBlocks || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        const std::span<u8> copy = m_qnr_page_p.page(s);
        std::copy_n(data[s], m_page_sz_bytes, copy.begin());
        patched_boot::patch_qnr_page(copy, BadBlockList(s), m_dev_blocks);
    }
    // Comes after the loop, because each copy is still made from the image pointer in data[s].
    m_qnr_page_p.Hand(data);
}

bool BBMgr_Skip_QNR::ImagePageReplaced(u32 block, u32 page)
{
    const u32 n = NumBlocksProgGet();
    // Adding to block instead of subtracting from n avoids a wrap when n is below four: with n =
    // 2, blocks 0 and 1 both qualify.
    return page == 0 && block < n && block + kHeaderBlocks >= n;
}

void BBMgr_Skip_QNR::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                 std::vector<std::vector<u8>>& laid)
{
    const u32 n = NumBlocksProgGet();
    // With 1024 blocks and 20 allowed bad, a header block can lie no lower than 1024 - 20 - 4 =
    // 1000, so lower blocks are left alone. Requiring n to be at least four keeps the loop's start
    // from wrapping.
    if (page != 0 || n < kHeaderBlocks || block >= m_dev_blocks ||
        u64{block} + kHeaderBlocks + m_blk_bad_max < m_dev_blocks || device.size() != m_page_sz_bytes ||
        m_page_sz_bytes < patched_boot::kQnrChunkedBytes || !bbm::JobUsesImage(*m_prog_api_p))
        return;
    const auto field = [&device](u32 first, u32 count) { return device.Take(first, count); };
    // Which header block landed here depends on the socket's bad blocks, so each of the four is
    // offered as a candidate.
    for (u32 l = n - kHeaderBlocks; l < n; ++l) {
        std::vector<u8> own = bbm::ImagePage(*m_prog_api_p, l, 0, m_pages_per_blk, m_page_sz_bytes);
        if (own.size() == m_page_sz_bytes && patched_boot::lay_qnr_page(own, field))
            laid.push_back(std::move(own));
    }
}

// The header pages keep the image's bytes but for the fields and codes every socket's patch
// writes.
bbm::PageReplacement BBMgr_Skip_QNR::ImagePageReplacement(u32 block, u32 page)
{
    if (!ImagePageReplaced(block, page))
        return {};
    const std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, block, page, m_pages_per_blk, m_page_sz_bytes);
    bbm::PageReplacement r = bbm::PageReplacement::OwnPage();
    for (const auto& [first, last] : patched_boot::qnr_patched_bytes(image))
        r.Take(first, last);
    return r;
}

void BBMgr_Skip_QNR::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    // Calls the base class's PageDataGet by name, so the patching above is bypassed and dest is
    // the image's page; the mode is dropped.
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* data[4] = {};
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    dest = data[0];
}

bool BBMgr_Skip_QNR::HasSpecialBBmark() { return true; }

// The descriptor stays owned by this object and is released in the destructor, so the caller must
// not free it.
u16* BBMgr_Skip_QNR::GetSpecialBBmark() { return m_special_bb_mark_p.get(); }

BBMgr_Skip_QNR::~BBMgr_Skip_QNR()
{
    dbgputs("BBMgr_Skip_QNR: dtor\n");
    m_qnr_page_p.Release();
    m_special_bb_mark_p.reset();
}
