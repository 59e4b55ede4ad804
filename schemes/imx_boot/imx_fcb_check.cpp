/*
 * Decides whether a page is due for an FCB check, recomputes its 32-bit checksum and, where that
 * matches, compares the parity of the FCB bytes with the stored ones. The caller asks
 * imx_fcb_page_checked first and then hands the page to imx_fcb_verify, which gets its sum from
 * imx_fcb_checksum and does the parity pass itself. Nothing is kept between calls: results go to
 * the caller's checksum bytes, the flag behind fcb_seen and the event log.
 */
#include "schemes/imx_boot/imx_fcb_check.h"

#include <array>
#include <stdexcept>

#include "ecc/imx_fcb.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {

constexpr u32 kChecksumLineLevel = 2;
constexpr u32 kPartityLineLevel = 3;

// The 16-byte windows advance by 10, so neighbouring lines overlap by six bytes. For start 16 and
// count 508 the last line begins at offset 500 and shows bytes 516 to 531, beyond the summed
// range; hence the bound is the buffer's size, not count.
void post_partity_lines(FlashProgAPI& host, const ImxFcbTexts& texts, std::span<const u8> buf, int start, int count)
{
    using imx_fcb::kPartityBytes;
    for (int off = 0; off < count; off += imx_fcb::kPartityStep) {
        std::array<unsigned, kPartityBytes> p{};
        for (int k = 0; k < kPartityBytes; ++k) {
            const auto at = static_cast<std::size_t>(start) + static_cast<std::size_t>(off + k);
            p[static_cast<std::size_t>(k)] = at < buf.size() ? ecc::imx_fcb_parity(buf[at]) : 0u;
        }
        host.EventLogPost(strprintf(texts.partity, 0u, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
                                    p[10], p[11], p[12], p[13], p[14], p[15])
                              .c_str());
    }
}

} // namespace

void imx_fcb_checksum(FlashProgAPI& host, const ImxFcbCheckVariant& variant, u32 dbg_level,
                      std::span<const u8> buf, std::span<u8, 4> checksum, int start, int count)
{
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Start is compared with the size before the subtraction, which therefore cannot wrap, and no
    // sum of start and count can overflow. An empty range right at the end of the buffer is
    // accepted.
    if (start < 0 || static_cast<std::size_t>(start) > buf.size() || n > buf.size() - static_cast<std::size_t>(start))
        throw std::out_of_range("imx_fcb_checksum: range outside the buffer");
    const u32 value = ecc::imx_checksum32(buf.subspan(static_cast<std::size_t>(start), n));
    // Stored ahead of the early return below, since imx_fcb_verify needs these bytes whether or
    // not the variant posts lines.
    store_le32(checksum.data(), value);
    if (!variant.checksum_lines)
        return;
    if (dbg_level >= kChecksumLineLevel)
        host.EventLogPost(strprintf(variant.texts->checksum, value, unsigned{checksum[0]}, unsigned{checksum[1]},
                                    unsigned{checksum[2]}, unsigned{checksum[3]})
                              .c_str());
    if (dbg_level >= kPartityLineLevel)
        post_partity_lines(host, *variant.texts, buf, start, count);
}

bool imx_fcb_page_checked(ImxFcbPages pages, u32 block, u32 page, u32 fw_start_blk, u32 fcb_copies)
{
    // With EveryCopy, four copies and firmware starting at block 2, blocks 0 and 1 pass and blocks
    // 2 and 3 do not.
    if (page != 0 || block >= fw_start_blk || block >= fcb_copies)
        return false;
    return pages == ImxFcbPages::EveryCopy || block == 0;
}

bool imx_fcb_verify(FlashProgAPI& host, const ImxFcbCheckVariant& variant, u32 dbg_level,
                    std::span<const u8> page, u32 block, u32 page_no, u32 page_sz_bytes, u32* fcb_seen)
{
    using namespace imx_fcb;
    // This also keeps the checksum call from throwing, as its range ends at byte 523.
    if (page.size() < kMinPageBytes)
        return false;
    std::array<u8, 4> sum;
    imx_fcb_checksum(host, variant, dbg_level, page, sum, kSumStart, kSumCount);
    for (u32 i = 0; i < sum.size(); ++i)
        if (sum[i] != page[kChecksumOffset + i])
            return false;

    // Set before the parity pass, so the flag stays 1 even when a wrong parity byte raises the
    // error.
    if (fcb_seen)
        *fcb_seen = 1;
    const ImxFcbTexts& texts = *variant.texts;
    const int blk = static_cast<int>(block), pg = static_cast<int>(page_no);
    host.EventLogPost(strprintf(texts.matched, blk, pg, page_sz_bytes, unsigned{sum[0]}, unsigned{sum[1]},
                                unsigned{sum[2]}, unsigned{sum[3]})
                          .c_str());
    // The parity pass starts at the checksum bytes, which the sum itself does not cover: byte 12
    // is held against byte 524, byte 523 against byte 1035.
    for (u32 i = 0; i < kFcbBytes; ++i) {
        const u8 computed = ecc::imx_fcb_parity(page[kChecksumOffset + i]);
        const u8 stored = page[kParityOffset + i];
        if (computed != stored) {
            host.EventLogPost(
                strprintf(texts.mismatch, blk, pg, page_sz_bytes, unsigned{stored}, unsigned{computed}).c_str());
            host.ExceptionThrow(kImxFcbEccErrorCode, variant.ecc_error_line, variant.file, kImxFcbEccError);
        }
    }
    host.EventLogPost(strprintf(texts.verified, blk, pg, page_sz_bytes).c_str());
    return true;
}
