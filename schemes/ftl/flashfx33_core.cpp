/*
 * Reserves the top of the device for replacements and builds, per socket, the header page data
 * that records them. Initialize sizes the reserved area and the buffers and sets the program list.
 * BadBlocksReadNotify then picks each socket's two header blocks, assigns replacements around them
 * and generates the header data, in that order, because each step reads the result of the one
 * before. BlockNumTranslate and PageDataGet afterwards serve block numbers and page data from that
 * state, while LayOwnPages rebuilds a header page around the header bytes of a device page.
 */
#include "schemes/ftl/flashfx33_core.h"

#include <algorithm>
#include <cstring>

#include "bbm/image_data.h"
#include "ecc/crc32.h"
#include "ecc/nand_sw_ecc.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace flashfx33 {

namespace {
constexpr u16 kLineNoMemory = 158;
constexpr u16 kLineNoHeaderBuffer = 301;
constexpr const char* kNoMemory = "NO enough memory gotten\n";
constexpr char kSignature[] = "dBBM5.00";
// The CRC takes the slot that map entry 0 would have: entry k lies at 44 + 4 * k, and the entries
// written start at k = 1.
constexpr u32 kCrcOffset = 44;
constexpr u32 kNoReplacement = 0xFFFFFFFF; // a bad block without a device block

// The smallest b >= 1 with 2^b >= bytes.
u8 Log2Ceil(u32 bytes)
{
    u8 b = 1;
    while (b < 32 && (u64{1} << b) < bytes)
        ++b;
    return b;
}
} // namespace

void Ffx33Core::Initialize()
{
    const u32 D = m_dev_blocks;
    u32 M = D * m_variant.reserve_per_1024 / 1024;
    u32 max_allowed = 0;
    // A configured limit replaces the proportional size only when it is below the device's block
    // count, so that D - M stays above 0.
    if (m_prog_api_p->SFValueGet("BB: max allowed", &max_allowed) && max_allowed < D)
        M = max_allowed;
    m_blk_bad_max = M;
    // The two extra blocks enlarge the map and the sizes stored in the header; the searches for
    // header and replacement blocks are bounded by D - M alone.
    m_ReservedAreaBlocks = M + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", M, M + 2);
    m_SerialNumber = 0;
    m_prog_api_p->SFValueGet("Serial Number", &m_SerialNumber);
    ReadSchemeSettings();
    dbgprintf("Serial Number = 0x%X\n", m_SerialNumber);
    BadBlockMgr::Initialize();

    // One 4-byte map entry per reserved block follows the fixed fields: M = 40 gives 42 blocks and
    // 4 * 42 + 48 = 216 bytes. The last entry, k = 42, starts at 44 + 168 = 212 and ends exactly
    // there.
    m_HeaderBufLen = 4 * m_ReservedAreaBlocks + kHeaderFixedBytes;
    // Replacements stay inside the reserved area, so every map entry lies in the header data;
    // the buffer holds a page behind it, which the header pages read up to.
    const u64 bytes = u64{m_HeaderBufLen} + m_dev_page_sz_bytes;
    for (int s = 0; s < 4; ++s) {
        if (m_HeaderBuf_p[s].empty())
            m_HeaderBuf_p[s].assign(bytes, 0xFF);
        if (m_PageBuf_p[s].empty())
            m_PageBuf_p[s].assign(m_dev_page_sz_bytes, 0xFF);
        if (m_HeaderBuf_p[s].empty() || m_PageBuf_p[s].empty())
            ThrowError(553, kLineNoMemory, m_variant.file, kNoMemory);
    }

    const u32 header = HeaderLogicalBlock();
    if (m_img_blocks < D)
        m_prog_api_p->EventLogPost(
            strprintf("WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                      "Please note the block#%dth within your data file have to be empty, otherwise this BBM "
                      "CANNOT work properly!\n",
                      static_cast<int>(m_img_blocks), static_cast<int>(D), static_cast<int>(header))
                .c_str());
    m_prog_api_p->EventLogPost(strprintf("Please note the blocks from #%d to #%d of data file will be truncated as "
                                         "this is bad block reserved area!\n",
                                         static_cast<int>(D - M), static_cast<int>(D - 1))
                                   .c_str());
    for (u32 i = 0; i < M; ++i) {
        const u32 h = D - 1 - i;
        // The logical header block can lie inside the truncated range and must stay selected,
        // since its program pass is what carries the header page. Block numbers beyond the image
        // are left untouched.
        if (h < m_img_blocks && h != header)
            m_prog_api_p->SectorSelectSet(1, h, false);
    }
    m_prog_api_p->SectorSelectSet(1, header, true);
    m_prog_api_p->SectorSelectCommit();
    m_prog_api_p->EventLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

u32 Ffx33Core::FindGoodBlock(int s, u32 candidate, bool from_end, bool at_bottom, const char* text, bool& stop)
{
    const std::span<const BadBlkTable> list = BadBlockList(s);
    const u32 bottom = m_dev_blocks - m_blk_bad_max;
    while (!list.empty()) {
        bool lowered = false;
        // The candidate moves during the pass, so a later entry is compared with the lowered
        // value. With 1022 and 1023 listed in that order and candidate 1023, a pass from the end
        // reaches 1021 at once; a pass from the front stops at 1022 and needs another. The search
        // ends after a pass that lowers nothing.
        const auto step = [&](const BadBlkTable& e) {
            if (e.dwBadBlock == candidate) {
                --candidate;
                lowered = true;
            }
        };
        if (from_end)
            std::for_each(list.rbegin(), list.rend(), step);
        else
            std::for_each(list.begin(), list.end(), step);
        if (!lowered)
            break;
        if (at_bottom ? candidate >= bottom : candidate > bottom)
            continue;
        m_prog_api_p->EventLogPost(strprintf(text, s).c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            stop = true;
        // The failed candidate is still returned. Unless the host asks to stop, the caller goes on
        // with it and the other sockets are still evaluated.
        break;
    }
    return candidate;
}

void Ffx33Core::FindHeaderBlocks(int s, bool& stop)
{
    const char* const kFirstFailed = "FAILED to found m_HeaderPhyBlockNext at dut%d";
    const char* const kSecondFailed = "FAILED to found m_HeaderPhyBlock at dut%d";
    const bool top = m_variant.header_on_top;
    // The first block searched is the highest good block, the second the next one below it.
    u32& first = top ? m_HeaderPhyBlock[s] : m_HeaderPhyBlockNext[s];
    u32& second = top ? m_HeaderPhyBlockNext[s] : m_HeaderPhyBlock[s];
    // This search has to end above D - M, which leaves at least one reserved block for the second
    // search; that one may end on D - M itself.
    first = FindGoodBlock(s, m_dev_blocks - 1, top, false, kFirstFailed, stop);
    second = first - 1;
    if (!stop)
        second = FindGoodBlock(s, second, top, true, kSecondFailed, stop);
}

void Ffx33Core::Replace(int s, bool& stop)
{
    // Walks t down from the device's top, one step per bad block to be replaced, so no reserved
    // block is handed out twice. The header blocks must be known already, as t steps over them.
    // With D = 1024, M = 20, bad blocks 5 and 1022 and header blocks 1023 and 1021, t passes 1023,
    // 1022 and 1021, and block 5 gets 1020, while 1022 keeps its own number.
    const std::size_t n = BadBlockList(s).size();
    BadBlkTable* const list = m_bad_blk_table_p[s];
    const u32 bottom = m_dev_blocks - m_blk_bad_max;
    u32 t = m_dev_blocks;
    for (std::size_t j = 0; j < n; ++j) {
        const u32 bad = list[j].dwBadBlock;
        if (bad > bottom) {
            list[j].dwReplaceBlock = bad; // stays in place inside the reserved area
            continue;
        }
        --t;
        u32 before;
        // Stepping past a bad block can land on a header block and the reverse, so the checks
        // repeat until a whole round leaves t unchanged.
        do {
            before = t;
            if (t == m_HeaderPhyBlockNext[s])
                --t;
            if (t == m_HeaderPhyBlock[s])
                --t;
            for (std::size_t k = n; k-- > 0;)
                if (list[k].dwBadBlock == t)
                    --t;
        } while (t != before);
        // A replacement below the reserved area would be a user block that carries image
        // data of its own: the socket has run out of reserved blocks. Its remaining bad blocks
        // get no device block.
        if (t < bottom) {
            m_prog_api_p->EventLogPost(strprintf("FAILED to found replacement block at dut%d", s).c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            // Entries before j keep the replacements they already have; only the rest of the list
            // is settled here, so that no entry is left with an unset value.
            for (std::size_t k = j; k < n; ++k)
                list[k].dwReplaceBlock = list[k].dwBadBlock > bottom ? list[k].dwBadBlock : kNoReplacement;
            return;
        }
        list[j].dwReplaceBlock = t;
    }
}

bool Ffx33Core::BadBlocksReadNotify()
{
    // The base class goes first, and its request to stop ends the evaluation before any header
    // block is chosen.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (int s = 0; s < 4 && !stop; ++s) {
        FindHeaderBlocks(s, stop);
        if (!stop && !BadBlockList(s).empty())
            Replace(s, stop);
    }
    // The header data is generated only after all four sockets are settled, since it stores their
    // header blocks and replacements.
    return stop ? true : BMPBufferGenerate() != 0;
}

void Ffx33Core::PutMapEntry(std::vector<u8>& buffer, u32 block, u32 value) const
{
    const u64 k = m_dev_blocks - u64{block}; // entry k describes device block D - k
    const u64 at = kCrcOffset + 4 * k;
    // The range check drops kNoReplacement, whose k has wrapped, and keeps k at 1 or more, so an
    // entry cannot overwrite the CRC field. With D = 1024, block 1020 is entry 4 at offset 60.
    if (block < m_dev_blocks && at + 4 <= buffer.size())
        store_le32(buffer.data() + at, value);
}

int Ffx33Core::BMPBufferGenerate()
{
    const u32 D = m_dev_blocks, R = m_ReservedAreaBlocks;
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& b = m_HeaderBuf_p[s];
        if (b.empty())
            ThrowError(553, kLineNoHeaderBuffer, m_variant.file, kNoMemory);
        // Cleared whole: nothing of an earlier build survives.
        std::fill(b.begin(), b.end(), u8{0xFF});
        u8* h = b.data();
        std::memcpy(h, kSignature, 8);
        store_le32(h + 8, m_SerialNumber);
        store_le32(h + 12, 12);
        store_le16(h + 16, static_cast<u16>(m_pages_per_blk));
        h[18] = Log2Ceil(m_mainarea_sz_bytes);
        h[19] = 0;
        store_le16(h + 20, static_cast<u16>(R));
        store_le16(h + 22, 0);
        store_le32(h + 24, D - R);
        store_le32(h + 28, R);
        store_le32(h + 32, 1);
        store_le32(h + 36, m_HeaderPhyBlockNext[s] & 0x00FFFFFF); // byte 39 is 0
        store_le32(h + 40, 0);
        store_le32(h + kCrcOffset, 0);
        // The entry belongs to the replacing block and names the bad block it stands for; a bad
        // block kept in place inside the reserved area names itself.
        for (const BadBlkTable& e : BadBlockList(s))
            PutMapEntry(b, e.dwReplaceBlock, e.dwBadBlock & kNumberMask);
        for (u32 header : {m_HeaderPhyBlock[s], m_HeaderPhyBlockNext[s]})
            PutMapEntry(b, header, (header & kNumberMask) | kHeaderFlag);
        // The CRC runs over the header with its own field still 0, so it has to follow the last
        // map entry and precede the byte swap.
        store_le32(h + kCrcOffset, ecc::crc32_reflected({h, m_HeaderBufLen}, 0xFFFFFFFF, true));
        BBMgr_SwapEndian(h, m_HeaderBufLen, nullptr, 0);
    }
    return 0;
}

void Ffx33Core::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The header block is tested before the bad block list, because its position comes from the
    // header search and not from a replacement entry. Results can differ between sockets.
    if (logical == HeaderLogicalBlock()) {
        for (int s = 0; s < 4; ++s)
            physical[s] = m_HeaderPhyBlock[s];
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", physical[0], physical[1],
                  physical[2], physical[3]);
        return;
    }
    for (int s = 0; s < 4; ++s) {
        const BadBlkTable* e = bbm::find_entry(BadBlockList(s), logical);
        // A bad block that found no replacement yields 0xFFFFFFFF here, which is not a device
        // block number.
        physical[s] = e ? e->dwReplaceBlock : logical;
    }
}

void Ffx33Core::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (!IsHeaderPage(block, page))
        return;
    // Serial number aside, each socket has its own map and CRC, so the four sockets cannot share
    // one page.
    mode = DATA_MODE_PER_SOCKET;
    const u32 P = m_mainarea_sz_bytes;
    for (int s = 0; s < 4; ++s) {
        // Copying the whole page first keeps the image's spare bytes and leaves the base class's
        // buffer unmodified when the header goes in.
        std::copy_n(data[s], m_dev_page_sz_bytes, m_PageBuf_p[s].begin());
        // On the last header page this reads beyond the header data into the 0xFF bytes allocated
        // behind it.
        std::copy_n(m_HeaderBuf_p[s].begin() + std::size_t{page} * P, P, m_PageBuf_p[s].begin());
        data[s] = m_PageBuf_p[s].data();
    }
}

void Ffx33Core::StoreSpareSignature(std::span<u8> spare) const
{
    const bool small = m_mainarea_sz_bytes == 512;
    // Both placements leave the bad block mark free: byte 5 on 512-byte main areas, byte 0 on the
    // others.
    std::copy(std::begin(kSpareSignature), std::end(kSpareSignature), spare.begin() + (small ? 0 : 2));
    spare[small ? 4 : 1] = kSpareSignatureTag;
}

void Ffx33Core::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    const u32 P = m_mainarea_sz_bytes;
    // Passing the logical header block makes this test the page number alone; the device block is
    // tested separately against the reserved area's range.
    if (!IsHeaderPage(HeaderLogicalBlock(), page) || block >= m_dev_blocks ||
        m_dev_blocks - block > m_ReservedAreaBlocks || device.size() != m_dev_page_sz_bytes || P > device.size() ||
        m_page_sz_bytes > device.size())
        return;
    std::vector<u8> built = bbm::ImagePage(*m_prog_api_p, HeaderLogicalBlock(), page, m_pages_per_blk, m_page_sz_bytes);
    built.resize(m_dev_page_sz_bytes, 0xFF);
    // The page test guarantees page * P is at most the header length, so the subtraction cannot
    // wrap. A 216-byte header on a 2048-byte main area takes 216 bytes and leaves 1832 erased.
    const u32 header = std::min(P, m_HeaderBufLen - page * P);
    const std::span<const u8> data = device.Take(0, header);
    std::fill_n(built.begin(), P, u8{0xFF});
    std::copy(data.begin(), data.end(), built.begin());
    // Signature check and spare bytes work in the header's byte order, so the page is swapped here
    // and swapped back before it is laid.
    BBMgr_SwapEndian(built.data(), m_page_sz_bytes, nullptr, 0);
    // Only page 0 holds the signature; without it nothing is added to `laid`.
    if (page == 0 && (header < 8 || !std::equal(kSignature, kSignature + 8, built.begin())))
        return;
    AddHeaderSpare(built);
    BBMgr_SwapEndian(built.data(), m_page_sz_bytes, nullptr, 0);
    laid.push_back(std::move(built));
}

void Ffx33Core::RefuseCodesOnMark(u32 first, u32 count, u16 line, const char* file) const
{
    const u32 mark = SpareMarkByte();
    // Codes occupy first to first + count - 1. With the mark at byte 5, first = 3 and count = 3
    // are refused, first = 6 is accepted. The 64-bit sum keeps a huge offset from wrapping past
    // the test.
    if (first <= mark && u64{mark} < u64{first} + count)
        ThrowError(553, line, file,
                   strprintf("The value %d of [ECC store from] puts ECC bytes on the bad block mark (spare byte %d)",
                             static_cast<int>(first), static_cast<int>(mark))
                       .c_str());
}

void Ffx33Core::StoreSectorCodes(std::span<u8> page, u32 first) const
{
    const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
    for (u32 k = 0; k < m_mainarea_sz_bytes / 512; ++k) {
        const auto code = ecc::NANDSwEccStored(ecc::NANDCalcSwEcc(page.subspan(512 * k, 512)));
        // A 2048-byte main area has four sectors, so first = 8 fills spare bytes 8 to 19. The copy
        // has no bounds check: the spare area must hold three bytes per sector from `first` on.
        std::copy(code.begin(), code.end(), spare.begin() + first + 3 * k);
    }
}

} // namespace flashfx33
