/*
 * Reads a partition table from the image header, decides which logical blocks the job writes, and
 * maps them to good device blocks socket by socket. Initialize does the image-dependent work once:
 * table, selection, buffers, template pages. BadBlocksReadNotify then rebuilds the maps after a
 * scan, and BlockNumTranslate and PageDataGet answer from them. Logical blocks run in the order
 * header, image data, blank ranges; m_tot_real_img_blks marks the end of the data and
 * m_tot_img_blks the end of the blank ranges. A map entry of kNoBlock means the socket gets
 * nothing for that block.
 */
#include "schemes/ubi/ubi_core.h"

#include <algorithm>
#include <limits>

#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace ubi {

namespace {
constexpr u16 kLineNoPartitions = 171;
constexpr u16 kLineTooManyPartitions = 173;
constexpr u16 kLineInvalidTable = 187;
constexpr u16 kLineDataPastDevice = 188;
constexpr u16 kLinePartitionPastDevice = 189;
constexpr u16 kLinePartitionOverlap = 190;
constexpr u16 kLineStartPastImage = 214;
constexpr u16 kLineEndPastImage = 216;
constexpr u16 kLineNoMemory = 240;
constexpr u16 kLineShortRead = 262;
constexpr u16 kLineEndPastDevice = 318;

constexpr const char* kNoPartitions = "Image Error: Number of Partitions set to 0.";
constexpr const char* kTooManyPartitions = "Image Error: Number of Partitions over 15.";
constexpr const char* kInvalidTable = "Image Error: Partition table is not valid.";
constexpr const char* kNoMemory = "Malloc is not successful.";
constexpr const char* kShortRead = "Image Error: UBI header could not be read.";
// Filled with the partition's index, counted from 0, and what SocketNumChange returns for the
// socket index plus 1.
constexpr const char* kShortage = "Not enough blocks in partition %d on SKT %d \n";
} // namespace

// Callers have no path of their own after a failed check, so this must not come back to them. Code
// 32 goes through ExcErrorMsg first.
void UbiPartitionScheme::Fail(u32 code, u16 line, const char* message) const
{
    if (code == 32)
        ExcErrorMsg(code, line, m_variant.file, message);
    ThrowError(code, line, m_variant.file, message);
}

// A buffer that is already held is kept, so calling this again neither reallocates nor clears it;
// callers fill the contents themselves.
template <class T>
void UbiPartitionScheme::Reserve(HostBuffer<T>& buffer, u32 count)
{
    if (!buffer && !buffer.reserve(m_prog_api_p, count))
        Fail(553, kLineNoMemory, kNoMemory);
}
// The element types the schemes' units reserve: the units see only the declaration.
template void UbiPartitionScheme::Reserve<u8>(HostBuffer<u8>&, u32);

// Fills all of `out` or fails with error 552. `out` must not be empty, because buf_last points at
// its last byte.
void UbiPartitionScheme::ReadImage(u64 offset, std::span<u8> out)
{
    // ImageBufGet takes a 32-bit offset; without this check the cast below would wrap and read
    // from the wrong place.
    if (offset > std::numeric_limits<u32>::max())
        Fail(552, kLineShortRead, kShortRead);
    ImagePageInfo dst;
    dst.beg_data_p = out.data();
    dst.buf_last = out.data() + out.size() - 1;
    const u32 got = m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, static_cast<u32>(out.size()));
    if (got < out.size())
        Fail(552, kLineShortRead, kShortRead);
}

// The 1 added to LStart steps over the header block in front of the partitions. With LStart 4 and
// blocks of 135168 bytes the read starts at 675840 plus kImageSeqOffset. The product is 64-bit, so
// an oversized offset reaches ReadImage's range check unwrapped.
ImageSeq UbiPartitionScheme::ReadImageSeq(u32 i, u64 block_bytes)
{
    ImageSeq seq{};
    ReadImage((u64{m_UbiPart[i].LStart} + 1) * block_bytes + kImageSeqOffset, seq);
    return seq;
}

// Covers `first` up to but not including `end`; an empty range changes no block but still commits.
void UbiPartitionScheme::Select(u32 first, u32 end, bool selected)
{
    for (u32 b = first; b < end; ++b)
        m_prog_api_p->SectorSelectSet(1, b, selected);
    m_prog_api_p->SectorSelectCommit();
}

void UbiPartitionScheme::ReadHeader()
{
    std::array<u8, 4> count;
    ReadImage(kCountOffset, count);
    m_num_partitions = load_le32(count.data());
    std::array<u8, kTableBytes> table;
    ReadImage(kTableOffset, table);
    ReadImage(kFlagsOffset, IsUBIFS);
    if (m_dev_word_size == 2)
        SwapPairs(table);

    // The count is checked before DecodeTable uses it to fill m_UbiPart, and the later checks rely
    // on the decoded entries.
    if (m_num_partitions == 0)
        Fail(553, kLineNoPartitions, kNoPartitions);
    if (m_num_partitions > kMaxPartitions)
        Fail(553, kLineTooManyPartitions, kTooManyPartitions);
    m_parts_used = DecodeTable(table, m_num_partitions, m_UbiPart);
    if (!TableValid(std::span(m_UbiPart).first(m_parts_used), m_HeaderBlks, m_img_blocks))
        Fail(553, kLineInvalidTable, kInvalidTable);
    // A partition's image and blank blocks take its good blocks from PStart on: device blocks
    // it names past the device's end would fail the program in every socket.
    for (u32 i = 0; i < m_parts_used; ++i)
        if (u64{m_UbiPart[i].PStart} + m_UbiPart[i].PSize > m_dev_blocks)
            Fail(553, kLinePartitionPastDevice,
                 strprintf("Image Error: Partition %u exceeds device size.", static_cast<unsigned>(i)).c_str());
    // A partition's image blocks are laid out up to their logical end in every socket, which
    // must lie below the device's block count: one that does not would stop every power-up.
    for (u32 i = 0; i < m_parts_used; ++i)
        if (u64{m_HeaderBlks} + m_UbiPart[i].LStart + m_UbiPart[i].LSize >= m_dev_blocks)
            Fail(553, kLineDataPastDevice,
                 strprintf("Image Error: the data of partition %u (LStart %u, LSize %u) reaches the device's last "
                           "block.",
                           static_cast<unsigned>(i), m_UbiPart[i].LStart, m_UbiPart[i].LSize)
                     .c_str());
    // Two partitions naming the same device block would each put image blocks there.
    for (u32 i = 0; i < m_parts_used; ++i)
        for (u32 j = i + 1; j < m_parts_used; ++j)
            if (Overlap(m_UbiPart[i], m_UbiPart[j]))
                Fail(553, kLinePartitionOverlap, "Partition overlap.");
    // Adds to the header blocks that Initialize put into m_tot_img_blks. With 1 header block and
    // LSize 10 and 20 the total becomes 31, the first logical block behind the image data.
    for (u32 i = 0; i < m_parts_used; ++i) {
        const UbiPartInfo& p = m_UbiPart[i];
        m_tot_img_blks += p.LSize;
        dbgprintf("UBI partition %u: LStart %u LSize %u PStart %u PSize %u UBIFS %u\n", i, p.LStart, p.LSize,
                  p.PStart, p.PSize, IsUBIFS[i]);
    }
}

// The order of the selections matters, since a later one overrides an earlier one. Partitions that
// are not UBIFS get no blank range and keep the selection they had, except where the header or
// tail step touches them.
void UbiPartitionScheme::SelectPartitions()
{
    Select(0, std::min(m_variant.header_deselected, m_img_blocks), false);
    for (u32 i = 0; i < m_parts_used; ++i) {
        if (!IsUbifs(i))
            continue;
        const UbiPartInfo& p = m_UbiPart[i];
        Select(m_HeaderBlks + p.LStart, m_HeaderBlks + p.LStart + p.LSize, true);
        // The blank range takes the partition's blocks that the image does not fill, and starts
        // where the previous range ended. PSize - LSize is unsigned, so LSize must not exceed
        // PSize.
        const u32 dwSt = m_tot_img_blks;
        u64 dwEnd = u64{dwSt} + (p.PSize - p.LSize);
        // With 100 image blocks, a start of 90 and 20 blank blocks, the end 110 is cut to 100.
        // Block 0 is selected as well, to stand for a block that was cut.
        if (m_variant.clip_blank_range && dwEnd > m_img_blocks) {
            m_BlankRangeClipped = true;
            Select(0, 1, true);
            dwEnd = m_img_blocks;
        }
        // The blank ranges lie in the image range behind the image data: one that starts past
        // it (behind a range cut at its end) or, where ranges are not cut, reaches its last
        // block is refused whatever the sockets hold.
        if (dwSt >= m_img_blocks)
            Fail(553, kLineStartPastImage,
                 strprintf("Image Error: the blank range of partition %u starts at logical block %u, past the image "
                           "range's last block %u.",
                           static_cast<unsigned>(i), dwSt, m_img_blocks - 1)
                     .c_str());
        // An end equal to the image block count is refused too: with 100 image blocks a range may
        // end at 99 at the latest, which leaves logical block 99 outside it.
        if (!m_variant.clip_blank_range && dwEnd >= m_img_blocks)
            Fail(553, kLineEndPastImage,
                 strprintf("Image Error: the blank range of partition %u (logical blocks %u to %llu) reaches the image "
                           "range's last block %u.",
                           static_cast<unsigned>(i), dwSt, static_cast<unsigned long long>(dwEnd - 1),
                           m_img_blocks - 1)
                     .c_str());
        m_Blank_info[i] = {dwSt, static_cast<u32>(dwEnd)};
        dbgprintf("UBI blank range %u: %u .. %u\n", i, dwSt, static_cast<u32>(dwEnd));
        Select(dwSt, static_cast<u32>(dwEnd), true);
        // Adds the full length even if the range was cut. The total then lies past the image
        // range, so a further UBIFS partition fails the start check above.
        m_tot_img_blks += p.PSize - p.LSize;
    }
    if (m_variant.tail_deselected && m_tot_img_blks < m_img_blocks)
        Select(m_tot_img_blks, m_img_blocks, false);
    // Comes last so that it wins over the header deselection: with header_deselected 2, blocks 0
    // and 1 are dropped and only block 0 comes back.
    if (m_variant.block0_selected && m_img_blocks > 0)
        Select(0, 1, true);
}

// The steps depend on each other: the page size is checked before buffers are sized by it, the
// totals are reset before ReadHeader adds to them, and the table must be read before selection and
// templates.
void UbiPartitionScheme::Initialize()
{
    BadBlockMgr::Initialize();
    CheckPageSize();
    std::fill(std::begin(m_Blank_info), std::end(m_Blank_info), BlankRange{0, 0});
    blankdatacheck = currentblocknum = 0;
    m_HeaderBlks = kHeaderBlocks;
    m_tot_img_blks = m_HeaderBlks;
    ReadHeader();
    // Taken between the two calls because SelectPartitions goes on to add the blank ranges to
    // m_tot_img_blks.
    m_tot_real_img_blks = m_tot_img_blks;
    SelectPartitions();

    for (HostBuffer<u32>& map : m_dwBlockMap) {
        Reserve(map, m_img_blocks);
        // Until a scan has filled the maps, every block translates to kNoBlock.
        map.fill(kNoBlock);
    }
    AllocateExtras();
    for (u32 i = 0; i < m_parts_used; ++i) {
        if (!IsUbifs(i) || m_TemplatePage_p[i])
            continue;
        Reserve(m_TemplatePage_p[i], m_page_sz_bytes);
        // BuildTemplate may write only part of the page; the bytes it leaves alone stay 0xFF.
        m_TemplatePage_p[i].fill(0xFF);
        BuildTemplate(i, m_TemplatePage_p[i].span());
    }
    // The slot behind the partitions' templates holds an all-0xFF page, which Empty compares
    // against.
    if (!m_TemplatePage_p[kMaxPartitions]) {
        Reserve(m_TemplatePage_p[kMaxPartitions], m_page_sz_bytes);
        m_TemplatePage_p[kMaxPartitions].fill(0xFF);
    }
}

// Partition i uses header page i + 1, so page 0 is passed over. With a stride of 2112, partition 2
// reads from offset 6336; a stride of 0 means the device's own page size.
void UbiPartitionScheme::BuildTemplate(u32 i, std::span<u8> page)
{
    const u32 stride = m_variant.template_stride ? m_variant.template_stride : m_page_sz_bytes;
    ReadImage(u64{stride} * (i + 1), page);
}

// Needs the finished bad-block lists. Each socket's map is cleared first, so nothing remains from
// the device before it. MapSocketAfter runs last and can therefore replace entries laid here, such
// as that of block 0.
void UbiPartitionScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s) {
        const std::span<const BadBlkTable> list = BadBlockList(s);
        const std::span<u32> map = m_dwBlockMap[s].span();
        std::fill(map.begin(), map.end(), kNoBlock);
        MapSocketBefore(s);
        for (u32 i = 0; i < m_parts_used; ++i) {
            const UbiPartInfo& p = m_UbiPart[i];
            // A partition with PSize 20 and LSize 15 can lose 5 blocks; a sixth bad one fails the
            // socket. The mapping still goes on for the remaining partitions.
            if (p.PSize - p.LSize < CountBad(list, p.PStart, p.PSize)) {
                m_prog_api_p->EventLogPost(strprintf(kShortage, static_cast<int>(i),
                                                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                               .c_str());
                // The socket is passed as a bit mask, so index 2 becomes 4.
                m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            }
            const u32 first = m_HeaderBlks + p.LStart;
            if (first + p.LSize >= m_dev_blocks)
                Fail(32, kLineEndPastDevice, "assert failed: endPart<m_dev_blocks");
            for (u32 j = 0; j < p.LSize; ++j)
                map[first + j] = GoodBlock(list, p, j);
        }
        for (u32 i = 0; i < m_parts_used; ++i) {
            const BlankRange& r = m_Blank_info[i];
            // The blank blocks continue the partition's count behind its image blocks: with LSize
            // 15 and a range starting at 90, block 92 asks for index 17. Partitions without a
            // range hold 0 to 0 and are passed over.
            for (u32 b = r.start; b < r.end && b < map.size(); ++b)
                map[b] = BlankBlock(list, m_UbiPart[i], m_UbiPart[i].LSize + (b - r.start));
        }
        MapSocketAfter(s);
    }
}

// The base evaluation comes first. If it asks to stop, the maps keep their old contents; the page
// state is reset either way, so the next job starts without a remembered block.
bool UbiPartitionScheme::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        MapBlocks();
    blankdatacheck = currentblocknum = 0;
    return stop;
}

// A block beyond the map is answered with kNoBlock instead of being read out of range.
void UbiPartitionScheme::BlockNumTranslate(u32 block, u32 physical[4])
{
    for (int s = 0; s < 4; ++s)
        physical[s] = block < m_dwBlockMap[s].size() ? m_dwBlockMap[s][block] : kNoBlock;
}

// `page` must point to a full device page, spare area included; a single byte other than 0xFF
// makes it not empty.
bool UbiPartitionScheme::Empty(const u8* page) const
{
    return std::equal(page, page + m_page_sz_bytes, m_TemplatePage_p[kMaxPartitions].get());
}

// All mapped sockets share one template buffer. The mode stays as the caller set it while all four
// are mapped, and turns to per-socket at the first unmapped one. `block` must lie inside the map.
void UbiPartitionScheme::TemplateForSockets(u32 i, u32 block, DATA_MODE_E& mode, u8* data[4], bool per_socket) const
{
    if (per_socket)
        mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        if (m_dwBlockMap[s][block] != kNoBlock) {
            data[s] = m_TemplatePage_p[i].get();
        } else {
            data[s] = nullptr;
            mode = DATA_MODE_PER_SOCKET;
        }
    }
}

// Replaces image pages that are blank in UBIFS partitions. It keeps state between calls, so page 0
// of a block has to be asked for before its other pages.
void UbiPartitionScheme::PartitionPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block < m_tot_real_img_blks) {
        for (u32 i = 0; i < m_parts_used; ++i) {
            const UbiPartInfo& p = m_UbiPart[i];
            if (!IsUbifs(i) || block < m_HeaderBlks + p.LStart || block - m_HeaderBlks - p.LStart >= p.LSize)
                continue;
            // A request for another block drops the remembered one, so its later pages are not
            // suppressed by mistake.
            if (currentblocknum != block)
                blankdatacheck = currentblocknum = 0;
            // An empty page 0 marks the whole block as blank. If block 12 starts with an all-0xFF
            // page, it gets the template, and its pages 1 onward are left out without being looked
            // at.
            if (page == 0 && Empty(data[0])) {
                data[0] = m_TemplatePage_p[i].get();
                blankdatacheck = 1;
                currentblocknum = block;
            }
            if (blankdatacheck == 1 && currentblocknum == block && page != 0)
                data[0] = nullptr;
            // A socket without a device block gets nothing, the others the page chosen.
            const auto unmapped = [&](int s) { return m_dwBlockMap[s][block] == kNoBlock; };
            // One unmapped socket is enough to leave gang mode, since a single shared page could
            // not exclude it.
            if (unmapped(0) || unmapped(1) || unmapped(2) || unmapped(3)) {
                mode = DATA_MODE_PER_SOCKET;
                u8* const chosen = data[0];
                for (int s = 0; s < 4; ++s)
                    data[s] = unmapped(s) ? nullptr : chosen;
            }
        }
    } else if (block <= m_tot_img_blks) {
        for (u32 i = 0; i < m_parts_used; ++i) {
            if (!IsUbifs(i) || !m_Blank_info[i].holds(block))
                continue;
            // In a blank range only page 0 carries something, and only where the image's page
            // there is empty.
            if (page == 0 && Empty(data[0]))
                TemplateForSockets(i, block, mode, data);
            else
                data[0] = nullptr;
        }
    }
}

bool UbiPartitionScheme::InBlankRange(u32 block) const
{
    for (u32 i = 0; i < m_parts_used; ++i)
        if (IsUbifs(i) && m_Blank_info[i].holds(block))
            return true;
    return false;
}

// Answers from the image alone, without the state PartitionPageData keeps, so pages can be asked
// about in any order. Page 0 of an image data block is answered false even where the template
// takes its place.
bool UbiPartitionScheme::ImagePageReplaced(u32 block, u32 page)
{
    if (block >= m_tot_real_img_blks)
        return block <= m_tot_img_blks && InBlankRange(block);
    if (page == 0)
        return false;
    for (u32 i = 0; i < m_parts_used; ++i) {
        const UbiPartInfo& p = m_UbiPart[i];
        if (!IsUbifs(i) || block < m_HeaderBlks + p.LStart || block - m_HeaderBlks - p.LStart >= p.LSize)
            continue;
        // Reads page 0 again because that page decides whether the later pages of the block are
        // left out.
        const std::vector<u8> first = bbm::ImagePage(*m_prog_api_p, block, 0, m_pages_per_blk, m_page_sz_bytes);
        return Empty(first.data());
    }
    return false;
}

// Offers the template of each partition that may own this device block. Neighbouring partitions
// can both qualify, because TemplateBlock widens each range, so several pages may be added.
void UbiPartitionScheme::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                     std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || device.size() != m_page_sz_bytes)
        return;
    for (u32 i = 0; i < m_parts_used; ++i) {
        const UbiPartInfo& p = m_UbiPart[i];
        if (!IsUbifs(i) || !m_TemplatePage_p[i] || !TemplateBlock(p, block))
            continue;
        const std::span<const u8> t = m_TemplatePage_p[i].span();
        laid.emplace_back(t.begin(), t.end());
    }
}

// Bad blocks can push a partition's blocks beyond its end, so the range grows by the maximum
// bad-block count. With PStart 100, PSize 50 and a maximum of 20, blocks 100 to 169 qualify. The
// sum is 64-bit so that it cannot wrap.
bool UbiPartitionScheme::TemplateBlock(const UbiPartInfo& p, u32 block) const
{
    return block >= p.PStart && u64{block} < u64{p.PStart} + p.PSize + m_blk_bad_max;
}

// The base call must come first, since PartitionPageData judges and replaces the page it put into
// `data`.
void UbiPartitionScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    PartitionPageData(block, page, mode, data);
}

} // namespace ubi
