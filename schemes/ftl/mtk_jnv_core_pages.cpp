// The pages of the JNV schemes that name where a socket's blocks went, and their spare areas.
#include <algorithm>

#include "bbm/image_data.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "schemes/ftl/mtk_jnv_core.h"

using namespace mtk;

namespace {
// The low two bits of m_Feature give the image format, 0 to 3; the higher bits play no part in the
// choices made with this mask.
constexpr u32 kFormatMask = 0x3;
constexpr u32 kHeaderPages = 3; // FOTA header, space page, list page
// The ECC version that selects SpareLayout2 in WriteSpare; every other version gets SpareLayout1.
constexpr u32 kEccLayout2 = 2;
} // namespace

// With FMD 5 the built pages name a block by its index in the image's block table, otherwise by
// its device block, so page writers that take X work for both generations without asking which one
// it is.
std::span<const u32> MtkJnvCore::X(int s) const
{
    return m_fmd_version == kFmd5 ? m_remap_idx[s].span() : m_dwBlockMap[s].span();
}

// The spans view the socket's own buffers, so the result follows later changes to them and must
// not outlive them. The pattern count stays 0 here because it depends on the region; Build fills
// it in.
MtkJnvCore::PageMaps MtkJnvCore::MapsOf(int s) const
{
    return {X(s), m_dwBlockMap[s].span(), m_ex_header_data[s], m_remap_records[s], 0};
}

// The Ex-Header source: 128 bytes at main-data offset `m_ex_addr` of image block
// `m_ex_header0`, continued at the start of the next page's main data when they run past
// the main area.
void MtkJnvCore::GetExtBlkData(std::span<u8, kExHeaderBytes> out) const
{
    // m_ex_addr counts main bytes only, while the image stores whole pages with their spare areas,
    // so it is split into page and offset before scaling by the page size. With a 2048-byte main
    // area and address 2000, p is 0, o is 2000 and first is 48; the other 80 bytes come from the
    // start of page 1. When all 128 bytes fit, the second read gets an empty span.
    const u32 main = m_mainarea_sz_bytes;
    const u32 p = m_ex_addr / main, o = m_ex_addr % main;
    const u64 block = u64{m_ex_header0} * m_pages_per_blk * m_page_sz_bytes;
    const u32 first = std::min(kExHeaderBytes, main - o);
    // The two pieces are exchanged as one run, as the device would carry it.
    ReadImage(block + u64{p} * m_page_sz_bytes + o, out.first(first), false);
    ReadImage(block + u64{p + 1} * m_page_sz_bytes, out.subspan(first), false);
    // Exchanging after both reads keeps pairs whole when the first piece has an odd length, since
    // such a pair has one byte in each piece.
    if (m_dev_word_size == 2)
        for (u32 i = 0; i + 1 < kExHeaderBytes; i += 2)
            std::swap(out[i], out[i + 1]);
}

// Hands over the device positions for an inclusive range of logical blocks that ends with the last
// block of partition 1. With start 2 and size 3, hi is 4. The range begins at logical block 0
// instead of partition 1 when the Ex-Header lies in block 0.
void MtkJnvCore::MakeExHeaderPage(std::span<u8, kExHeaderBytes> out, std::span<const u32> x) const
{
    const u32 lo = m_ex_header0 == 0 ? 0 : m_parts.start[1];
    const u32 hi = m_parts.start[1] + m_parts.size[1] - 1;
    WriteExHeaderEntries(out, x, lo, hi);
}

// The revisions differ when the Ex-Header ends exactly at the end of a main area. With address
// 1920 and 2048 main bytes, (1920 + 128) / 2048 is 1, so the earlier revision also claims page 1,
// though no Ex-Header byte goes there, while v306 claims page 0 alone.
bool MtkJnvCore::ExHeaderPage(u32 page) const
{
    const u32 main = m_mainarea_sz_bytes;
    const u32 p1 = m_ex_addr / main, o = m_ex_addr % main;
    if (m_variant.v306)
        return page == p1 || (page == p1 + 1 && u64{o} + kExHeaderBytes > main);
    return page == p1 || page == static_cast<u32>((u64{m_ex_addr} + kExHeaderBytes) / main);
}

// Looks for the code partition that starts at `block` and carries a block table, and answers its
// index, or -1 when the page is none of its table pages. The first partition that matches decides;
// later ones are not tried. `table_page` is set only on success.
int MtkJnvCore::TablePartition(u32 block, u32 page, u32& table_page) const
{
    const u32 format = m_Feature & kFormatMask;
    const u32 from = format == 3 ? 2 : format == 2 ? 3 : 4;
    // A table entry takes four bytes, so a 2048-byte main area holds 512 of them.
    const u32 per_page = m_mainarea_sz_bytes / 4;
    for (u32 i = from; i < m_num_code_partitions; ++i) {
        const u32 mark = format == 1 && m_variant.v306 ? kAttrMFlash | kAttrRotated : kAttrMFlash;
        if (m_parts.start[i] != block || !(m_attr[i] & mark))
            continue;
        u32 p = page;
        // Here page 0 remains the image's page and the table starts one page later: device page 1
        // is table page 0.
        if (format == 1 && (m_attr[i] & kAttrTableFromPage1)) {
            if (page == 0)
                return -1;
            p = page - 1;
        }
        if (!BlockTablePage(m_parts.size[i], p, per_page))
            return -1;
        table_page = p;
        return static_cast<int>(i);
    }
    return -1;
}

// Decides for a logical block and page whether the scheme builds the page and as what; the
// building, laying and replacement queries all rely on this one answer. The order of the tests
// matters: the boot record comes first, so it wins in every format, and the code area is settled
// completely before FS blocks are looked at.
MtkJnvCore::PageJob MtkJnvCore::Classify(u32 block, u32 page) const
{
    const u32 format = m_Feature & kFormatMask;
    static constexpr Kind kHeaders[kHeaderPages] = {Kind::Fota, Kind::Space, Kind::List};
    if (block == m_header_blks && page == 0)
        return {Kind::BootRecord};
    if (block < m_FS_Start_L) {
        if (format == 0)
            return {};
        // Both Ex-Header blocks end the search here, so their other pages stay the image's and are
        // never taken for list or table pages.
        if (format == 1 && (block == m_ex_header0 || block == m_ex_header1))
            return {ExHeaderPage(page) ? Kind::ExHeader : Kind::Image};
        const u32 lists = format == 1 ? m_parts.start[2] : m_parts.start[1];
        // Format 3 has no FOTA or space page, and its list sits on the last page of the block,
        // page 63 of 64; the other formats use pages 0, 1 and 2.
        if (format == 3 && block == lists && page == m_pages_per_blk - 1)
            return {Kind::List};
        if (format != 3 && block == lists && page < kHeaderPages)
            return {kHeaders[page]};
        u32 table_page = 0;
        const int i = TablePartition(block, page, table_page);
        if (i >= 0)
            return {Kind::BlockTable, static_cast<u32>(i), table_page};
        return {};
    }
    if (m_fmd_version != kFmd5 && format != 1 && m_has_fs) {
        // Pattern blocks have logical numbers of their own behind the FS blocks, one per region.
        // With an FS start of 100 and 500 logical FS blocks, block 602 leads region 2.
        const u32 patterns = m_FS_Start_L + m_logical_blk_num;
        if (page == 0 && block >= patterns && block - patterns < m_region_num)
            return {Kind::Pattern, block - patterns};
        return {};
    }
    if (m_fmd_version == kFmd5 && format == 1)
        for (u32 r = 0; r < m_regions.size(); ++r)
            if (m_regions[r].map_block == block) {
                // Only pages that begin inside the table count. A 5000-byte table with 2048 main
                // bytes per page covers pages 0 to 2, since page 3 would begin at 6144.
                if (u64{page} * m_mainarea_sz_bytes >= m_regions[r].header.mapping_table_size)
                    return {};
                return {Kind::MappingTable, r};
            }
    return {};
}

// Describes which partitions the space page lists and which images it names by their first and
// last positions. The count is an unsigned difference, so it needs `end` to be no smaller than
// `first`.
SpaceForm MtkJnvCore::SpaceLayout(std::span<const u32> x) const
{
    const u32 format = m_Feature & kFormatMask, n = m_num_code_partitions;
    const u32 last_attr = n > 0 ? m_attr[n - 1] : 0;
    auto first_of = [&](u32 i) { return MapAt(x, m_parts.start[i]); };
    auto last_of = [&](u32 i) { return MapAt(x, u64{m_parts.start[i]} + m_parts.size[i] - 1); };
    SpaceForm form;
    form.first = format == 2 ? 2 : 3;
    if (!m_variant.v306) {
        form.end = format == 1 && (last_attr & kAttrUImage) ? n - 1 : n;
        form.count = form.end - form.first;
        if (last_attr & kAttrUImage)
            form.images = {first_of(n - 1), last_of(n - 1), kUnmapped, kUnmapped};
        return form;
    }
    // In v306 a closing B-Image drops off the end in format 1, and a U-Image inside the listed
    // range is left out and counted off. With seven partitions, the U-Image at 5 and the B-Image
    // at 6, first is 3, end is 6 and count is 2, for partitions 3 and 4.
    form.end = format == 1 && (last_attr & kAttrBImage) ? n - 1 : n;
    const bool u_listed = m_uImageIdx > 0 && static_cast<u32>(m_uImageIdx) < form.end;
    form.count = form.end - form.first - (u_listed ? 1 : 0);
    if (m_uImageIdx >= 0)
        form.left_out = static_cast<u32>(m_uImageIdx);
    if (u_listed) {
        form.images[0] = first_of(static_cast<u32>(m_uImageIdx));
        form.images[1] = last_of(static_cast<u32>(m_uImageIdx));
    }
    if (last_attr & kAttrBImage) {
        form.images[2] = first_of(n - 1);
        form.images[3] = last_of(n - 1);
    }
    return form;
}

// The list page's counterpart of SpaceLayout, with its own first partition. In format 1 the
// closing image is left off: a B-Image in v306, a U-Image in the earlier revision. Six partitions
// closed by such an image give first 2, end 5 and count 3, before any U-Image is taken off in
// v306.
ListForm MtkJnvCore::ListLayout() const
{
    const u32 format = m_Feature & kFormatMask, n = m_num_code_partitions;
    const u32 last_attr = n > 0 ? m_attr[n - 1] : 0;
    ListForm form;
    form.first = format == 3 ? 1 : 2;
    form.first_zero = format == 1;
    const u32 closing = m_variant.v306 ? kAttrBImage : kAttrUImage;
    form.end = format == 1 && (last_attr & closing) ? n - 1 : n;
    form.count = form.end - form.first;
    if (m_variant.v306 && m_uImageIdx >= 0) {
        form.left_out = static_cast<u32>(m_uImageIdx);
        if (m_uImageIdx > 0 && form.left_out < form.end)
            --form.count;
    }
    return form;
}

// Writes only the part of the Ex-Header that falls on this page. The earlier revision copies the
// socket's prepared data, while v306 computes the entries from the map on each call. With offset
// 2000 and 2048 main bytes, the first page takes bytes 0 to 47 and the next page bytes 48 to 127
// at its start.
void MtkJnvCore::WriteExHeader(u32 page, const PageMaps& maps, u8* buf)
{
    const u32 main = m_mainarea_sz_bytes;
    const u32 p1 = m_ex_addr / main, o = m_ex_addr % main;
    const u32 first = std::min(kExHeaderBytes, main - o);
    if (!m_variant.v306) {
        const std::span<const u8, kExHeaderBytes> data = maps.ex;
        if (page == p1)
            std::copy_n(data.begin(), first, buf + o);
        else
            std::copy(data.begin() + first, data.end(), buf);
        return;
    }
    // The page's own image bytes around the entries: the entries are written into them, in
    // place or, for an Ex-Header split over two pages, in the scratch copy of its piece.
    if (page == p1 && first == kExHeaderBytes) {
        MakeExHeaderPage(std::span<u8, kExHeaderBytes>(buf + o, kExHeaderBytes), maps.x);
    } else if (page == p1) {
        // The scratch buffer is shared between calls, so outside this page's piece it may hold
        // bytes from an earlier page. Just the piece is copied back, which keeps those bytes off
        // the page.
        std::copy_n(buf + o, first, m_ex_header_buf.begin());
        MakeExHeaderPage(m_ex_header_buf, maps.x);
        std::copy_n(m_ex_header_buf.begin(), first, buf + o);
    } else {
        std::copy_n(buf, kExHeaderBytes - first, m_ex_header_buf.begin() + first);
        MakeExHeaderPage(m_ex_header_buf, maps.x);
        std::copy(m_ex_header_buf.begin() + first, m_ex_header_buf.end(), buf);
    }
}

void MtkJnvCore::WriteFields(const PageJob& job, u32 page, const PageMaps& maps, u8* buf)
{
    const std::span<const u32> x = maps.x;
    const u32 main = m_mainarea_sz_bytes;
    switch (job.kind) {
    case Kind::BootRecord: {
        u32 xor_word = 0;
        // Only format 1 puts an Ex-Header sum into the boot record; the others pass 0. The sum
        // must cover the Ex-Header as its own pages will carry it, so v306 repeats here what
        // WriteExHeader does: image bytes first, then the entries from the same map.
        if ((m_Feature & kFormatMask) == 1) {
            std::array<u8, kExHeaderBytes> ex{};
            if (m_variant.v306) {
                ex.fill(0xFF);
                GetExtBlkData(ex);
                MakeExHeaderPage(ex, x);
            } else {
                std::copy(maps.ex.begin(), maps.ex.end(), ex.begin());
            }
            xor_word = ExHeaderXor(ex);
        }
        // This page takes device blocks even with FMD 5, where `x` holds block-table indexes
        // instead.
        WriteJnvBootRecord(buf, maps.block, m_header_blks, m_parts.start[1], xor_word);
        break;
    }
    case Kind::Fota:
        WriteFotaHeader(buf);
        break;
    case Kind::Space:
        WriteSpacePage(buf, x, m_parts, SpaceLayout(x));
        break;
    case Kind::List:
        WriteJnvListPage(buf, x, m_parts, m_attr, ListLayout());
        break;
    case Kind::BlockTable:
        WriteBlockTable(buf, x, m_parts.start[job.part], m_parts.size[job.part], job.index, main / 4);
        break;
    case Kind::ExHeader:
        WriteExHeader(page, maps, buf);
        break;
    case Kind::Pattern:
        WritePatternPage(buf, maps.pattern_count);
        break;
    case Kind::MappingTable:
        PatchMappingTable(std::span<u8>(buf, m_page_sz_bytes), main, page,
                          m_regions[job.part].header.mapping_table_size, maps.records, static_cast<u8>(job.part));
        break;
    case Kind::Image:
        break;
    }
}

// Must run after the fields are in place, because the spare codes are computed over the main
// bytes. `written` is indexed from the start of the spare area, not of the page.
void MtkJnvCore::WriteSpare(const PageJob& job, u8* buf, u32 pattern_count, std::vector<bool>* written) const
{
    // The FOTA header keeps the image's spare area.
    if (job.kind == Kind::Image || job.kind == Kind::Fota)
        return;
    const u32 main = m_mainarea_sz_bytes;
    const bool flag = job.kind == Kind::Pattern || job.kind == Kind::MappingTable;
    const std::span<u8> spare(buf + main, m_page_sz_bytes - main);
    const SpareForm form{.all_sectors_flagged = true, .value_when_flagged = m_fmd_version != kFmd5};
    if (m_ecc_version == kEccLayout2)
        SpareLayout2(buf, main, spare, flag, form, written);
    else
        SpareLayout1(buf, main, spare, flag, job.kind == Kind::Pattern ? pattern_count : 0, form, written);
}

void MtkJnvCore::Build(const PageJob& job, u32 page, int s, u8* buf)
{
    PageMaps maps = MapsOf(s);
    // The page stores the region's bad block count plus a fixed base, and the spare area is given
    // the same number, so both are taken from one value.
    maps.pattern_count = job.kind == Kind::Pattern ? m_BadBlksInRegion[s][job.part] + kPatternCountBase : 0;
    WriteFields(job, page, maps, buf);
    WriteSpare(job, buf, maps.pattern_count);
}

void MtkJnvCore::LayOwnPageAs(u32 logical, u32 page, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    const PageJob job = Classify(logical, page);
    if (job.kind == Kind::Image)
        return;
    const u32 n = m_page_sz_bytes, main = m_mainarea_sz_bytes;
    // A 16-bit bus carries each byte pair exchanged: the layouts are written on the page as an
    // 8-bit bus would carry it.
    const bool pairs = m_dev_word_size == 2;
    auto exchange = [&](std::vector<u8>& b) {
        if (pairs)
            for (u32 i = 0; i + 1 < n; i += 2)
                std::swap(b[i], b[i + 1]);
    };
    // The source page is cached under its image row, already padded with 0xFF and in 8-bit byte
    // order. The cached copy has to stay as read, so the layout is built on a copy of it.
    const u64 row = u64{logical} * m_pages_per_blk + page;
    auto cached = m_own_images.find(row);
    if (cached == m_own_images.end()) {
        std::vector<u8> from = job.kind == Kind::Pattern ? m_pattern_data
                                                         : bbm::ImagePage(*m_prog_api_p, logical, page,
                                                                          m_pages_per_blk, n);
        from.resize(n, 0xFF);
        exchange(from);
        cached = m_own_images.emplace(row, std::move(from)).first;
    }
    std::vector<u8> built = cached->second;
    // Two sets of maps, Ex-Header data and counts that differ in every byte; the remap records
    // patch a mapping table's slots, which the device page gives as it gives the table's other
    // bytes.
    const std::array<std::vector<u32>, 2> x = {std::vector<u32>(m_dev_blocks, 0), std::vector<u32>(m_dev_blocks, 0x5A5A5A5A)};
    // Zero and 0x5A fill make each byte of a map entry differ between the two sets, so a byte that
    // comes out the same in both builds does not depend on the socket's maps.
    std::array<std::array<u8, kExHeaderBytes>, 2> ex{};
    ex[1].fill(0x5A);
    const std::array<PageMaps, 2> sets = {PageMaps{x[0], x[0], ex[0], {}, 0},
                                          PageMaps{x[1], x[1], ex[1], {}, 0x5A5A5A5A}};
    PageBuild build;
    build.fields = [&](u8* buf, int set) { WriteFields(job, page, sets[static_cast<std::size_t>(set)], buf); };
    // The space page's sum covers image bytes as well: it holds for the bytes as built.
    if (job.kind == Kind::Space)
        build.sums = StoreSpaceSum;
    // The FOTA header keeps the image's spare area.
    if (job.kind != Kind::Fota)
        build.spare = [&](u8* buf, std::vector<bool>* written) {
            // No socket's count is known here, so a pattern page's count is read back from its
            // main bytes 64 to 67, which makes the spare area agree with the page it belongs to.
            WriteSpare(job, buf, job.kind == Kind::Pattern ? load_le32(buf + 64) : 0, written);
        };
    LayOverDevice(built, device, main, pairs, build);
    exchange(built);
    laid.push_back(std::move(built));
}

// `block` is a device block, and which logical block landed there is not known, so a layout is
// added for each logical block that could have put a built page there. `laid` may therefore grow
// by several entries or by none. The socket is not used.
void MtkJnvCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                             std::vector<std::vector<u8>>& laid)
{
    if (device.size() != m_page_sz_bytes || block >= m_dev_blocks || page >= m_pages_per_blk ||
        m_page_sz_bytes <= m_mainarea_sz_bytes)
        return;
    const u32 format = m_Feature & kFormatMask;
    const bool fmd4_fs = m_has_fs && m_fmd_version != kFmd5 && format != 1;
    if (fmd4_fs && block >= m_FS_Start_P) {
        // A region's pattern page leads it.
        const u32 r = (block - m_FS_Start_P) / kRegionBlocks;
        if (r < m_region_num && page == 0)
            LayOwnPageAs(m_FS_Start_L + m_logical_blk_num + r, page, device, laid);
        return;
    }
    // The code area's own pages, and the FS regions' mapping tables.
    std::vector<u32> owners;
    for (u32 l = 0; l < m_FS_Start_L && l < m_dev_blocks; ++l)
        if (Classify(l, page).kind != Kind::Image)
            owners.push_back(l);
    // Map blocks are added without a check, since LayOwnPageAs classifies the page again and adds
    // nothing when it lies past the table.
    if (m_fmd_version == kFmd5)
        for (const Fmd5Region& r : m_regions)
            owners.push_back(r.map_block);
    for (const u32 l : owners)
        LayOwnPageAs(l, page, device, laid);
}

// With an empty span PatchMappingTable serves as a query whether a record falls on the page. `job`
// must be a MappingTable job, as its part indexes m_regions.
bool MtkJnvCore::RemapsOnPage(int s, const PageJob& job, u32 page) const
{
    return PatchMappingTable({}, m_mainarea_sz_bytes, page, m_regions[job.part].header.mapping_table_size,
                             m_remap_records[s], static_cast<u8>(job.part));
}

bool MtkJnvCore::ImagePageReplaced(u32 block, u32 page)
{
    const PageJob job = Classify(block, page);
    if (job.kind != Kind::MappingTable)
        return job.kind != Kind::Image;
    // One answer stands for all four sockets, so a single socket with a remap record on the page
    // is enough.
    for (int s = 0; s < 4; ++s)
        if (RemapsOnPage(s, job, page))
            return true;
    return false;
}

bbm::PageReplacement MtkJnvCore::ImagePageReplacement(u32 block, u32 page)
{
    const PageJob job = Classify(block, page);
    if (job.kind != Kind::Fota && job.kind != Kind::MappingTable)
        return BadBlockMgr::ImagePageReplacement(block, page);
    // The bytes written over the image's, as an 8-bit bus carries the page: on a 16-bit bus each
    // goes to the other byte of its pair.
    const u32 main = m_mainarea_sz_bytes;
    std::vector<bool> own(m_page_sz_bytes, false);
    // On a 16-bit bus byte 30 of the FOTA header lands at position 31, so the header owns
    // positions 0 to 29 and 31, and position 30 stays the image's.
    const auto take = [&](u32 i) { own[m_dev_word_size == 2 ? i ^ 1u : i] = true; };
    u8 patched = 0;
    if (job.kind == Kind::Fota) {
        for (u32 i = 0; i < kFotaHeaderBytes; ++i)
            take(i);
    } else {
        // A mapping table page gets its spare codes in every socket; a socket whose remap records
        // patch its slots gets main bytes of its own as well.
        std::vector<u8> scratch(m_page_sz_bytes, 0xFF);
        std::vector<bool> written(m_page_sz_bytes - main, false);
        WriteSpare(job, scratch.data(), 0, &written);
        for (u32 i = 0; i < written.size(); ++i)
            if (written[i])
                take(main + i);
        for (int s = 0; s < 4; ++s)
            if (RemapsOnPage(s, job, page))
                patched = static_cast<u8>(patched | 1u << s);
    }
    // `patched` has one bit per socket, 0b1010 for sockets 1 and 3. Those sockets are taken out of
    // the first mask and go into `either`, so no socket is in both.
    bbm::PageReplacement r = bbm::PageReplacement::OwnPage(bbm::PageReplacement::kEverySocket & ~patched);
    r.either = patched;
    // Turns the flags into runs with inclusive ends: owned bytes 0, 1 and 3 become 0 to 1 and 3 to
    // 3. The byte at `end` is not owned or is past the page, so the scan can skip it.
    for (u32 at = 0; at < own.size();) {
        u32 end = at;
        while (end < own.size() && own[end])
            ++end;
        if (end > at)
            r.Take(at, end - 1);
        at = end + 1;
    }
    return r;
}

void MtkJnvCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // The base class runs first because the image bytes it puts in `data` are the source of the
    // built pages. Its mode is then replaced: gang for image pages, per socket for pages that
    // differ between sockets.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    const PageJob job = Classify(block, page);
    if (job.kind == Kind::MappingTable)
        Debug("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n", static_cast<int>(block),
              static_cast<int>(page), static_cast<int>(job.part));
    if (job.kind == Kind::Image)
        return;
    if (job.kind == Kind::BootRecord)
        Debug("blk == 0 &&  page_num == 0\n");
    mode = DATA_MODE_PER_SOCKET;
    const u32 bytes = m_page_sz_bytes;
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_page_buf[s].get();
        std::fill_n(buf, bytes, u8{0xFF});
        const u8* from = job.kind == Kind::Pattern ? m_pattern_data.data() : data[s];
        std::copy_n(from, bytes, buf);
        // A 16-bit bus carries each byte pair exchanged: the layouts are written on the page
        // as an 8-bit bus would carry it.
        auto exchange = [&] {
            if (m_dev_word_size == 2)
                for (u32 i = 0; i + 1 < bytes; i += 2)
                    std::swap(buf[i], buf[i + 1]);
        };
        // The same exchange before and after Build cancels out for untouched bytes, and puts the
        // written ones into the order of the 16-bit bus.
        exchange();
        Build(job, page, s, buf);
        exchange();
        // The caller gets a pointer into the scheme's own buffer, valid until the next built page
        // overwrites it. It is set last because data[s] was the source of the copy above.
        data[s] = buf;
    }
}
