// VuvAraz software verify path: every page of the window is read back in all sockets at once and
// compared with the image in software bus cycles, under the bit-error budgets of the job (per
// page) and of the device (per block and per device).
#include <algorithm>
#include <bit>
#include <climits>
#include <string>
#include <vector>

#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
// The budgets a chip or block can be given on the software path: larger than any page holds.
constexpr u32 kUnlimitedBits = 0x0FFFFFFF;

// Each pair of bytes becomes one 16-bit bus word, high byte first, so the bytes 12 34 (hex) give
// 0x1234. The caller must supply at least 2 * words bytes. The index is widened to 64 bits so that
// doubling it cannot wrap.
std::vector<unsigned short> BusWords(const u8* data, u32 words)
{
    std::vector<unsigned short> out(words);
    for (u32 i = 0; i < words; ++i)
        out[i] = load_be16(data + u64{i} * 2);
    return out;
}
} // namespace

// A read-back verify takes its block count from the read side of the scheme; other operations, and
// a null operation pointer, take the programmed count.
u32 VuvAraz::VerifyEnd(const ImagePageInfo& info)
{
    const int* op = m_FlashProgApi_p->CurrentOperationGet();
    const bool readback = op && *op == CUROP_VERIFY_READBACK;
    return RangeEnd(info, readback ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
}

// The tighter of two limits wins: with 8 bits from the scheme for this block and 4 from the job,
// the page budget is 4. A negative scheme value turns into a huge unsigned number, so the job's
// limit then applies. The result is member state that the page compares read, so it has to be set
// before the pages of the block are verified.
void VuvAraz::SetPageBudget(u32 b)
{
    m_ErrBitsAllowedPerPage =
        std::min(static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(b))), m_PageErrorBitsAllowed);
}

// With on-chip ECC active for the block, the last m_SpareSize words of the page are left out of
// the compare: 1088 words with a spare of 64 leave 1024. A page no longer than the spare gives 0
// instead of wrapping below zero.
u32 VuvAraz::ComparedWords(u32 b, u32 words)
{
    const u32 unchecked = QueryExpOnChipECCState(b) != 0 ? m_SpareSize : 0;
    return words > unchecked ? words - unchecked : 0;
}

void VuvAraz::RequireNoChipBudget(bool named) const
{
    // Zero counts as "no chip budget" here, just like a value at or above kUnlimitedBits; anything
    // between is refused.
    if (m_ErrBitsAllowedPerChip == 0 || m_ErrBitsAllowedPerChip >= kUnlimitedBits)
        return;
    if (named)
        m_FlashProgApi_p->EventLogPost(strprintf("\"Error bits allowed per chip\" = %u needs the FPGA's verify: the "
                                                 "software verify (no FPGA state machine) counts no bit errors per "
                                                 "chip\n",
                                                 m_ErrBitsAllowedPerChip)
                                           .c_str());
    dbgputs("Error bits allowed per chip needs to run with FPGA.\n");
    Fail(552, kLineChipBudget, "Error bits allowed per chip not supported on QMI");
}

// Unlike the chip check, a budget of zero is refused too: only values from kUnlimitedBits upwards
// pass. With named set, the event log also gets the setting and the block, or "The scheme gives"
// when the scheme has no setting name for it.
void VuvAraz::RequireNoBlockBudget(u32 b, bool named) const
{
    const u32 budget = static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
    if (budget >= kUnlimitedBits)
        return;
    if (named) {
        const char* key = m_bb_mgr_p->BlockErrorBitsSetting();
        const std::string given = key ? strprintf("\"%s\" = %u gives", key, budget) : std::string("The scheme gives");
        m_FlashProgApi_p->EventLogPost(strprintf("%s block %u a budget of %u bit errors, which needs the FPGA's "
                                                 "verify: the software verify (no FPGA state machine) counts no bit "
                                                 "errors per block\n",
                                                 given.c_str(), b, budget)
                                           .c_str());
    }
    dbgputs("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
    Fail(552, kLineBlockBudget, "TotallyErrorBitsAllowedInBlock not supported on QMI");
}

void VuvAraz::RefuseBudgetsOfSoftwareVerify()
{
    const int* op = m_FlashProgApi_p->CurrentOperationGet();
    // A null operation pointer is treated as an operation that verifies, so the budgets are still
    // checked in that case.
    const bool verifies = !op || *op == CUROP_PROGRAM_VERIFY || *op == CUROP_VERIFY_READBACK;
    if (!verifies || !SoftwarePath())
        return;
    RequireNoChipBudget(true);
    // The blocks the verify reaches: those of the program list below the scheme's count.
    const bool readback = op && *op == CUROP_VERIFY_READBACK;
    const u32 end = std::min(readback ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet(), m_DevBlocks);
    // Only blocks selected in the program list are checked, and the list is looked up by host
    // sector, so the device block number has to be translated first.
    for (u32 b = 0; b < end; ++b)
        if (m_FlashProgApi_p->SectorSelectGet(SECTLIST_PROGRAM, HostSector(b)))
            RequireNoBlockBudget(b, true);
}

int VuvAraz::Verify_Std(ImagePageInfo& info)
{
    dbgprintf("VuvAraz::Verify() blk %d to %d (same as paging end block)\n", static_cast<int>(info.start_sector),
              static_cast<int>(info.start_sector + info.num_sectors - 1));
    const u32 end = VerifyEnd(info);
    PinCE(PIN_LOW);
    RequireNoChipBudget(false);

    auto block = [&](u32 b, u32*, u32* dieblocks, u32* dies) {
        // The chip's ECC state is set per block, before any page is read, from the same query that
        // ComparedWords uses to decide whether the spare is compared. The two must agree, or the
        // wrong part of the page would be left out.
        SetChipECC(QueryExpOnChipECCState(b));
        const int d = ForEachDie(dies, [&] { return VerifyBlock_Std(info, b, dieblocks); });
        // Whatever nonzero code a die returns, a page read timeout included, is reported upwards
        // as RES_VERIFY_FAIL.
        return d != 0 ? static_cast<int>(RES_VERIFY_FAIL) : 0;
    };
    int r = ForEachSelectedBlock(info.start_sector, end, {SECTLIST_PROGRAM, true, false}, block);
    // The reset is done whether or not the blocks passed, and a failing reset turns even a good
    // result into a verify failure.
    if (ResetDevice() != 0)
        r = RES_VERIFY_FAIL;
    return r;
}

int VuvAraz::VerifyBlock_Std(ImagePageInfo& info, u32 b, const u32* dieblocks)
{
    // The page budget depends on the block, so it is renewed here before the first page compare
    // uses it.
    SetPageBudget(b);
    RequireNoBlockBudget(b, false);
    const bool irqMasked = (m_DevParms_p->reserved4 & devopt::R4_VERIFY_IRQ_MASKED) != 0;

    int r = ForEachPage(info, b, m_PagesPerBlk, false, [&](u32 p, PageData& page) {
        // The read command must succeed before data is compared, since the page compares only
        // clock data out. A failure ends this page with RES_TIMEOUT.
        if (PageReadCommand(b, dieblocks, p, true, irqMasked) != 0)
            return static_cast<int>(RES_TIMEOUT);
        const u32 compared = ComparedWords(b, page.words);
        if (page.mode == BadBlockMgr::DATA_MODE_GANG)
            return PageVerifyGang(b, p, page.data[0], compared);
        if (page.mode == BadBlockMgr::DATA_MODE_PER_SOCKET)
            return PageVerifySet(b, p, page.data, compared);
        // A page in neither of the two data modes is read but not compared, and counts as passed.
        return 0;
    });
    // ResetDie runs only when the option bit is set, and then also after a failed page; its own
    // failure replaces the earlier result.
    if ((m_DevParms_p->reserved3 & devopt::R3_RESET_AFTER_VERIFY) && ResetDie() != 0)
        r = RES_VERIFY_FAIL;
    return r;
}

// One image buffer is compared against all sockets at once. Without a page budget the bus compare
// returns the failing sockets directly; with one, it returns bit counts, and ProcessVerifyBitFail
// turns these into the mask. The return value then depends on MisCompare: when it returns true,
// the page yields 0 even though sockets failed.
int VuvAraz::PageVerifyGang(u32 b, u32 page, const u8* data, u32 words)
{
    m_CompareMaskPort.write(m_DataMask);
    NANDHardwareAPI& bus = *m_NandApi_p;
    unsigned char* bytes = const_cast<unsigned char*>(data); // the compares only read the buffer
    std::vector<unsigned short> wide;
    if (m_DataWidth == 16)
        wide = BusWords(data, words);

    const u32 budget = m_ErrBitsAllowedPerPage;
    u32 firstFail[4] = {0, 0, 0, 0};
    u16 mask;
    if (budget != 0) {
        // The budget is unsigned but the bus call takes an int, so it is capped at INT_MAX to keep
        // it from turning negative.
        const int maxBits = static_cast<int>(std::min<u32>(budget, INT_MAX));
        if (m_DataWidth == 16) {
            bus.DataCompareBuff16(wide.data(), words, maxBits, firstFail);
        } else {
            int bitCount[4];
            bus.DataCompareBuff8(bytes, words, maxBits, firstFail, bitCount);
        }
        // A socket within the page budget is neither failed nor charged.
        const u32 counts[4] = {firstFail[0] >> 24, firstFail[1] >> 24, firstFail[2] >> 24, firstFail[3] >> 24};
        mask = ProcessVerifyBitFail(b, page, 0, counts);
    } else {
        mask = static_cast<u16>(m_DataWidth == 16 ? bus.DataCompareBuff16(wide.data(), words)
                                                  : bus.DataCompareBuff8(bytes, words));
    }
    if (mask == 0)
        return 0;
    int r = 0;
    if (!MisCompare(OP_VERIFY, static_cast<u8>(mask & 0xFF), DeviceAddrCompute(b, page), m_ComparePort.read()))
        r = RES_VERIFY_FAIL;
    if (budget != 0)
        for (int s = 0; s < 4; ++s)
            if (mask & (1u << s))
                m_FlashProgApi_p->EventLogPost(
                    strprintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n",
                              socket_number(s), static_cast<int>(firstFail[s] >> 24), static_cast<int>(firstFail[s] & 0xFFFFFF),
                              static_cast<int>(b), static_cast<int>(page))
                        .c_str());
    return r;
}

// The per-socket compare charges the budgets once per page with a socket's final count: a
// socket that goes over the page budget is weighed (and failed) at the word where it does, and
// the compare stops there when the host says stop; every other socket is weighed when the page
// is done.
int VuvAraz::PageVerifySet(u32 b, u32 page, u8* const data[4], u32 words)
{
    m_CompareMaskPort.write(m_DataMask);
    const u32 budget = m_ErrBitsAllowedPerPage;
    const bool wide = m_DataWidth == 16;
    // On an 8-bit bus the upper byte of the read-back register must not add to the error count, so
    // the difference is masked to the data width.
    const u16 bits = wide ? 0xFFFF : 0x00FF;
    u32 counts[4] = {0, 0, 0, 0};
    u32 lastWord[4] = {0, 0, 0, 0};
    // One bit per socket whose count has already gone to ProcessVerifyBitFail. It keeps the socket
    // from being charged a second time, by a later word or at the end of the page.
    u16 weighed = 0;

    // Returns the answer of MisCompare; false makes the caller give up the page. The address
    // passed on is that of the page plus the word index.
    auto report = [&](u16 failed, u32 word) {
        for (int s = 0; s < 4; ++s)
            if (budget != 0 && (failed & (1u << s)))
                m_FlashProgApi_p->EventLogPost(
                    strprintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n",
                              socket_number(s), static_cast<int>(counts[s]), static_cast<int>(word), static_cast<int>(b),
                              static_cast<int>(page))
                        .c_str());
        return MisCompare(OP_VERIFY, static_cast<u8>(failed & 0xFF), DeviceAddrCompute(b, page) + word, 0);
    };

    for (u32 j = 0; j < words; ++j) {
        unsigned short expected[4];
        for (int s = 0; s < 4; ++s) {
            const u8* d = data[s];
            // A socket without data is switched off for the page; its word is not compared.
            expected[s] = !d ? 0xFFFF : wide ? load_be16(d + u64{j} * 2) : d[j];
        }
        const u16 m = m_NandApi_p->DataCompareSet(expected);
        if (m == 0)
            continue;
        u32 over[4] = {0, 0, 0, 0};
        u16 overMask = 0;
        for (int s = 0; s < 4; ++s) {
            const u16 bit = static_cast<u16>(1u << s);
            // Sockets that matched this word or are already weighed are passed over, so the count
            // of a weighed socket stays frozen at the word where it went over.
            if (!(m & bit) || (weighed & bit) || counts[s] > budget)
                continue;
            const u16 actual = m_ReadBackReg_p[s].read();
            // The XOR leaves a 1 for each differing bit: expected 0xA5 and actual 0xA1 give 0x04,
            // one bit error.
            counts[s] += static_cast<u32>(std::popcount(static_cast<unsigned>((actual ^ expected[s]) & bits)));
            lastWord[s] = j;
            // The test is strict, so a count equal to the budget still passes. With a budget of 4
            // and 3 errors so far, a word with 2 more gives 5 and the socket is weighed now; with
            // a budget of 0 the first wrong bit is enough.
            if (counts[s] > budget) {
                over[s] = counts[s];
                overMask = static_cast<u16>(overMask | bit);
            }
        }
        if (overMask == 0)
            continue;
        weighed = static_cast<u16>(weighed | overMask);
        // Sockets that did not go over at this word have a zero in over, which
        // ProcessVerifyBitFail skips, so they are not charged yet.
        const u16 f = ProcessVerifyBitFail(b, page, 0, over);
        if (f != 0 && !report(f, j))
            return RES_VERIFY_FAIL;
    }

    u32 rest[4];
    // What is left here is within the page budget, so these sockets can fail only on what remains
    // of the block or chip budget. Sockets weighed earlier are handed over as zero.
    for (int s = 0; s < 4; ++s)
        rest[s] = (weighed & (1u << s)) ? 0 : counts[s];
    const u16 f = ProcessVerifyBitFail(b, page, 0, rest);
    // Sockets are reported one at a time because each has its own last failing word. The first
    // refusal by the host ends the page.
    for (int s = 0; s < 4; ++s)
        if ((f & (1u << s)) && !report(static_cast<u16>(1u << s), lastWord[s]))
            return RES_VERIFY_FAIL;
    // Failed sockets may exist at this point; they have been reported and the host chose to go on,
    // so the page itself returns 0.
    return 0;
}

// Weighs one page's bit errors per socket against the page, block and chip budgets, charges the
// latter two, and returns the mask of failed sockets. With counts null, the numbers come from the
// hardware status and only sockets set in mask are weighed; otherwise counts must hold four
// entries and sockets with zero are skipped.
u16 VuvAraz::ProcessVerifyBitFail(u32 b, u32 page, u16 mask, const u32* counts)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    const bool engine = counts == nullptr;
    const bool records = bus.HasBitErrRecords();
    const u32 mainBytes = static_cast<u16>(m_MainSize * m_DataWidth / 8);
    unsigned char sectors[NANDHardwareAPI::BITERR_SECTORS][4] = {};
    u32 summary = 0;
    u16 result = 0;
    if (engine) {
        summary = bus.GetBitErrStatus(sectors, static_cast<u16>(mainBytes),
                                      static_cast<u16>(m_SpareSize * m_DataWidth / 8));
        // With no bit errors in the status there is nothing to weigh: the mask goes back unchanged
        // and no budget is charged.
        if (summary == 0)
            return mask;
        // On this route the sockets start as failed and a pass clears their bit; on the software
        // route result starts at zero and a failure sets the bit.
        result = mask;
    }

    const int blk = static_cast<int>(b), pg = static_cast<int>(page);
    for (int s = 0; s < 4; ++s) {
        const u16 bit = static_cast<u16>(1u << s);
        u32 n = 0;
        if (engine) {
            // A socket whose transfer timed out stays failed.
            if (!(mask & bit) || (mask & (bit << 4)))
                continue;
            // The summary holds one byte per socket when records exist, otherwise four bits.
            // Counts of 5 for socket 0 and 3 for socket 1 read as 0x0305 in the first form and
            // 0x35 in the second.
            n = records ? (summary >> (8 * s)) & 0xFF : (summary >> (4 * s)) & 0xF;
        } else {
            n = counts[s];
            if (n == 0)
                continue;
        }
        const int skt = socket_number(s);
        u32& blockLeft = m_pdwErrorBitsAllowLeftInBlock[s];
        s32& chipLeft = m_pErrorBitsAllowLeftPerChip[s];
        const bool pageOver = n > m_ErrBitsAllowedPerPage;
        const bool blockOver = n > blockLeft;
        // The chip allowance is signed and can already be below zero, so both sides are compared
        // in 64 bits. In an unsigned compare, -1 would look like a huge allowance and the socket
        // would pass.
        const bool chipOver = s64{n} > chipLeft;
        if (!pageOver && !blockOver && !chipOver) {
            result = static_cast<u16>(result & ~bit);
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", blk, pg, skt, static_cast<int>(n));
        } else {
            result = static_cast<u16>(result | bit);
            auto post = [&](const char* format, u32 value) {
                m_FlashProgApi_p->EventLogPost(
                    strprintf(format, blk, pg, skt, static_cast<int>(n), static_cast<int>(value)).c_str());
            };
            if (pageOver)
                post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n",
                     m_PageErrorBitsAllowed);
            if (blockOver)
                post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #%d\n",
                     blockLeft);
            if (chipOver)
                post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pErrorBitsAllowLeftPerChip left #%d\n",
                     static_cast<u32>(chipLeft));
        }
        // The block is charged even when the socket has just failed, and stops at zero: 6 left
        // minus 5 errors leaves 1, and a next page with 2 errors is over and leaves 0.
        if (blockLeft >= n) {
            blockLeft -= n;
        } else {
            m_FlashProgApi_p->EventLogPost(
                strprintf("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                          "block)\n",
                          blk, pg, skt, static_cast<int>(n), static_cast<int>(blockLeft))
                    .c_str());
            blockLeft = 0;
        }
        // Unlike the block allowance, this one runs on below zero; the 64-bit subtraction and the
        // clamp keep it from overflowing.
        chipLeft = static_cast<s32>(std::max<s64>(s64{chipLeft} - n, INT32_MIN));
        // Only pages with 1 to 4 bit errors are tallied, at index n - 1; the range test also keeps
        // the index within those four rows.
        if (n >= 1 && n <= 4)
            ++m_BitErrCnt[n - 1][s];
    }

    // The per-sector limit: the counts per sector come from the state machine's bit-error records
    // (the software compare has none). Sectors beyond the counters have none either.
    const u32 limit = bus.ErrBitsAllowedPerSector();
    if (!engine || !records || limit == 0)
        return result;
    // Sectors are 512 bytes, so 2048 main bytes give 4. The cap keeps the loop inside the sectors
    // array.
    const u32 mainSectors = std::min<u32>(mainBytes / 512, NANDHardwareAPI::BITERR_SECTORS);
    for (int s = 0; s < 4; ++s)
        for (u32 k = 0; k < mainSectors; ++k) {
            const u32 count = sectors[k][s];
            if (count <= limit)
                continue;
            // This can fail a socket that was within its page, block and chip budgets above, when
            // its errors are concentrated in one sector.
            result = static_cast<u16>(result | (1u << s));
            m_FlashProgApi_p->EventLogPost(
                strprintf("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector %d\n",
                          blk, pg, static_cast<int>(k), socket_number(s), static_cast<int>(count),
                          static_cast<int>(limit))
                    .c_str());
            // One sector over the limit settles the socket, so only the first is logged and the
            // loop moves on to the next socket.
            break;
        }
    return result;
}
