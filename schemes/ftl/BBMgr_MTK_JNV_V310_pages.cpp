// What BBMgr_MTK_JNV_V310 hands out per page (control pages rebuilt per socket, FS region
// copies, the remark page, everything in the sector layout) and its part in the bad-block scan.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/BBMgr_MTK_JNV_V310.h"
#include "schemes/ftl/mtk_v310_codes.h"

using namespace mtk::v310;

namespace {
// Supplies the page contents a socket is programmed with and judges the marks read back from it.
// PageDataGet takes the image's page, lets BuildPage patch a copy of it per socket, then converts
// the result to the sector layout and renews its parity; logical block 0 gets the remark page
// instead. BuiltBytes mirrors the field offsets of the Make* builders, so a change in one needs
// the same change in the other. The Lay* methods go the opposite way, working out from a page read
// off a device which pages this job could have put there. In the scan, BB_MarkAnalyzePageResult
// stores compare results per block, and BB_GetBadBlockInfo then classifies each socket from them.
constexpr u16 kLineAlgo = 1290;
constexpr u16 kLineWidthScan = 1344;
constexpr u16 kLineParam = 1371;
// 67 words of 4 bytes end at 0x10C, exactly where the sum is stored, so the sum covers everything
// before it and never itself.
constexpr u32 kSpaceWords = 67;
constexpr u32 kSpaceSum = 0x10C;
// The sector bytes the parity shares and leaves: byte 526 (its upper half) and byte 527.
constexpr u32 kKeptBitsAt = 526;
} // namespace

// A field reads little-endian on the device: on a 16-bit bus the pages are pair-exchanged
// on their way out, so the field is stored with its byte pairs exchanged.
void BBMgr_MTK_JNV_V310::PutField(std::span<u8> page, u32 offset, u32 value) const
{
    // A field that would cross the end of the main area is dropped silently, so the builders can
    // loop over records without checking the page size. The u64 cast keeps a large offset from
    // wrapping past the test.
    if (u64{offset} + 4 > m_mainarea_sz_bytes || offset + 4 > page.size())
        return;
    u8* p = &page[offset];
    store_le32(p, value);
    // 0x11223344 is laid as 44 33 22 11 on an 8-bit bus and as 33 44 11 22 on a 16-bit one.
    if (m_dev_word_size == 2) {
        std::swap(p[0], p[1]);
        std::swap(p[2], p[3]);
    }
}

// Inverse of PutField, undoing the same pair exchange. It has no range check: the caller must keep
// offset + 3 inside the page.
u32 BBMgr_MTK_JNV_V310::GetField(std::span<const u8> page, u32 offset) const
{
    std::array<u8, 4> b{page[offset], page[offset + 1], page[offset + 2], page[offset + 3]};
    if (m_dev_word_size == 2) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    return load_le32(b.data());
}

// Patches the boot regions' page ranges for socket s. Record 0 has no range here, so the loop
// starts at 1; with two boot images the last field ends at 0x24, which is the length BuiltBytes
// reports.
void BBMgr_MTK_JNV_V310::MakeBRLYTPage(std::span<u8> page, int s) const
{
    PutField(page, 0x0C, m_brlytStart[s]);
    PutField(page, 0x10, m_bootAreaEnd[s]);
    for (u32 r = 1; r < mBootImage.size(); ++r) {
        PutField(page, 0x14 * r + 0x08, m_bootRegion[s][r].first);
        PutField(page, 0x14 * r + 0x0C, m_bootRegion[s][r].end);
    }
}

void BBMgr_MTK_JNV_V310::MakeCBRPage(std::span<u8> page, int s) const { PutField(page, 0x40, m_cbrStartBlock[s]); }

void BBMgr_MTK_JNV_V310::MakeListPage(std::span<u8> page, int s) const
{
    PutField(page, 0x14, m_cbrPrevBlock[s]);
    PutField(page, 0x18, m_cbrStartBlock[s]);
    PutField(page, 0x1C, m_cbrEndBlock[s]);
    u32 n = m_codeImageCnt;
    // A trailing image with kFlagBImage gets no record in this list; the n != 0 test guards the
    // index n - 1.
    if (n != 0 && (mImage[n - 1].flags & kFlagBImage))
        --n;
    for (u32 r = 1; r < n; ++r) {
        // The record keeps its slot and the bytes the image gave it; later records don't move up.
        if (mImage[r].flags & kFlagUImage)
            continue;
        PutField(page, 0x20 + 16 * r + 4, m_codeRegion[s][r].first);
        PutField(page, 0x20 + 16 * r + 8, m_codeRegion[s][r].end);
    }
}

// Writes block ranges, not page ranges: each region page number is divided by the pages per block.
// Entries that are skipped keep the image's bytes, and those bytes still count in the sum.
void BBMgr_MTK_JNV_V310::MakeSpacePage(std::span<u8> page, int s) const
{
    const u32 P = m_pages_per_blk;
    // The twenty 12-byte entries are split around four words at 0x80 to 0x8F: entry 9 occupies
    // 0x74 to 0x7F and entry 10 starts at 0x90. Entry 19 ends at 0x108, below the sum.
    auto entry_at = [](u32 j) { return j < 10 ? 0x08 + 12 * j : 0x90 + 12 * (j - 10); };
    for (u32 j = 0; j < 20; ++j) {
        const u32 i = j + 1;
        if (i >= m_codeImageCnt || (mImage[i].flags & (kFlagUImage | kFlagBImage)))
            continue;
        const RegionPages& r = m_codeRegion[s][i];
        const u32 first = r.first / P;
        const u32 last = r.last / P;
        PutField(page, entry_at(j), first);
        PutField(page, entry_at(j) + 4, last);
        // The third word is the last block of the reserved part, or of the whole region if nothing
        // is reserved: first 40 with 5 reserved blocks gives 44.
        PutField(page, entry_at(j) + 8, mImage[i].reservedBlocks != 0 ? first + mImage[i].reservedBlocks - 1 : last);
    }
    // All ones stands for an image that isn't present.
    u32 u_first = 0xFFFFFFFF, u_last = 0xFFFFFFFF, b_first = 0xFFFFFFFF, b_last = 0xFFFFFFFF;
    if (m_uImageIdx >= 0) {
        const RegionPages& r = m_codeRegion[s][static_cast<u32>(m_uImageIdx)];
        u_first = r.first / P;
        u_last = r.last / P;
    }
    if (m_codeImageCnt != 0 && (mImage[m_codeImageCnt - 1].flags & kFlagBImage)) {
        const RegionPages& r = m_codeRegion[s][m_codeImageCnt - 1];
        b_first = r.first / P;
        b_last = r.last / P;
    }
    PutField(page, 0x80, u_first);
    PutField(page, 0x84, u_last);
    PutField(page, 0x88, b_first);
    PutField(page, 0x8C, b_last);
    // The sum must come after every other field, since it is taken over the finished page.
    // GetField gives the values in device order, and the addition wraps at 32 bits.
    u32 sum = 0;
    for (u32 w = 0; w < kSpaceWords; ++w)
        sum += GetField(page, 4 * w);
    PutField(page, kSpaceSum, sum);
}

// Fills page p of image j's table with socket s's block map. Returns 0 when the page was built and
// 1 when it holds no entries, in which case the buffer is left untouched.
u8 BBMgr_MTK_JNV_V310::MakeMappingTablePage(std::span<u8> page, int s, u32 j, u32 p) const
{
    const tImage& image = mImage[j];
    if ((image.flags & kFlagTableAtPage1) && p == 0)
        return 1;
    // With kFlagTableAtPage1 the table begins one page later, so page 1 holds entry 0. Page 0 has
    // already returned, so p - 1 can't wrap.
    const u64 q = (image.flags & kFlagTableAtPage1) ? p - 1 : p;
    const u64 E = m_mainarea_sz_bytes / 4;
    if (E * q >= image.blockCount)
        return 1;
    // With a 2048-byte main area a page holds 512 entries. A table of 600 blocks puts entries 0 to
    // 511 on its first page and 512 to 599 on its second; a third page has none.
    const u64 end = std::min<u64>(E * q + E, image.blockCount);
    for (u64 i = E * q; i < end; ++i) {
        // Entry 0 describes the block after the image's start block. Logical blocks past the
        // device's end read as all ones.
        const u64 logical = u64{image.startBlock} + 1 + i;
        const u32 value = logical < m_dev_blocks ? m_blockIndex[s][logical] : 0xFFFFFFFF;
        PutField(page, static_cast<u32>(4 * (i - E * q)), value);
    }
    return 0;
}

// Whether the page is built for socket s; the built page is left in m_pageBuf.
bool BBMgr_MTK_JNV_V310::BuildPage(int s, u32 block, u32 page, const u8* image_page)
{
    std::span<u8> buf(m_pageBuf);
    // The builders only patch fields, so the buffer must first hold the image's page. This also
    // clears what the previous socket's build left behind.
    std::copy_n(image_page, m_page_sz_bytes, buf.begin());
    if (!mBootImage.empty() && mBootImage[0].blockCount != 0 && block == mBootImage[0].startBlock && page == 1) {
        MakeBRLYTPage(buf, s);
        return true;
    }
    if (m_codeImageCnt != 0 && mImage[0].blockCount != 0 && block == mImage[0].startBlock) {
        switch (page) {
        case 0:
            MakeCBRPage(buf, s);
            return true;
        case 2:
            MakeListPage(buf, s);
            return true;
        case 3:
            MakeSpacePage(buf, s);
            return true;
        // Other pages of this block are the image's own, so the search ends here rather than going
        // on to the tables and FS regions.
        default:
            return false;
        }
    }
    // The flag and block tests come first, so a table is built only in its own start block. A page
    // past the table's end returns 1 and the search goes on.
    for (u32 j = 1; j < m_codeImageCnt; ++j)
        if (block == mImage[j].startBlock && (mImage[j].flags & (kFlagMapTable | kFlagRotated)) &&
            MakeMappingTablePage(buf, s, j, page) == 0)
            return true;
    const u32 bytes = m_fsDataBytes[s][block];
    // Rounds the data length up to pages: 5000 bytes with a 2048-byte main area cover pages 0 to
    // 2. Later pages of the block come from the image unchanged.
    if (bytes != 0 && page < (u64{bytes} + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes) {
        for (std::size_t d = 0; d < m_fsRegions.size(); ++d)
            for (std::size_t k = 0; k < m_fsRegions[d].size(); ++k) {
                const FsRegion& region = m_fsRegions[d][k];
                const u32 a = region.start + region.hdr.leading;
                if (block < a || block >= a + DataBlocks(region.hdr))
                    continue;
                if (page == 0)
                    dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(d), static_cast<int>(k));
                const std::vector<u8>& copy = m_fsRegionData[s][d][k];
                // Region copies hold whole pages, spare included, counted from the region's first
                // data block; hence the page size here but the main area size in the test above.
                const u64 at = (u64{block - a} * m_pages_per_blk + page) * m_page_sz_bytes;
                if (at + m_page_sz_bytes > copy.size())
                    Error(kLineAlgo, "Algo logic error!.\n");
                std::copy_n(copy.begin() + static_cast<std::ptrdiff_t>(at), m_page_sz_bytes, buf.begin());
                return true;
            }
        // A block with FS data must lie in one of the regions; reaching this point means the two
        // tables disagree.
        Error(kLineAlgo, "Algo logic error!.\n");
    }
    return false;
}

// Translates a spare byte of the device's page into the offset of the image byte that lands there.
// The sector layout interleaves data and spare, so the two differ: with 512 data and 16 spare
// bytes per sector and a 2048-byte main area, spare byte 0 is page byte 2048, byte 464 of sector
// 3, and so image byte 2000. Returns nothing outside the whole sectors or where the main area
// can't fill the sector.
std::optional<u32> BBMgr_MTK_JNV_V310::ImageByteAt(u32 spare_byte) const
{
    const u64 q = u64{m_mainarea_sz_bytes} + spare_byte;
    const u64 sector = q / kSectorBytes, o = q % kSectorBytes;
    if (sector >= SectorCount(m_page_sz_bytes) || u64{kSectorData} * (sector + 1) > m_mainarea_sz_bytes)
        return std::nullopt;
    if (o < kSectorData)
        return static_cast<u32>(kSectorData * sector + o);
    return static_cast<u32>(m_mainarea_sz_bytes + kSectorSpare * sector + (o - kSectorData));
}

// Gives the place in the image file of the byte that lands on a spare byte. Fails where the value
// doesn't come from the image: in block 0, which carries the remark page, and inside the fields
// built per socket.
bool BBMgr_MTK_JNV_V310::ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset)
{
    const std::optional<u32> at = ImageByteAt(spare_byte);
    if (block == 0 || !at || *at < BuiltBytes(block, page))
        return false;
    image_offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes + *at;
    return true;
}

// Length, from the page start, of the part the control and table builders may rewrite; 0 where
// they build nothing. FS region data isn't counted.
u32 BBMgr_MTK_JNV_V310::BuiltBytes(u32 block, u32 page) const
{
    // The fixed fields end at 0x14 and record r ends at 0x14 * r + 0x10, so the larger of the two
    // is taken for the case of a single boot image.
    if (!mBootImage.empty() && mBootImage[0].blockCount != 0 && block == mBootImage[0].startBlock && page == 1)
        return static_cast<u32>(std::max<u64>(0x14, 0x14 * u64{mBootImage.size() - 1} + 0x10));
    if (m_codeImageCnt != 0 && mImage[0].blockCount != 0 && block == mImage[0].startBlock) {
        switch (page) {
        case 0: return 0x44;
        case 2: return 0x20 + 16 * m_codeImageCnt;
        case 3: return kSpaceSum + 4;
        default: return 0;
        }
    }
    for (u32 j = 1; j < m_codeImageCnt; ++j) {
        const tImage& image = mImage[j];
        if (block != image.startBlock || !(image.flags & (kFlagMapTable | kFlagRotated)))
            continue;
        if ((image.flags & kFlagTableAtPage1) && page == 0)
            return 0;
        const u64 q = (image.flags & kFlagTableAtPage1) ? page - 1 : page;
        const u64 per_page = m_mainarea_sz_bytes / 4;
        // A table of 600 entries at 512 per page gives 2048 bytes on its first page and 352 on its
        // second. A page past the end falls through to the next image.
        if (per_page * q < image.blockCount)
            return static_cast<u32>(4 * std::min<u64>(per_page, image.blockCount - per_page * q));
    }
    return 0;
}

// The pages the device keeps its marks in: the first two of a block and its last.
bool BBMgr_MTK_JNV_V310::OwnPageWithMarkByte(u32& block, u32& page)
{
    const std::optional<u32> at = ImageByteAt(m_mark_place.spare_byte);
    if (!at)
        return false;
    std::vector<std::pair<u64, u64>> runs = ImageRuns();
    // Sorting makes the hit the lowest matching block, whatever order the image lists its runs in.
    std::sort(runs.begin(), runs.end());
    for (const auto& [from, end] : runs)
        for (u64 b = std::max<u64>(from, 1); b < end && b < NumBlocksProgGet(); ++b)
            for (const u32 p : m_mark_place.pages)
                if (*at < BuiltBytes(static_cast<u32>(b), p)) {
                    block = static_cast<u32>(b);
                    page = p;
                    return true;
                }
    return false;
}

// Adds the pages this job would have written, given what the device holds, to laid. There can be
// several, when the parity allows more than one value at the mark, or none, when it allows no
// value.
void BBMgr_MTK_JNV_V310::LayBuiltPages(bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) const
{
    // Each whole sector's message (its data, the builder's fields among them, and its first 8
    // spare bytes) and the bits its parity leaves (the upper half of byte 526, byte 527) are
    // the device's; the parity is this job's over them; bytes past the last whole sector stay
    // 0xFF. On a 16-bit bus every range is whole bus words, the same range in the device's byte
    // order; the parity is worked out over the page with its pairs exchanged.
    const u32 wide = m_dev_word_size == 2 ? 1u : 0u;
    std::vector<u8> out(m_page_sz_bytes, 0xFF);
    const auto take = [&](u32 from, u32 end) {
        const std::span<const u8> taken = device.Take(from, end - from);
        std::copy(taken.begin(), taken.end(), out.begin() + from);
    };
    // A message byte the mark is read from is not taken: its value is the one the sector's
    // parity on the device asks for, so that a byte a job wrote there, 0x00 included, is told
    // from a mark set over it since.
    std::vector<std::pair<u32, std::vector<u32>>> solve; // sector, its message bytes at the mark
    for (u32 s = 0; s < SectorCount(m_page_sz_bytes); ++s) {
        const u32 at = s * kSectorBytes;
        std::vector<u32> unknown;
        // Takes the stretches between mark bytes. The extra step at i == at + kMessageBytes
        // flushes the last stretch, and is tested first so that AtMark isn't asked about a parity
        // byte.
        for (u32 i = at, run = at; i <= at + kMessageBytes; ++i)
            if (i == at + kMessageBytes || device.AtMark(i)) {
                if (run < i)
                    take(run, i);
                if (i < at + kMessageBytes)
                    unknown.push_back((i ^ wide) - at);
                run = i + 1;
            }
        take(at + kKeptBitsAt, at + kSectorBytes);
        if (unknown.empty())
            continue;
        // The solver yields at most two bytes per sector. With more at the mark, the device's own
        // values are taken as they stand; the second XOR turns the stored index back into a page
        // position.
        if (unknown.size() > 2) {
            for (const u32 u : unknown)
                take(at + (u ^ wide), at + (u ^ wide) + 1);
            continue;
        }
        // The device's parity is needed here as input for solving; RenewParity writes it anew at
        // the end.
        take(at + kMessageBytes, at + kKeptBitsAt);
        solve.emplace_back(s, std::move(unknown));
    }
    // Each solved sector multiplies the candidates: two sectors with 1 and 2 solutions leave 2
    // pages. A sector without a solution empties the list.
    std::vector<std::vector<u8>> pages{out};
    for (const auto& [s, unknown] : solve) {
        std::vector<u8> exchanged = out;
        Exchange(exchanged);
        const auto sector = std::span<const u8>(exchanged).subspan(std::size_t{s} * kSectorBytes).first<kSectorBytes>();
        std::vector<std::vector<u8>> solved;
        for (const std::array<u8, 2>& values : MessageBytesOfParity(sector, unknown))
            for (std::vector<u8> page : pages) {
                for (std::size_t j = 0; j < unknown.size(); ++j)
                    page[s * kSectorBytes + (unknown[j] ^ wide)] = values[j];
                solved.push_back(std::move(page));
            }
        pages = std::move(solved);
    }
    for (std::vector<u8>& page : pages) {
        RenewParity(page);
        laid.push_back(std::move(page));
    }
}

namespace {
std::size_t HashOfBytes(std::span<const u8> bytes)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace

// Finds image pages whose converted main area equals the one read from the device. The first call
// converts the image once and keeps only a hash and row number per page; matches are converted
// again when needed.
void BBMgr_MTK_JNV_V310::LayImagePages(u32 page, std::span<const u8> main, std::vector<std::vector<u8>>& laid)
{
    const u32 blocks = std::min(m_img_blocks, NumBlocksProgGet());
    const auto converted = [&](u32 row) {
        const std::vector<u8> image =
            bbm::ImagePage(*m_prog_api_p, row / m_pages_per_blk, row % m_pages_per_blk, m_pages_per_blk, m_page_sz_bytes);
        std::vector<u8> out(m_page_sz_bytes, 0xFF);
        ConvertFormat(out, image, m_mainarea_sz_bytes);
        return out;
    };
    if (!m_laidMainsRead) {
        m_laidMainsRead = true;
        // Logical block 0 carries the remark page, not the image's.
        for (u32 row = m_pages_per_blk; row < blocks * m_pages_per_blk; ++row) {
            const std::vector<u8> out = converted(row);
            // Blank pages are left out of the index, so an erased device page finds no match here.
            if (std::any_of(out.begin(), out.end(), [](u8 b) { return b != 0xFF; }))
                m_laidMains.emplace_back(HashOfBytes(std::span<const u8>(out).first(m_mainarea_sz_bytes)), row);
        }
        std::sort(m_laidMains.begin(), m_laidMains.end());
    }
    if (main.size() != m_mainarea_sz_bytes)
        return;
    const std::size_t hash = HashOfBytes(main);
    // Row 0 sorts before any other row of the same hash, so the search lands on the first entry of
    // the group.
    for (auto it = std::lower_bound(m_laidMains.begin(), m_laidMains.end(), std::make_pair(hash, u32{0}));
         it != m_laidMains.end() && it->first == hash; ++it) {
        // Bad-block replacement may move a block but not a page within it, so only the same page
        // number can match.
        if (it->second % m_pages_per_blk != page)
            continue;
        std::vector<u8> out = converted(it->second);
        // Equal hashes don't prove equal bytes; the full compare decides.
        if (std::equal(main.begin(), main.end(), out.begin()))
            laid.push_back(std::move(out));
    }
}

// Collects the pages this job could have put at a device position: the remark page, matching image
// pages, and pages with built fields. The candidates are appended to laid; a device page of the
// wrong size or an address out of range adds nothing.
void BBMgr_MTK_JNV_V310::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                     std::vector<std::vector<u8>>& laid)
{
    if (device.size() != m_page_sz_bytes || block >= m_dev_blocks || page >= m_pages_per_blk ||
        SectorCount(m_page_sz_bytes) == 0)
        return;
    // The remark page lies on logical block 0's device block: the first good block where the
    // first boot image starts at block 0, else the highest good one; past at most as many
    // blocks as a socket may list bad either way.
    const bool remark_block = block <= m_blk_bad_max || u64{block} + 1 + m_blk_bad_max >= m_dev_blocks;
    if (remark_block && page == 0) {
        FillRemarkPage(page);
        laid.push_back(m_remarkOut);
    }
    LayImagePages(page, device.Main(m_mainarea_sz_bytes), laid);
    if (BuiltAtPage(page))
        LayBuiltPages(device, laid);
}

// Asks by page number alone, since a device block doesn't tell which logical block was written to
// it. True means some block has socket-dependent content at this page.
bool BBMgr_MTK_JNV_V310::BuiltAtPage(u32 page) const
{
    // Control and mapping table pages, their fields from the start of the main area.
    if (!mBootImage.empty() && mBootImage[0].blockCount != 0 && BuiltBytes(mBootImage[0].startBlock, page) != 0)
        return true;
    for (u32 j = 0; j < m_codeImageCnt && j < mImage.size(); ++j)
        if (BuiltBytes(mImage[j].startBlock, page) != 0)
            return true;
    // FS region pages with data, which a socket's replacements patch.
    const u64 M = m_mainarea_sz_bytes;
    for (const auto& regions : m_fsRegions)
        for (const FsRegion& region : regions)
            for (u32 l = 0; l < DataBlocks(region.hdr); ++l)
                if ((u64{l} * m_pages_per_blk + page) * M < region.hdr.dataBytes)
                    return true;
    return false;
}

void BBMgr_MTK_JNV_V310::ConvertWithParity(int s) { ConvertWithParity(m_outPage[s], m_pageBuf); }

void BBMgr_MTK_JNV_V310::ConvertWithParity(std::vector<u8>& out, std::span<const u8> image) const
{
    ConvertFormat(out, image, m_mainarea_sz_bytes);
    RenewParity(out);
}

// Parity is computed over the pair-exchanged page, so the page is exchanged, given its parity and
// exchanged back. Both exchanges are needed; on an 8-bit bus they do nothing.
void BBMgr_MTK_JNV_V310::RenewParity(std::vector<u8>& out) const
{
    Exchange(out);
    SectorParity(out);
    Exchange(out);
}

void BBMgr_MTK_JNV_V310::Exchange(std::vector<u8>& page) const
{
    if (m_dev_word_size == 2)
        for (std::size_t i = 0; i + 1 < page.size(); i += 2)
            std::swap(page[i], page[i + 1]);
}

// Leaves the page in the shared m_remarkOut, which the next call overwrites. Pages other than 0
// are blank.
void BBMgr_MTK_JNV_V310::FillRemarkPage(u32 page)
{
    std::vector<u8>& out = m_remarkOut;
    out.assign(m_page_sz_bytes, 0xFF);
    if (page != 0)
        return;
    // The pattern is cut off before the BI word so that it can't overlap it.
    const std::size_t len = std::min<std::size_t>(m_remarkPattern.size(), BI_OFFSET[1]);
    std::copy_n(m_remarkPattern.begin(), len, out.begin());
    if (m_dev_word_size == 2) {
        // The bound lets an odd-length pattern exchange its last byte with the 0xFF after it, as
        // the bus word needs.
        for (std::size_t i = 0; i + 1 < len + 1 && i + 1 < BI_OFFSET[1]; i += 2)
            std::swap(out[i], out[i + 1]);
        // Big-endian here equals little-endian with its pair exchanged: 0xABCD is stored as AB CD,
        // against CD AB on an 8-bit bus.
        store_be16(&out[BI_OFFSET[1]], m_goodBi[1]);
    } else {
        store_le16(&out[BI_OFFSET[1]], m_goodBi[1]);
    }
}

// Replaces the base class's page with this scheme's. The pointers returned refer to member buffers
// and hold only until the next call refills them.
void BBMgr_MTK_JNV_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Saved now because the loop below overwrites data[0] while later sockets still need the
    // image's page.
    const u8* image_page = data[0];
    if (block == 0) {
        FillRemarkPage(page);
        mode = DATA_MODE_GANG;
        for (int s = 0; s < 4; ++s)
            data[s] = m_remarkOut.data();
        return;
    }
    m_imageOut.resize(m_page_sz_bytes, 0xFF);
    ConvertFormat(m_imageOut, std::span<const u8>(image_page, m_page_sz_bytes), m_mainarea_sz_bytes);
    bool any = false;
    for (int s = 0; s < 4; ++s) {
        if (BuildPage(s, block, page, image_page)) {
            // Must run before the next socket's BuildPage, which reuses m_pageBuf; the result is
            // kept in that socket's own m_outPage.
            ConvertWithParity(s);
            data[s] = m_outPage[s].data();
            any = true;
        } else {
            // Sockets with nothing built share the one converted image page.
            data[s] = m_imageOut.data();
        }
    }
    mode = any ? DATA_MODE_PER_SOCKET : DATA_MODE_GANG;
}

int BBMgr_MTK_JNV_V310::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MTK_JNV_V310::BB_MarkGetNumPages(int) { return 2; }

// Two reads serve each page, one per BI value: n = 0 and n = 1 both give page 0, comparing against
// m_goodBi[0] and then m_goodBi[1], each at its own offset.
int BBMgr_MTK_JNV_V310::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask)
{
    const u32 k = static_cast<u32>(n) % 2;
    page = n / 2;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Error(kLineWidthScan, "Unsupported data width");
    const u32 o = BI_OFFSET[k] / m_dev_word_size;
    if (m_dev_word_size == 1) {
        expected[o] = static_cast<u16>(m_goodBi[k] & 0xFF);
        expected[o + 1] = static_cast<u16>(m_goodBi[k] >> 8);
        // Set mask bits are left out of the compare. An 8-bit bus delivers only the low half of
        // each word, so the upper half is masked.
        mask[o] = mask[o + 1] = 0xFF00;
    } else {
        expected[o] = m_goodBi[k];
        mask[o] = 0;
    }
    // The first read of page 0 also compares the factory mark (erased on a good block) and the
    // first sector's data (erased on a block this scheme never wrote).
    if (k == 0) {
        expected[MarkWord()] = m_dev_word_size == 1 ? 0xFF : 0xFFFF;
        mask[MarkWord()] = m_dev_word_size == 1 ? 0xFF00 : 0;
        for (u32 w = 0; w < o; ++w) {
            expected[w] = m_dev_word_size == 1 ? 0xFF : 0xFFFF;
            mask[w] = m_dev_word_size == 1 ? 0xFF00 : 0;
        }
    }
    return 0;
}

// Each result word carries one bit per socket, set where the read differed from the expected
// value. The bits are stored per block for BB_GetBadBlockInfo.
u16 BBMgr_MTK_JNV_V310::BB_MarkAnalyzePageResult(int n, int block, u16* words)
{
    const u32 k = static_cast<u32>(n) % 2;
    if (block < 0 || static_cast<u32>(block) >= m_dev_blocks)
        Error(kLineParam, "Parament Error");
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Error(kLineWidthScan, "Unsupported data width");
    const u32 o = BI_OFFSET[k] / m_dev_word_size;
    // On an 8-bit bus the BI word spans two compares, and a socket's bit stays set only if both
    // bytes differ.
    const u16 r = m_dev_word_size == 1 ? static_cast<u16>(words[o] & words[o + 1]) : words[o];
    m_biResult[k][static_cast<u32>(block)] = static_cast<u8>(r);
    if (k == 0) {
        m_markResult[static_cast<u32>(block)] = static_cast<u8>(words[MarkWord()] & kSocketBits);
        u16 written = 0;
        // One differing word before the BI word is enough to count the block as written.
        for (u32 w = 0; w < o; ++w)
            written = static_cast<u16>(written | words[w]);
        m_writtenResult[static_cast<u32>(block)] = static_cast<u8>(written & kSocketBits);
    }
    return r;
}

// Sockets whose mark byte may be judged on this block. A reprogrammed socket drops out where the
// block was written: with written 0110 and reprogrammed 0010, only bit 1 is cleared. Depends on
// m_reprogrammed, so BB_GetBadBlockInfo has to run first.
u8 BBMgr_MTK_JNV_V310::BB_MarkScanSockets(u32 block)
{
    return static_cast<u8>(kSocketBits & ~(m_writtenResult[block] & m_reprogrammed));
}

bool BBMgr_MTK_JNV_V310::BB_GetBadBlockInfo(u8* info)
{
    enum class State { Inactive, Undecided, New, Reprogrammed };
    std::array<State, 4> state{};
    m_reprogrammed = 0;
    for (int i = 0; i < 4; ++i) {
        // Bit i belongs to socket 4 - i, so bit 0 is socket 4.
        if (m_prog_api_p->SocketStateGet(static_cast<u16>(4 - i)) != 1) {
            dbgprintf("Socket %d is not active !\n", 4 - i);
            state[i] = State::Inactive;
            continue;
        }
        state[i] = State::Undecided;
        const u8 bit = static_cast<u8>(1u << i);
        // Walks down from the highest block and stops at the first one carrying either BI value:
        // m_goodBi[0] means a new device, m_goodBi[1] one already programmed.
        for (u32 b = m_dev_blocks; b-- > 0;) {
            // A factory-bad block says nothing of the device's history.
            if (m_markResult[b] & ~m_writtenResult[b] & bit)
                continue;
            if (!(m_biResult[0][b] & bit)) {
                state[i] = State::New;
                break;
            }
            if (!(m_biResult[1][b] & bit)) {
                // This block carries the remark page's BI value, which fails the compare with
                // m_goodBi[0]. Clearing the bit keeps it from being listed as bad below.
                m_biResult[0][b] &= static_cast<u8>(~bit);
                state[i] = State::Reprogrammed;
                break;
            }
        }
        if (state[i] == State::Undecided)
            m_prog_api_p->EventLogPost(
                strprintf("BBMgr_MTK_JNV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", 4 - i)
                    .c_str());
    }
    bool all_decided = true, any_new = false;
    u8 reprogrammed = 0;
    for (int i = 0; i < 4; ++i) {
        // An empty socket neither holds up the decision nor counts as new.
        if (state[i] == State::Inactive)
            continue;
        all_decided = all_decided && state[i] != State::Undecided;
        any_new = any_new || state[i] == State::New;
        if (state[i] == State::Reprogrammed)
            reprogrammed |= static_cast<u8>(1u << i);
        if (state[i] == State::Undecided)
            dbgprintf("we are exception here,Exception of disable re-program socket %d\n", socket_number(i));
    }
    // New and reprogrammed devices in one run don't go together: the reprogrammed sockets are
    // reported as failed.
    if (any_new && reprogrammed != 0) {
        m_prog_api_p->EventLogPost(strprintf("BYTE %d will to disable re-program ones\n", reprogrammed).c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::OP_PROGRAM, reprogrammed, 0, 1) == 0)
            dbgprintf("Exception\n ");
    }
    // Every socket decided: a reprogrammed device's bad blocks are those its BI words name, a
    // new device's none; the factory marks count on both (those of page 0 here, all of them
    // through the algorithm's mark scan that follows), except on the blocks of a reprogrammed
    // device that this scheme wrote, whose mark byte holds sector data: the algorithm leaves
    // those to the map (OwnBytesAtMark).
    if (!all_decided)
        return false;
    m_reprogrammed = reprogrammed;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        info[b] = static_cast<u8>((m_biResult[0][b] & reprogrammed) |
                                  (m_markResult[b] & ~(m_writtenResult[b] & reprogrammed)));
    return true;
}
