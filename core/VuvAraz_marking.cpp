// VuvAraz: the device work of the first program after a power-up. New bad blocks that the
// scheme named are marked, initially bad blocks are filled with zeros or given a mark page, and
// the blocks the scheme wants first (usually its own table) are programmed and verified before
// the main pass and taken out of the host's program list until the next power-up.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/ImagePageIndex.h"
#include "core/VuvAraz.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

namespace {
constexpr u32 kMarkPageMainWords = 2048;
// Bytes of the mark page that read 0x00: spare bytes 5, 21, 37 and 53 behind 2048 main bytes.
constexpr u32 kMarkPageZeros[4] = {0x805, 0x815, 0x825, 0x835};

} // namespace

void VuvAraz::WriteNewBadBlocks()
{
    dbgputs("VuvAraz::WriteNewBadBlocks(): Marking New Bad Blocks:");
    FlashProgAPI* host = m_FlashProgApi_p;
    if (ResetDevice() != 0)
        Fail(553, kLineNewBadReset, "Unknown error calling ResetDie");
    const u32 polls = m_DevParms_p->prog_poll_count;
    // A block has no more pages than the device gives it.
    const u32 pages = std::min(static_cast<u32>(std::max(m_NewBadBlkCnt, 0)), m_PagesPerBlk);
    const int active = ActiveMask();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1 << i)) || !m_NewBadList_p[i])
            continue;
        for (int k = 0; k < m_NewBadCnt_p[i]; ++k) {
            const u32 b = m_NewBadList_p[i][k];
            // A block the device does not have is not in the bad-block table either.
            if (b >= m_DevBlocks)
                continue;
            if (m_SavedBadBlockInfo_p && (m_SavedBadBlockInfo_p[b] & (1u << i)))
                continue;
            dbgprintf("DUT%d-%d, ", socket_number(i), static_cast<int>(b));
            u32 dieblocks[4], dies[4];
            BlockNumTranslate(b, nullptr, dieblocks, dies);
            ForEachDie(dies, [&] {
                for (u32 p = 0; p < pages; ++p) {
                    PinCE(PIN_HIGH);
                    SocketFlags switched{};
                    DisableAllDutsExcept(i, switched);
                    PinCE(PIN_LOW);
                    if (BlkAddSet(CMD_PROGRAM, false, b, dieblocks, p, polls, false) == 0) {
                        PageProgramGang(m_PageBuf_p.get(), m_PageWords);
                        m_NandApi_p->CmdWrite(CMD_PROGRAM_CONFIRM);
                        Idle(10);
                        BusyWait(static_cast<int>(polls), OP_PROGRAM, DeviceAddrCompute(b, p), true);
                    }
                    PinCE(PIN_HIGH);
                    for (int m = 0; m < 4; ++m) {
                        const u16 number = static_cast<u16>(socket_number(m));
                        host->SocketStateGet(number);
                        if (m != i && switched[static_cast<std::size_t>(m)])
                            host->SocketStateSet(SKT_STATE_ACTIVE, number);
                    }
                    PinCE(PIN_LOW);
                }
                return 0;
            });
        }
    }
    dbgputs("\n");
    if (ResetDevice() != 0)
        Fail(553, kLineNewBadResetAfter, "Unknown error calling ResetDie");
}

void VuvAraz::FillBadBlock()
{
    HostBuffer<u8> zeros;
    TakeHostMemory(zeros, m_PageBytes, kLineZeroFillPage,
                   "No enough memory for the zero page of \"Fill bad block with zero\"");
    zeros.fill(0x00);
    // A scheme's request to erase the bad blocks before their fill is not carried out: the erase
    // would take a bad block's mark, and the fill needs none, as zeros only clear bits.
    ForEachInitiallyBadBlock([&](u32 b, const u32* dieblocks) {
        for (u32 i = 0; i < 4; ++i) {
            if (!IsBlockBad(i, b))
                continue;
            for (u32 p = 0; p < 2 && p < m_PagesPerBlk; ++p) {
                PageProgramDut(static_cast<int>(i), b, dieblocks, p, zeros.get(), m_PageWords);
                ToggleCE();
            }
        }
    });
}

void VuvAraz::MarkBadBlock()
{
    if (m_MainSize != kMarkPageMainWords)
        Fail(552, kLineMarkPageSize, "MarkBadBlock() can only run with large page device!");
    HostBuffer<u8> mark;
    TakeHostMemory(mark, m_PageBytes, kLineMarkPage, "No enough memory for the bad-block mark page");
    mark.fill(0xFF);
    for (u32 offset : kMarkPageZeros)
        if (offset < mark.size())
            mark[offset] = 0x00;
    ForEachInitiallyBadBlock([&](u32 b, const u32* dieblocks) {
        for (u32 i = 0; i < 4; ++i)
            if (IsBlockBad(i, b))
                for (u32 p = 0; p < m_PagesPerBlk; ++p)
                    PageProgramDut(static_cast<int>(i), b, dieblocks, p, mark.get(), m_PageWords);
        PinCE(PIN_LOW);
    });
    mark.reset();
    ResetDevice();
    PinCE(PIN_LOW);
}

bool VuvAraz::SectorPlace(u32 sector, u64& first, u64& size)
{
    first = size = 0;
    const DEVSECTORS* table = GetDevSectors();
    if (!table || sector >= GetNumSectors())
        return false;
    const DEVSECTORS& e = table[sector];
    if (e.last < e.first)
        return false;
    first = e.first;
    size = u64{e.last} - e.first + 1;
    return true;
}

void VuvAraz::SetPreProgFlag(u32 i)
{
    // The scheme may name more blocks than it did at Initialize: the flags grow with it and keep
    // what they hold.
    if (i >= m_PreProgFlags_p.size()) {
        const std::vector<u8> kept(m_PreProgFlags_p.span().begin(), m_PreProgFlags_p.span().end());
        TakeHostMemory(m_PreProgFlags_p, i + 5, kLinePreProgFlagsGrow, "No enough memory m_PreProgFlags_p");
        std::copy(kept.begin(), kept.end(), m_PreProgFlags_p.get());
    }
    m_PreProgFlags_p[i] = 1;
}

int VuvAraz::PreProgVeriBlocks()
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    if (scheme.GetNumBlocksPreProg() <= 0)
        return 0;
    dbgputs("VUVARAZ::PreProgVeriBlocks()\n");
    FlashProgAPI* host = m_FlashProgApi_p;
    SwitchToDie(0, nullptr);
    m_bProgPending = false;
    const char* sizeText = host->JobInfoGet(kJobInfoImageSize);
    u64 imageSize = 0;
    if (!ParseImageSize(sizeText, imageSize))
        Fail(553, kLineImageSize,
             strprintf("The image size from the host is not a decimal number: \"%s\"", sizeText ? sizeText : "")
                 .c_str());

    const u32 blockBytes = m_PagesPerBlk * m_PageBytes;
    HostBuffer<u8> buffer;
    TakeHostMemory(buffer, blockBytes, kLinePreProgWindow, "No Enough Memory!");
    ImagePageInfo window;
    window.beg_data_p = buffer.get();
    window.buf_last = buffer.get() + buffer.size() - 1;
    window.num_sectors = 1;

    int r = 0;
    for (u32 i = 0; r == 0 && static_cast<int>(i) < scheme.GetNumBlocksPreProg(); ++i) {
        u32 physical[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        const u32 b = scheme.GetPreProgBlock(i, physical);
        host->EventLogPost(strprintf("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", static_cast<int>(b),
                                     static_cast<u32>(imageSize))
                               .c_str());
        // A block the sector table does not hold has no place in the image either.
        u64 place = 0, size = 0;
        const bool inTable = SectorPlace(b, place, size);
        if (!inTable || place + size > imageSize) {
            buffer.fill(0xFF);
            // A block past the image that the program list holds is programmed here: the main
            // pass must not program its pages a second time.
            if (b < m_ImgBlocks && host->SectorSelectGet(SECTLIST_PROGRAM, b)) {
                host->SectorSelectSet(SECTLIST_PROGRAM, b, false);
                SetPreProgFlag(i);
            }
        } else {
            if (!host->SectorSelectGet(SECTLIST_PROGRAM, b))
                continue;
            if (m_DataWidth % 8 != 0)
                dbgputs("VUVARAZ::PreProgVeriBlocks() (m_DataWidth % 0x08) != 0x00, maybe cause problem\n");
            const u64 offset = ImageOffset(place);
            if (host->ImageBufGet(static_cast<u32>(offset), &window, blockBytes) < blockBytes)
                Fail(552, kLinePreProgImage, "ImageBufGet Failed");
            host->SectorSelectSet(SECTLIST_PROGRAM, b, false);
            SetPreProgFlag(i);
        }
        if (host->SysEvtChk()) {
            r = RES_ABORTED;
            break;
        }
        window.start_sector = b;
        window.set_img_offset(u64{b} * blockBytes);
        // Past every bound of the scheme: its physical blocks stay, only their dies are found.
        u32 dieblocks[4], dies[4];
        BlockNumTranslate(0xFFFFFFFF, physical, dieblocks, dies);
        SetChipECC(QueryExpOnChipECCState(b));
        r = ForEachDie(dies, [&] {
            if (ProgramBlock_Std(window, b, dieblocks) != 0)
                return static_cast<int>(RES_PROGRAM_FAIL);
            if (VerifyBlock_Std(window, b, dieblocks) != 0)
                return static_cast<int>(RES_VERIFY_FAIL);
            return 0;
        });
    }
    buffer.reset();
    if (r != 0)
        return r;
    r = ProgStatusCheck();
    if (r != 0)
        return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice() != 0)
        return RES_PROGRAM_FAIL;
    PinCE(PIN_LOW);
    return 0;
}
