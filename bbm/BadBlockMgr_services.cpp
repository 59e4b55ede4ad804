// Page data from the host's image window, byte-order and word/byte copies for schemes that
// build their own pages, the image-size check and the required-setting lookup.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using bbm::kBadBlockMgrFile;

namespace {
// The four checks in PageDataGet all raise error 40 without a text, so these numbers are all that
// tells them apart.
constexpr u16 kLinePageBeyondImage = 812;
constexpr u16 kLineBlockBeyondCounts = 817;
constexpr u16 kLinePageBeyondBlock = 822;
constexpr u16 kLinePageOutsideWindow = 836;
constexpr u16 kLineSwapNoBuffer = 903;
constexpr u16 kLineSwapOddLength = 921;
constexpr u16 kLineSwapQuadLength = 934;
constexpr u16 kLineSwapWidth = 944;
constexpr u16 kLineFlexmemcpyWidth = 989;
constexpr u16 kLineUserSize = 1071;
constexpr u16 kLineWholeSize = 1079;
constexpr u16 kLineDieSize = 1087;
constexpr u16 kLineDieAvailSize = 1094;

} // namespace

// Nothing is copied: the four pointers lead to the same page inside the window of `info`, so a
// write through one shows in all.
void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    // With 64 pages of 2112 bytes per block, block 3 page 5 starts at (192 + 5) * 2112 = 416064.
    // Widening `block` first keeps the whole product in 64 bits.
    const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
    if (offset >= u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes)
        ThrowError(40, kLinePageBeyondImage, kBadBlockMgrFile, nullptr);
    // Both bounds are inclusive; the image range and the window still hold the page in.
    if (block > NumBlocksProgGet() && block > NumBlocksReadGet())
        ThrowError(40, kLineBlockBeyondCounts, kBadBlockMgrFile, nullptr);
    if (page > m_pages_per_blk)
        ThrowError(40, kLinePageBeyondBlock, kBadBlockMgrFile, nullptr);

    // The whole page must lie in the window before a pointer into it is formed.
    const u64 window = info.window_bytes();
    const u64 start = info.img_offset();
    // The order matters, as each test keeps the next subtraction from wrapping. For a window of
    // 4096 bytes at 10000 and a page of 2048, offset 12048 just fits and 12049 is refused.
    if (offset < start || offset - start >= window || m_page_sz_bytes > window - (offset - start))
        ThrowError(40, kLinePageOutsideWindow, kBadBlockMgrFile, nullptr);
    u8* page_p = info.beg_data_p + (offset - start);
    for (int s = 0; s < 4; ++s)
        data[s] = page_p;
}

// `dest` points into the image window itself, so a caller that fills it changes the window's data.
void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* data[4] = {};
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    dest = data[0];
}

// A null `dst` converts in place, which works because each unit is loaded whole before it is
// stored at the same position.
void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width)
{
    if (!dst)
        dst = src;
    if (!src) // nothing to read from, whether or not there is somewhere to write
        ThrowError(553, kLineSwapNoBuffer, kBadBlockMgrFile, "wrong parameters 1\n");
    // The word size is in bytes, so 1 gives width 8 and 2 gives width 16.
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    // Length 0 stands for a whole page, not for nothing to do.
    if (len == 0)
        len = m_page_sz_bytes;

    switch (width) {
    case 8:
        if (dst != src)
            std::memmove(dst, src, len);
        return;
    case 16:
        // An odd length would make the last step touch one byte past the end: with 5 bytes, the
        // step at 4 also uses byte 5.
        if (len % 2 != 0)
            ThrowError(553, kLineSwapOddLength, kBadBlockMgrFile, "wrong parameters A\n");
        // Bytes 12 34 become 34 12.
        for (u32 i = 0; i < len; i += 2)
            store_le16(dst + i, load_be16(src + i));
        return;
    case 32:
        if (len % 4 != 0)
            ThrowError(553, kLineSwapQuadLength, kBadBlockMgrFile, "wrong parameters A\n");
        // Bytes 11 22 33 44 become 44 33 22 11.
        for (u32 i = 0; i < len; i += 4)
            store_le32(dst + i, load_be32(src + i));
        return;
    default:
        ThrowError(553, kLineSwapWidth, kBadBlockMgrFile, "wrong parameters 2\n");
    }
}

// `count` is in device words, and `src` holds two bytes for each at either width. `dst` therefore
// needs twice `count` bytes at width 16, but only `count` at width 8.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, const u8* src, u32 count, u8 width)
{
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    // Count 0 stands for the full page, main and spare words together.
    if (count == 0)
        count = m_page_size + m_spare_words;
    if (width == 16) {
        std::memmove(dst, src, u64{count} * 2);
    } else if (width == 8) {
        // Source bytes 00 41 00 42 give 41 42; the high bytes are dropped.
        for (u32 i = 0; i < count; ++i)
            dst[i] = src[u64{i} * 2 + 1]; // the low byte of a word stored high byte first
    } else {
        ThrowError(553, kLineFlexmemcpyWidth, kBadBlockMgrFile, "BBTable_Flexmemcpy Error\n");
    }
}

// For settings a scheme cannot do without: a missing key ends in error 553 at the caller's `line`
// and `file`, where Initialize would take 0.
void BadBlockMgr::SFValueGetPrivate(const char* key, u32* value, u16 line, const char* file)
{
    if (!m_prog_api_p->SFValueGet(key, value))
        ThrowError(553, line, file, strprintf("Missing parameter: %s", key).c_str());
}

u32 BadBlockMgr::UserDataSizeCheck(u32 max_bytes)
{
    const char* text = m_prog_api_p->JobInfoGet(18);
    // Parsing stops at the first character that is not a decimal digit, so "2048 bytes" gives
    // 2048. Missing or non-numeric text gives 0, which passes the size limits.
    const u32 size = text ? static_cast<u32>(std::strtoul(text, nullptr, 10)) : 0;
    auto fail = [this](u16 line, const char* what, u32 provided, u32 max) {
        ThrowError(41, line, kBadBlockMgrFile,
                   strprintf("%s (%d bytes provided, %d bytes max)", what, static_cast<int>(provided),
                             static_cast<int>(max))
                       .c_str());
    };
    // Without a whole-device size, the image is measured against the scheme's maximum alone and
    // the die limits are not used.
    if (m_whole_avail_size == 0) {
        if (size > max_bytes)
            fail(kLineUserSize, "User data image size exceeds maximum available size", size, max_bytes);
        return size;
    }
    if (size > m_whole_avail_size)
        fail(kLineWholeSize, "Whole user data image size exceeds whole maximum available size on the devic", size,
             m_whole_avail_size);
    // Only the lengths are compared, not the positions: a user range of 100 to 600 is 500 long and
    // fits an available range of 0 to 512.
    const u32 user = m_die_user_end - m_die_user_start;
    const u32 avail = m_die_avail_end - m_die_avail_start;
    if (user > avail)
        fail(kLineDieSize, "User data image size for the Die exceeds maximum available size on the Die", user, avail);
    if (avail > max_bytes)
        fail(kLineDieAvailSize,
             "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme",
             avail, max_bytes);
    // This is the size of the whole image, even where the die ranges were checked.
    return size;
}
