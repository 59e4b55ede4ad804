/*
 * Skips bad blocks and keeps a bad block table, main and mirror, in two good blocks chosen near
 * the device's end. Initialize prepares the buffers and the two logical table blocks. Once the bad
 * block lists are read, BadBlocksReadNotify builds a table page per socket, fixes where the two
 * tables go and checks the placement of the image. Only then do BlockNumTranslate and PageDataGet
 * have what they need for programming. The BB_Table functions go the other way: they look for a
 * table already in the device and collect its marks in m_bb_info, one bit per socket.
 */
#include "schemes/vj_bbt/BBMgr_ST_SKIP_BBT.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "bbm/skip_walk.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/Bch18.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/vj_bbt/placement_report.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ST_SKIP_BBT";
constexpr u16 kLineNoMemory = 212;
constexpr u16 kLineFlexmemcpy = 731;
constexpr u16 kLineNoTableRoom = 215;
constexpr int kProgramList = 1;

constexpr u32 kLastBlocks = 4;     // where the tables must find room
// Four blocks less two bad ones leave just the two that the main and mirror tables need.
constexpr u32 kMaxBadInLast = 2;   // bad blocks among them that still leave room
constexpr u32 kSignatureBytes = 6; // "Bbt0", version 1, 0xFF: what the read-back compares
constexpr u8 kMainSignature[kSignatureBytes] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr u8 kMirrorSignature[kSignatureBytes] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};
} // namespace

// Parity of the first half of the main signature page; kParityA2 is the mirror's. The pages differ
// in their first five bytes and in this parity only, so kParityB serves the second half of both.
const std::array<u8, 32> BBMgr_ST_SKIP_BBT::kParityA = {
    0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D, 0x64, 0xF0, 0x28, 0xFA, 0xB5,
    0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51, 0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59};
const std::array<u8, 32> BBMgr_ST_SKIP_BBT::kParityA2 = {
    0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A, 0x5A, 0xA8, 0x9D, 0x02, 0x53,
    0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5, 0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05};
const std::array<u8, 32> BBMgr_ST_SKIP_BBT::kParityB = {
    0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2, 0x8E, 0x2A, 0x3E, 0xE1, 0xBA,
    0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65, 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30};

BB_SCHEME_UNIT(BBMgr_ST_SKIP_BBT, "ST Skip Bad Blocks", kFile, 285)

BBMgr_ST_SKIP_BBT::BBMgr_ST_SKIP_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                     u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                                     u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                     u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p, dev_width_bits,
                 die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size, bb_mark_offset),
      m_readback{HostBuffer<u8>(prog_api_p), HostBuffer<u8>(prog_api_p), HostBuffer<u8>(prog_api_p),
                 HostBuffer<u8>(prog_api_p)},
      m_bb_info(prog_api_p)
{
    dbgputs("BBMgr_ST_SKIP_BBT: ctor\n");
}

BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT()
{
    dbgputs("BBMgr_ST_SKIP_BBT: dtor\n");
    m_bb_info.reset();
    for (HostBuffer<u8>& rb : m_readback)
        rb.reset();
}

bool BBMgr_ST_SKIP_BBT::Active(int s) const
{
    return (theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) != 0;
}

// The layout runs to page byte 2111; a smaller page keeps what fits.
void BBMgr_ST_SKIP_BBT::BuildSignature(std::vector<u8>& page, bool main) const
{
    // The buffer is at least kBch18PageBytes long, so the fixed offsets below stay inside it even
    // for a smaller page; the resize then cuts it to the device page.
    std::vector<u8> sig(std::max<std::size_t>(m_page_sz_bytes, kBch18PageBytes), 0xFF);
    // Five bytes are copied; the sixth signature byte, 0xFF, is already there from the fill.
    std::copy_n(main ? kMainSignature : kMirrorSignature, 5, sig.begin());
    std::fill_n(sig.begin() + 8, 8, u8{0x10});
    std::fill_n(sig.begin() + 16, 4, u8{0x20});
    std::copy_n(kSignatureText, sizeof kSignatureText, sig.begin() + 20); // with its 0x00
    const std::array<u8, 32>& a = main ? kParityA : kParityA2;
    std::copy(a.begin(), a.end(), sig.begin() + 1024);
    std::copy(kParityB.begin(), kParityB.end(), sig.begin() + 2080);
    sig.resize(m_page_sz_bytes);
    // The exchange comes last because the offsets above are those of the page in byte order.
    if (m_dev_word_size == 2)
        SwapEndianBuff(sig.data(), m_page_sz_bytes);
    page = std::move(sig);
}

void BBMgr_ST_SKIP_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    dbgputs("BBMgr_ST_SKIP_BBT: Initialize\n");
    // Signature pages and buffers are made only when absent, so a repeated call reuses them, while
    // the findings in m_bb_info and m_FoundTableInDevice are cleared each time.
    if (m_bBBT_main_sig.empty()) {
        dbgputs("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_main_sig\n");
        BuildSignature(m_bBBT_main_sig, true);
    }
    if (m_bBBT_mirror_sig.empty()) {
        dbgputs("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_mirror_sig\n");
        BuildSignature(m_bBBT_mirror_sig, false);
    }
    if (!m_bb_info && !m_bb_info.allocate(m_dev_blocks))
        ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    m_bb_info.fill(0);
    for (std::size_t s = 0; s < 4; ++s) {
        if (m_table[s].empty())
            m_table[s].assign(m_page_sz_bytes, 0xFF);
        if (!m_readback[s] && !m_readback[s].allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    }
    m_FoundTableInDevice.fill(0);

    // The two table blocks are the logical blocks N - max and N - max + 1: a maximum below 2 puts
    // one or both past the device's last block, where no program loop reaches them.
    if (m_blk_bad_max < 2)
        ThrowError(553, kLineNoTableRoom, kFile,
                   strprintf("\"BB: max allowed\" = %d leaves no room for the two bad block table blocks: it must "
                             "be 2 or more",
                             static_cast<int>(m_blk_bad_max))
                       .c_str());
    // With 1024 blocks and a maximum of 20, the mirror is logical block 1004 and the main table
    // 1005.
    m_mirror_logical = m_dev_blocks - m_blk_bad_max;
    m_main_logical = m_mirror_logical + 1;
    // Both blocks are put into the program list here, whatever the selection was before.
    m_prog_api_p->SectorSelectSet(kProgramList, m_mirror_logical, true);
    m_prog_api_p->SectorSelectSet(kProgramList, m_main_logical, true);
    m_prog_api_p->SectorSelectCommit();
}

u32 BBMgr_ST_SKIP_BBT::NumBlocksProgGet()
{
    // The second bound ends just behind the main table's logical block: 1024 - 20 + 2 = 1006
    // blocks, the last being 1005.
    return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max + 2);
}

// The two table blocks take the places MapBlocks stored, so the answer for them holds only after
// BadBlocksReadNotify. Other blocks walk from device block 0 past the socket's bad ones: with
// block 3 bad, logical 3 goes to device block 4.
void BBMgr_ST_SKIP_BBT::BlockNumTranslate(u32 logical, u32 physical[4], u32)
{
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (logical == m_main_logical)
            physical[s] = m_location_main[socket];
        else if (logical == m_mirror_logical)
            physical[s] = m_location_mirror[socket];
        else
            physical[s] = bbm::skip_walk(BadBlockList(s), 0, logical);
    }
}

void BBMgr_ST_SKIP_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    // Image blocks that FailMisplacedImage recorded as left out for a socket are dealt with here;
    // the table blocks never take this path.
    if (!IsTableBlock(block)) {
        m_left_out.Apply(block, mode, data);
        return;
    }
    // Page 0 holds the table. Sockets have different bad blocks, so each one gets its own page.
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (std::size_t s = 0; s < 4; ++s)
            data[s] = m_table[s].data();
    } else if (page == m_pages_per_blk - 1) {
        // The last page holds the signature that BB_TableAnalyzeResult looks for. All four sockets
        // point to the same buffer.
        mode = DATA_MODE_PER_SOCKET;
        u8* sig = (block == m_main_logical ? m_bBBT_main_sig : m_bBBT_mirror_sig).data();
        for (std::size_t s = 0; s < 4; ++s)
            data[s] = sig;
    } else {
        data[0] = nullptr; // nothing else of the table blocks is written
    }
}

// The answer covers whole blocks, since PageDataGet gives each page of a table block either the
// scheme's own bytes or nothing.
bool BBMgr_ST_SKIP_BBT::ImagePageReplaced(u32 block, u32) { return IsTableBlock(block); }

// True when the mark byte falls in the parity of the second codeword, page bytes 2080 .. 2111;
// with a 2048-byte main area those are spare bytes 32 .. 63. Page 0 of the main table is named
// because CodeHalves puts parity there.
bool BBMgr_ST_SKIP_BBT::OwnPageWithMarkByte(u32& block, u32& page)
{
    constexpr std::size_t kCodeword = kBch18DataBytes + kBch18ParityBytes;
    const u64 at = u64{m_mainarea_sz_bytes} + m_mark_place.spare_byte;
    if (at < 2 * kCodeword - kBch18ParityBytes || at >= 2 * kCodeword)
        return false;
    block = m_main_logical;
    page = 0;
    return true;
}

void BBMgr_ST_SKIP_BBT::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                    std::vector<std::vector<u8>>& laid)
{
    // Only the last four device blocks are considered, where the tables land as long as no more
    // than two of them are bad.
    if (block >= m_dev_blocks || block + kLastBlocks < m_dev_blocks || device.size() != m_page_sz_bytes)
        return;
    // Either table may lie in this block, so both signatures are offered.
    if (page == m_pages_per_blk - 1) {
        laid.push_back(m_bBBT_main_sig);
        laid.push_back(m_bBBT_mirror_sig);
        return;
    }
    if (page != 0 || m_page_size != 2 * kBch18DataBytes || m_page_sz_bytes < kBch18PageBytes)
        return;
    // The table's bytes lie at the head of the first half, whole bus words of them.
    const u32 bytes = std::min<u32>((m_dev_blocks / 4 + 1) & ~1u, kBch18DataBytes);
    // The bytes are copied because the exchange below must not touch the device's own. 1024 blocks
    // at two bits each take 256 of them.
    std::vector<u8> fields(bytes);
    const std::span<const u8> taken = device.Take(0, bytes);
    std::copy(taken.begin(), taken.end(), fields.begin());
    if (m_dev_word_size == 2)
        SwapEndianBuff(fields.data(), bytes);
    std::vector<BadBlkTable> list;
    bbm::ForEachTwoBitBad(
        bytes, m_dev_blocks, [&fields](u32 j) { return u32{fields[j]}; },
        [&list](u32 b, u32) { list.push_back(BadBlkTable{b, 0}); });
    // The page is built again from the decoded list, so its parity and 0xFF fill are what
    // programming that list would give, not what the device returned.
    std::vector<u8> own(m_page_sz_bytes, 0xFF);
    BuildTablePage(own, list, false);
    laid.push_back(std::move(own));
}

// Fills `physical` with each socket's main table block and answers its logical number. MapBlocks
// must have run before.
u32 BBMgr_ST_SKIP_BBT::GetPreProgBlock(u32, u32* physical)
{
    BlockNumTranslate(m_main_logical, physical, 0);
    for (int s = 0; s < 4; ++s)
        dbgprintf("AFTER chipblocks[%d]=%d \t", s, static_cast<int>(physical[s]));
    dbgputs("\n");
    m_prog_api_p->EventLogPost(
        strprintf("PreProgram (BB-table) Block # %d ", static_cast<int>(m_dev_blocks - 1)).c_str());
    return m_main_logical;
}

// True means stop. The base class goes first, then the test for table room, then the mapping, and
// last the placement check, which needs the mapped table blocks.
bool BBMgr_ST_SKIP_BBT::BadBlocksReadNotify()
{
    dbgputs("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify\n");
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        const auto in_last = std::count_if(list.begin(), list.end(), [this](const BadBlkTable& e) {
            // With 1024 blocks these are 1020 .. 1023.
            return e.dwBadBlock >= m_dev_blocks - kLastBlocks && e.dwBadBlock < m_dev_blocks;
        });
        if (in_last <= static_cast<std::ptrdiff_t>(kMaxBadInLast))
            continue;
        m_prog_api_p->EventLogPost(
            strprintf("Can't find the block for bad block table in the last 4 blocks on SKT %d. \n",
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                .c_str());
        // An answer of 0 stops the run, but only after the other sockets have been tested too. Any
        // other answer lets it go on, and MapBlocks then maps this socket as well.
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    if (r)
        return r;
    dbgputs("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify::MapBlocks\n");
    MapBlocks();

    // Must come before the loop, which adds the blocks to leave out.
    m_left_out.Reset(NumBlocksProgGet());
    for (int s = 0; s < 4; ++s)
        if (FailMisplacedImage(s) == 0)
            r = true;
    return r;
}

// An image block on a table block would have that block programmed twice and the table lost, two
// on one device block would be programmed into each other, and one past the device would be lost.
int BBMgr_ST_SKIP_BBT::FailMisplacedImage(int s)
{
    // 1 lets the run go on, 0 stops it; an inactive socket has nothing to check.
    if (!Active(s))
        return 1;
    const auto socket = static_cast<std::size_t>(s);
    const std::span<const BadBlkTable> list = BadBlockList(s);
    // The same mapping as BlockNumTranslate, for one socket. The two must stay alike, or the check
    // would judge places that programming does not use.
    const auto map = [&](u32 l) {
        if (l == m_main_logical)
            return m_location_main[socket];
        if (l == m_mirror_logical)
            return m_location_mirror[socket];
        return bbm::skip_walk(list, 0, l);
    };
    // Table blocks count as written and as holding data whatever the selection and the image say,
    // because their pages come from the scheme. That lets a clash between them and an image block
    // show.
    const auto written = [this](u32 l) {
        return IsTableBlock(l) || m_prog_api_p->SectorSelectGet(kProgramList, l) != 0;
    };
    const auto data = [this](u32 l) {
        return IsTableBlock(l) || bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes);
    };
    const std::optional<bbm::PlacementFault> fault = bbm::CheckPlacement(
        NumBlocksProgGet(), m_dev_blocks, list, written, map, data, [this, s](u32 l) { m_left_out.Add(l, s); });
    if (!fault)
        return 1;
    return vjbbt::FailPlacement(*m_prog_api_p, s, *fault, IsTableBlock(fault->logical),
                                SocketNumChange(static_cast<u32>(s) + 1));
}

void BBMgr_ST_SKIP_BBT::MapBlocks()
{
    dbgputs("BBMgr_ST_SKIP_BBT::MapBlocks\n");
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const auto list = BadBlockList(s);
        for (const BadBlkTable& e : list)
            dbgprintf("MapBlocks::Make BBT::Find bad block #%d on socket %d***\n", static_cast<int>(e.dwBadBlock),
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
        // Uses the page buffer that Initialize sized, and the same list that decides the table
        // places below, so the two agree.
        BuildTablePage(m_table[socket], list, true);

        // With only block 1022 bad out of 1024, the tables take 1023 and 1021.
        const auto top = bbm::TwoHighestUnlisted(list, m_dev_blocks);
        m_location_main[socket] = top[0];
        m_location_mirror[socket] = top[1];
        dbgprintf("Find mainBBT == true,m_location_main:%d\n", static_cast<int>(top[0]));
        dbgprintf("Find mirrorBBT == true,m_location_mirror:%d\n", static_cast<int>(top[1]));
    }
}

// The order matters: marks first, then the parity over them, then the pair exchange for a 16-bit
// bus, so the parity is that of the unexchanged bytes. `traced` changes only whether debug lines
// are put out; both ways end in CodeHalves.
void BBMgr_ST_SKIP_BBT::BuildTablePage(std::span<u8> page, std::span<const BadBlkTable> list, bool traced)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    for (const BadBlkTable& e : list)
        bbm::SetTwoBitMark(page, e.dwBadBlock);
    if (traced)
        MakeSpare(page);
    else
        CodeHalves(page);
    if (m_dev_word_size == 2)
        SwapEndianBuff(page.data(), static_cast<u32>(page.size()));
}

void BBMgr_ST_SKIP_BBT::MakeSpare(std::span<u8> page)
{
    dbgputs("BBMgr_ST_SKIP_BBT::MakeSpare\n");
    CalculateECC(page);
}

void BBMgr_ST_SKIP_BBT::CalculateECC(std::span<u8> page)
{
    dbgputs("BBMgr_ST_SKIP_BBT::CalculateECC\n");
    CodeHalves(page);
}

// Spreads the page into codewords of 1024 data bytes and 32 parity bytes. Half 1 moves from 1024
// .. 2047 to 1056 .. 2079, with its parity at 2080 .. 2111. A codeword that does not fit the page
// is left out, and bytes outside the codewords become 0xFF.
void BBMgr_ST_SKIP_BBT::CodeHalves(std::span<u8> page) const
{
    constexpr std::size_t kCodeword = kBch18DataBytes + kBch18ParityBytes;
    // A second buffer is needed because a shifted half overlaps the place it is read from.
    std::vector<u8> out(page.size(), 0xFF);
    const u32 halves = m_page_size / kBch18DataBytes;
    for (std::size_t c = 0; c < halves && kCodeword * (c + 1) <= page.size(); ++c) {
        const auto data = page.subspan(kBch18DataBytes * c).first<kBch18DataBytes>();
        std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(kCodeword * c));
        Ecc_bch_1kIn_Out32Byte(
            data, std::span<u8, kBch18ParityBytes>(out.data() + kCodeword * c + kBch18DataBytes, kBch18ParityBytes));
    }
    std::copy(out.begin(), out.end(), page.begin());
}

void BBMgr_ST_SKIP_BBT::SwapEndianBuff(u8* buf, u32 length)
{
    for (u32 i = 0; i + 1 < length; i += 2)
        std::swap(buf[i], buf[i + 1]);
}

void BBMgr_ST_SKIP_BBT::Flexmemcpy(u8* dst, const be16* src, u32 count, u32 width)
{
    // Width 0 stands for the device's own bus width; after that only 8 and 16 are accepted.
    if (width == 0)
        width = m_dev_width_bits;
    if (width != 8 && width != 16)
        ThrowError(553, kLineFlexmemcpy, kFile, "Flexmemcpy Error\n");
    BBTable_Flexmemcpy(dst, src, count, static_cast<u8>(width));
}

int BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark()
{
    m_FoundTableInDevice.fill(0);
    m_bb_info.fill(0);
    return 1;
}

// Two pages per block, from the device's last block downwards: index 0 is page 0 of block N - 1,
// index 1 its last page, index 2 page 0 of block N - 2.
int BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    block = static_cast<int>(m_dev_blocks - 1 - static_cast<u32>(index) / 2);
    page = index % 2 == 0 ? 0 : static_cast<int>(m_pages_per_blk - 1);
    return 1;
}

// Pages must arrive in index order. The even one of a pair is decoded as a table on trial, and the
// odd one, the signature page of the same block, decides whether those marks stay. An index out of
// range changes nothing.
int BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index < 0 || index >= BB_TableGetNumPages())
        return 1;
    // Index 0 starts a new search and drops the results of the one before.
    if (index == 0)
        BB_InitialHandleBBMark();
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        // Once a socket's table is found, later pages are passed over, so its marks stay as they
        // are.
        if (!Active(s) || m_FoundTableInDevice[socket])
            continue;
        HostBuffer<u8>& rb = m_readback[socket];
        const u8 bit = static_cast<u8>(1u << s);
        if (index % 2 == 0) {
            rb.fill(0xFF);
            Flexmemcpy(rb.get(), words[s], 0, 0);
            const u32 bytes = std::min(m_dev_blocks / 4, rb.size());
            // Each socket owns one bit of the entry: a block bad on sockets 0 and 2 ends up as 5.
            bbm::ForEachTwoBitBad(
                bytes, m_dev_blocks, [&rb](u32 j) { return u32{rb[j]}; },
                [&](u32 b, u32) { m_bb_info[b] = static_cast<u8>(m_bb_info[b] | bit); });
        } else {
            Flexmemcpy(rb.get(), words[s], 0, 0);
            // Only the main signature is accepted; a block with the mirror's counts as no table.
            if (std::equal(std::begin(kMainSignature), std::end(kMainSignature), rb.get())) {
                m_FoundTableInDevice[socket] = 1;
            } else {
                // Takes back the marks of this block's page 0 for this socket only; the other
                // sockets' bits stay.
                for (u8& v : m_bb_info.span())
                    v = static_cast<u8>(v & ~bit);
            }
        }
    }
    return 1;
}

// Answers true only when each active socket has a table and there is at least one such socket.
// `info` then receives one byte per device block, so it must hold m_dev_blocks bytes.
bool BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(u8* info)
{
    dbgputs("BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo\n");
    u8 with = 0, without = 0;
    for (int s = 0; s < 4; ++s) {
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        if (!Active(s)) {
            dbgprintf("Socket %d is not active !\n", dut);
        } else if (!FoundTable(s)) {
            dbgprintf("m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the signature, it's NEW.\n", s, dut);
            without = static_cast<u8>(without | (1u << s));
        } else {
            dbgprintf("m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's Re-PROGRAM.\n", s, dut);
            with = static_cast<u8>(with | (1u << s));
        }
    }
    if (with == 0)
        return false;
    // With tables on sockets 0 and 1 and none on socket 2, `with` is 3 and `without` is 4, which
    // is the mixed case below.
    if (without == 0) {
        if (!info)
            return false;
        std::memcpy(info, m_bb_info.get(), m_dev_blocks);
        return true;
    }
    dbgputs("The devices are mixed.\n");
    // In a mixed set the sockets that have a table are the ones reported, and the answer is false
    // whatever the report returns.
    m_prog_api_p->EventLogPost(strprintf("BYTE %d will to disable re-program ones\n", with).c_str());
    if (m_prog_api_p->SocketFailReport(AlgorithmTypes::OP_PROGRAM, with, 0, 1) == 0)
        dbgputs("Exception\n ");
    return false;
}
