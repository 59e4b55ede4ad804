/*
 * Serves two logical blocks behind the image blocks, with one map-page copy per socket in page 0
 * of each. BadBlocksReadNotify has the derived scheme build the pages through BMPBufferGenerate;
 * PageDataGet then hands out pointers into those buffers, and MapBlockTranslate gives the device
 * blocks that take them. Everything is measured from m_BMPLogBlk, so the derived scheme must set
 * it before the blocks are selected, counted or served.
 */
#include "schemes/ftl/flashfx_map_blocks.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "schemes/ftl/flashfx_bmp.h"

namespace {
constexpr u16 kLineCopyAssert = 371;
constexpr u16 kLineParityPosition = 402;

constexpr int kProgramList = 1; // the host's list of the blocks program, verify and read cover
constexpr u32 kCopies = 2;      // map-page copies per socket, in two adjacent blocks
} // namespace

FlashFxMapBlocks::FlashFxMapBlocks(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits,
                                   u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                                   u32 whole_avail_size, u32 bb_mark_offset, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_file(file)
{
}

void FlashFxMapBlocks::SelectMapBlocks()
{
    m_prog_api_p->SectorSelectSet(kProgramList, m_BMPLogBlk, true);
    m_prog_api_p->SectorSelectSet(kProgramList, m_BMPLogBlk + 1, true);
    m_prog_api_p->SectorSelectCommit();
}

bool FlashFxMapBlocks::MapBlockTranslate(u32 logical, u32 physical[4]) const
{
    // The unsigned difference checks both ends at once: with m_BMPLogBlk = 1000, block 1001 gives
    // 1 and passes, while block 999 wraps to a huge value and is rejected.
    if (logical - m_BMPLogBlk >= kCopies)
        return false;
    for (int s = 0; s < 4; ++s)
        physical[s] = m_BMPPhyBlk[s] + (logical - m_BMPLogBlk);
    return true;
}

u32 FlashFxMapBlocks::NumBlocksProgGet() { return m_BMPLogBlk + 2; }
u32 FlashFxMapBlocks::NumBlocksReadGet() { return m_BMPLogBlk; }

u32 FlashFxMapBlocks::NumWordsProgPerPageGet(u32 block, u32)
{
    // The map blocks get their spare area programmed even when the job leaves spare out, unlike
    // the image blocks.
    return m_page_size + (m_prog_spare != 0 || block >= m_BMPLogBlk ? m_spare_words : 0);
}

u32 FlashFxMapBlocks::NumWordsReadPerPageGet(u32, u32)
{
    return m_page_size + (m_prog_spare != 0 ? m_spare_words : 0);
}

void FlashFxMapBlocks::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block < m_BMPLogBlk) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // This test comes before the copy check, so only page 0 can raise the assert. All four sockets
    // share the one blank buffer.
    if (page != 0) {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, m_BlankPage_p.data());
        return;
    }
    const u32 copy = block - m_BMPLogBlk;
    if (copy >= kCopies)
        ExcErrorMsg(32, kLineCopyAssert, m_file, "assert failed: bmp_copy<2 && bmp_copy>=0");
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < m_BMPBuf_p.size(); ++s)
        data[s] = m_BMPBuf_p[s][copy].data();
}

bool FlashFxMapBlocks::BadBlocksReadNotify()
{
    // A true result from the base evaluation ends the call before any map page is built.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

void FlashFxMapBlocks::NewImageDataNotify() {}

bool FlashFxMapBlocks::ImagePageReplaced(u32 block, u32) { return block - m_BMPLogBlk < kCopies; }

bool FlashFxMapBlocks::FailSocket(int s, const std::string& text)
{
    m_prog_api_p->EventLogPost(text.c_str());
    // The socket goes out as a bit mask, so s = 2 reports 0x04. A zero answer from the host
    // becomes true, meaning stop.
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

void FlashFxMapBlocks::InsertParityBit(u16& value, int mode, int bit)
{
    // The insertion works on a u32, so the value is widened, limited to 16 bits, and written back
    // only once the position was accepted.
    u32 wide = value;
    if (!flashfx::insert_parity_bit(wide, mode, bit, 16))
        ThrowError(553, kLineParityPosition, m_file, "parity bit location invalid");
    value = static_cast<u16>(wide);
}

void FlashFxMapBlocks::InsertParityBit(u32& value, int mode, int bit)
{
    if (!flashfx::insert_parity_bit(value, mode, bit, 32))
        ThrowError(553, kLineParityPosition, m_file, "parity bit location invalid");
}

void FlashFxMapBlocks::RequireImageRoom(u64 below, u16 line)
{
    // The sum is 64-bit, so a huge reserve cannot wrap and pass: 1024 image blocks accept below =
    // 1022 and refuse 1023.
    if (m_img_blocks >= below + 2)
        return;
    m_prog_api_p->EventLogPost(strprintf("\"BB: max allowed\" = %u: the reserve and the two map blocks need more than "
                                         "the layout's %u blocks.",
                                         m_blk_bad_max, m_img_blocks)
                                   .c_str());
    ThrowError(553, line, m_file, "Image blks too few for the RBA area");
}
