#include "schemes/bbt/icera_core.h"

#include <algorithm>

#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "ecc/icera_codes.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/image_data.h"

namespace icera {

namespace {
constexpr u16 kLineMaxBB = 212, kLineOverlap = 246, kLineFSStartRange = 250, kLineFSStart = 253;
constexpr u16 kLineBuffers = 262, kLineImage = 281, kLineNoDevice = 284, kLineRBA = 287, kLineBitmap = 290,
              kLinePage = 293, kLineInfo = 300;
constexpr const char* kMalloc = "Malloc is not successful.";

constexpr const char* kStartKeys[kPartitions] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
constexpr const char* kBlocksKeys[kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// Header page fields.
constexpr u32 kChecksumAt = 0, kCovered = 4, kCoveredBytes = 56, kDevBlocksAt = 16, kCopyAt = 20, kFirstBlocksAt = 24,
              kLastBlockAt = 56, kNamedCopies = 4;
} // namespace

IceraCore::IceraCore(const Variant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                     u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                     u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                     u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_variant(variant), m_header(prog_api_p), m_bitmap(prog_api_p), m_parity(prog_api_p),
      m_BadBlockInfo_p(prog_api_p)
{
}

bool IceraCore::used(u32 k) const { return m_start[k] < NumBlocksProgGetConst() && m_used[k] != 0; }

void IceraCore::Initialize()
{
    dbgprintf("%s::Initialize ()\n", m_variant.cls);
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
              static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
              static_cast<int>(m_page_sz_bytes));
    BadBlockMgr::Initialize();

    m_dwNumHeaderCpy = 4;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_prog_api_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_prog_api_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_prog_api_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_prog_api_p->SFValueGet(kStartKeys[0], &m_dwImageFSStartBlock);
    m_prog_api_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);

    // At least two header copies must stay good; no header copies at all is refused too.
    if (s64{m_dwMaxBBallowedWithinHeaderArea} >= s64{m_dwNumHeaderCpy} - 1)
        ThrowError(553, kLineMaxBB, m_variant.file, "Too many BB allowed in header area!");

    // Partitions follow each other in index order; partition 0 starts at the file-system start.
    const u32 n = NumBlocksProgGet();
    for (u32 k = 0; k < kPartitions; ++k) {
        u32 value = 0;
        m_start[k] = k == 0 ? m_dwImageFSStartBlock : n;
        if (k > 0 && m_prog_api_p->SFValueGet(kStartKeys[k], &value) && m_start[k - 1] < value && value < n)
            m_start[k] = value;
        m_used[k] = n - m_start[k];
        if (m_prog_api_p->SFValueGet(kBlocksKeys[k], &value) && value != 0 && n - m_start[k] > value)
            m_used[k] = value;
    }
    for (u32 k = 0; k < kPartitions; ++k) {
        m_spare[k] = m_blk_bad_max;
        if (!used(k))
            continue;
        for (u32 j = 0; j < kPartitions; ++j) {
            if (!(m_start[k] < m_start[j] && m_start[j] < n))
                continue;
            m_spare[k] = s64{m_start[j]} - (s64{m_start[k]} + m_used[k]);
            if (m_spare[k] < 0) {
                dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                          static_cast<int>(k), static_cast<int>(m_start[k]), static_cast<int>(m_used[k]),
                          static_cast<int>(m_spare[k]));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(j),
                          static_cast<int>(m_start[j]));
                ThrowError(553, kLineOverlap, m_variant.file, "FS partition settings overlapped!");
            }
            break;
        }
    }

    // The file-system start bounds the boot area's spare room taken out of the program list
    // (and with it the header and boot-code copies): it must name a device block.
    if (m_dwImageFSStartBlock >= m_dev_blocks)
        ThrowError(553, kLineFSStartRange, m_variant.file,
                   strprintf("the value of '%s' is over range!", kStartKeys[0]).c_str());
    // The boot-code copies, computed wide so that large settings cannot wrap past the check.
    const u64 boot_end = u64{m_dwNumHeaderCpy} + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot_end)
        ThrowError(553, kLineFSStart, m_variant.file, "Filesystem start block error");
    m_boot_spare = static_cast<u32>(m_dwImageFSStartBlock - boot_end);

    if (!m_header.Allocate(m_page_sz_bytes, 0xFF) || !m_bitmap.Allocate(m_page_sz_bytes, 0xFF) ||
        !m_parity.Allocate(m_page_sz_bytes, 0xFF))
        ThrowError(553, kLineBuffers, m_variant.file, kMalloc);

    // Neither the boot area's spare room nor a partition's room past its data is programmed
    // from the image.
    for (u32 b = static_cast<u32>(boot_end); b < m_dwImageFSStartBlock; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    for (u32 b = m_dwImageFSStartBlock; b < NumBlocksProgGet(); ++b)
        if (FindFSPartition(b) < 0)
            m_prog_api_p->SectorSelectSet(1, b, false);
    std::fill(std::begin(m_bad_blk_cnt), std::end(m_bad_blk_cnt), 0u);

    if (m_img_blocks > m_dev_blocks)
        ThrowError(553, kLineImage, m_variant.file, "Image blks exceed device blks");
    if (m_dev_blocks == 0)
        ThrowError(553, kLineNoDevice, m_variant.file, "UBA area exceeds device size.");
    if (m_blk_bad_max == m_dev_blocks)
        ThrowError(553, kLineRBA, m_variant.file, "UBA start block is in RBA area.");
    // The bitmap page holds one bit per block in its main area, and the codes of the last
    // chunk must lie inside the page.
    if (u64{m_dev_blocks} > u64{8} * m_mainarea_sz_bytes)
        ThrowError(553, kLineBitmap, m_variant.file, "Bad block bitmap exceeds main area.");
    if (Chunks() == 0 || CodeAt(Chunks() - 1) + 8 > m_page_sz_bytes)
        ThrowError(553, kLinePage, m_variant.file, "Page size not supported by this BBM");
    m_prog_api_p->SectorSelectCommit();

    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.allocate(m_dev_blocks, 0))
        ExcErrorMsg(32, kLineInfo, m_variant.file, "assert failed: m_BadBlockInfo_p");

    dbgprintf("%s:\n", m_variant.cls);
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
              static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
              static_cast<int>(m_dwImageFSStartBlock));
    for (u32 k = 0; k < kPartitions; ++k)
        if (used(k))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                      static_cast<int>(k), static_cast<int>(m_start[k]), static_cast<int>(m_used[k]),
                      static_cast<int>(m_spare[k]));
}

u32 IceraCore::NumBlocksProgGet() { return NumBlocksProgGetConst(); }

u32 IceraCore::NumBlocksProgGetConst() const { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 IceraCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

int IceraCore::FindFSPartition(u32 block) const
{
    for (u32 k = 0; k < kPartitions; ++k)
        if (used(k) && m_start[k] <= block && block < m_start[k] + m_used[k])
            return static_cast<int>(k);
    return -1;
}

void IceraCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    std::fill_n(physical, 4, logical);
    if (logical < m_dwNumHeaderCpy)
        return;
    if (logical < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logical, physical, m_dwNumHeaderCpy);
        return;
    }
    const int k = FindFSPartition(logical);
    BlockNumTranslate_Skip(logical, physical, k < 0 ? m_dwImageFSStartBlock : m_start[static_cast<u32>(k)]);
}

bool IceraCore::Listed(int s, u32 block) const { return bbm::listed(BadBlockList(s), block); }

bool IceraCore::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool result = false;
    const auto fail = [&](int s, const std::string& line) {
        m_prog_api_p->EventLogPost(line.c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            result = true;
    };
    for (int s = 0; s < 4 && !result; ++s) {
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        u32 header = 0, boot = 0;
        std::array<s64, kPartitions> in_partition{};
        for (const BadBlkTable& e : BadBlockList(s)) {
            const u32 b = e.dwBadBlock;
            header += b < m_dwNumHeaderCpy;
            boot += b >= m_dwNumHeaderCpy && b < m_dwImageFSStartBlock;
            for (u32 k = 0; k < kPartitions; ++k)
                in_partition[k] += used(k) && m_start[k] <= b && s64{b} < s64{m_start[k]} + m_used[k] + m_spare[k];
        }
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            fail(s, strprintf("There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB "
                              "allowed\n",
                              static_cast<int>(header), dut, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea)));
            continue;
        }
        if (boot > m_boot_spare) {
            fail(s, strprintf("There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB "
                              "allowed\n",
                              static_cast<int>(boot), dut, static_cast<int>(m_boot_spare)));
            continue;
        }
        for (u32 k = 0; k < kPartitions && !result; ++k)
            if (used(k) && in_partition[k] > m_spare[k])
                fail(s, strprintf("There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB "
                                  "allowed\n",
                                  static_cast<int>(in_partition[k]), static_cast<int>(k), dut,
                                  static_cast<int>(m_spare[k])));
    }
    return result;
}

void IceraCore::ToTargetView(std::span<u8> page)
{
    BBMgr_SwapEndian(page.data(), static_cast<u32>(page.size()), nullptr, 0);
}

void IceraCore::BuildHeader(u32 block, const u8* image)
{
    const u32 h = m_dwNumHeaderCpy, b = m_dwBootCodeBlocks;
    u32 first[kNamedCopies][4], last[4];
    for (u32 c = 0; c < kNamedCopies; ++c)
        BlockNumTranslate_Skip(h + c * b, first[c], h);
    BlockNumTranslate_Skip(h + kNamedCopies * b - 1, last, h);
    for (int s = 0; s < 4; ++s) {
        const std::span<u8> page = m_header.page(s);
        std::copy_n(image, m_page_sz_bytes, page.begin());
        ToTargetView(page);
        StampHeader(page, block, {first[0][s], first[1][s], first[2][s], first[3][s]}, last[s]);
    }
}

void IceraCore::StampHeader(std::span<u8> page, u32 block, const std::array<u32, kNamedCopies>& first, u32 last) const
{
    store_le32(&page[kDevBlocksAt], m_dev_blocks);
    page[kCopyAt] = static_cast<u8>(block);
    std::fill_n(&page[kCopyAt + 1], 3, u8{0});
    for (u32 c = 0; c < kNamedCopies; ++c)
        store_le32(&page[kFirstBlocksAt + 4 * c], first[c]);
    if (m_variant.header_last_copy)
        store_le32(&page[kLastBlockAt], last);
    store_le32(&page[kChecksumAt], ecc::icera_checksum(page.subspan(kCovered, kCoveredBytes)));
}

void IceraCore::Protect(std::span<const u8> built, std::span<u8> out)
{
    std::copy(built.begin(), built.end(), out.begin());
    ProtectPage(out);
    ToTargetView(out);
}

void IceraCore::BuildBitmap()
{
    for (int s = 0; s < 4; ++s) {
        const std::span<u8> page = m_bitmap.page(s);
        std::fill_n(page.begin(), m_mainarea_sz_bytes, u8{0});
        std::fill(page.begin() + m_mainarea_sz_bytes, page.end(), u8{0xFF});
        for (const BadBlkTable& e : BadBlockList(s))
            if (e.dwBadBlock / 8 < m_mainarea_sz_bytes)
                page[e.dwBadBlock / 8] = static_cast<u8>(page[e.dwBadBlock / 8] | (1u << (e.dwBadBlock % 8)));
    }
}

void IceraCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block >= m_dwNumHeaderCpy)
        return;
    if (page <= 1) {
        mode = DATA_MODE_PER_SOCKET;
        const bbm::SocketPages* built = &m_bitmap;
        if (page == 0) {
            BuildHeader(block, data[0]);
            built = &m_header;
        } else {
            BuildBitmap();
        }
        // Pages are built in the target's view; the codes are computed there too.
        for (int s = 0; s < 4; ++s)
            Protect(built->page(s), m_parity.page(s));
        m_parity.Hand(data);
    }
    // A socket's bad header block receives nothing.
    if (const u8 left_out = LeftOut(block); left_out != 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            if (left_out & (1u << s))
                data[s] = nullptr;
    }
}

u8 IceraCore::LeftOut(u32 block) const
{
    u8 sockets = 0;
    if (m_dwMaxBBallowedWithinHeaderArea != 0)
        for (int s = 0; s < 4; ++s)
            if (Listed(s, block))
                sockets = static_cast<u8>(sockets | (1u << s));
    return sockets;
}

bool IceraCore::InCode(u32 at) const
{
    for (u32 q = 0; q < Chunks(); ++q)
        if (CodeAt(q) <= at && at < CodeAt(q) + CodeBytes())
            return true;
    return false;
}

bbm::PageReplacement IceraCore::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    if (block >= m_dwNumHeaderCpy)
        return r;
    r.left_out = LeftOut(block);
    if (page > 1)
        return r;
    const std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, block, page, m_pages_per_blk, m_page_sz_bytes);
    if (image.size() != m_page_sz_bytes)
        return r;
    // The page as PageDataGet hands it to each socket: where it loses image data, the socket's
    // page is the scheme's.
    const bbm::SocketPages* built = &m_bitmap;
    if (page == 0) {
        BuildHeader(block, image.data());
        built = &m_header;
    } else {
        BuildBitmap();
    }
    for (int s = 0; s < 4; ++s) {
        const std::span<u8> out = m_parity.page(s);
        Protect(built->page(s), out);
        if (!(r.left_out & (1u << s)) && bbt::BytesLost(image, out))
            r.own = static_cast<u8>(r.own | (1u << s));
    }
    // The header page keeps the image's bytes but for its fields and the codes.
    if (page == 0) {
        r.Take(kChecksumAt, kCovered - 1);
        r.Take(kDevBlocksAt, kFirstBlocksAt + 4 * kNamedCopies - 1);
        if (m_variant.header_last_copy)
            r.Take(kLastBlockAt, kLastBlockAt + 3);
        for (u32 q = 0; q < Chunks(); ++q)
            r.Take(CodeAt(q), CodeAt(q) + CodeBytes() - 1);
    }
    return r;
}

int IceraCore::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0 ? 1 : 0; }

bool IceraCore::OwnPageWithMarkByte(u32& block, u32& page)
{
    const u32 at = m_mainarea_sz_bytes + m_mark_place.spare_byte;
    for (u32 q = 0; q < Chunks(); ++q)
        if (at == CodeAt(q) || at == CodeAt(q) + 1) {
            block = 0;
            page = 0;
            return true;
        }
    return false;
}

void IceraCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    if (block >= m_dwNumHeaderCpy || page > 1 || device.size() != m_page_sz_bytes)
        return;
    // The header page keeps this job's image bytes: where the device reads 0x00 at a byte the mark
    // is read from, the byte laid is the image's (the page this job writes there, with a mark made
    // over it where the image holds another byte), since a field there would prove nothing.
    const std::vector<u8> image = page == 0 && bbm::JobUsesImage(*m_prog_api_p)
                                      ? bbm::ImagePage(*m_prog_api_p, block, page, m_pages_per_blk, m_page_sz_bytes)
                                      : std::vector<u8>{};
    const auto fromImage = [&device, &image](u32 at) { return at < image.size() && device.ZeroAtMark(at); };
    // Device bytes [from, to) in their places; the page is built in the device's view (that of
    // the image's pages too) and turned into the target's once whole.
    std::vector<u8> built(m_page_sz_bytes, 0xFF);
    const auto take = [&](u32 from, u32 to) {
        for (u32 at = from; at < to;) {
            if (fromImage(at)) {
                built[at] = image[at];
                ++at;
                continue;
            }
            u32 end = at;
            while (end < to && !fromImage(end))
                ++end;
            const std::span<const u8> bytes = device.Take(at, end - at);
            std::copy(bytes.begin(), bytes.end(), built.begin() + at);
            at = end;
        }
    };
    if (page == 0) {
        // The image's bytes, main and spare, and where the boot-code copies begin on the socket,
        // as the device holds them: every byte but the checksum, the device size, the copy number
        // and the codes, which are computed from them.
        take(kCovered, kDevBlocksAt);
        u32 from = kFirstBlocksAt;
        for (u32 q = 0; q < Chunks(); ++q) {
            take(from, CodeAt(q));
            from = CodeAt(q) + CodeBytes();
        }
        take(from, m_page_sz_bytes);
        ToTargetView(built);
        std::array<u32, kNamedCopies> first{};
        for (u32 c = 0; c < kNamedCopies; ++c)
            first[c] = load_le32(&built[kFirstBlocksAt + 4 * c]);
        StampHeader(built, block, first, load_le32(&built[kLastBlockAt]));
    } else {
        // One bit per device block, the rest of the main area zero, the spare area erased.
        std::fill_n(built.begin(), m_mainarea_sz_bytes, u8{0});
        take(0, std::min((m_dev_blocks + 15) / 16 * 2, m_mainarea_sz_bytes));
        ToTargetView(built);
    }
    laid.emplace_back(m_page_sz_bytes);
    Protect(built, laid.back());
}

int IceraCore::BB_QueryStyle() { return BBMARK_TABLE; }

int IceraCore::BB_InitialHandleBBMark()
{
    m_last_verified = -1;
    m_unverified = 0;
    for (std::vector<u32>& blocks : m_no_copy)
        blocks.clear();
    if (m_BadBlockInfo_p)
        m_BadBlockInfo_p.fill(0);
    return 1;
}

int IceraCore::BB_TableGetNumPages() { return static_cast<int>(m_dwNumHeaderCpy); }

int IceraCore::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || static_cast<u32>(index) >= m_dwNumHeaderCpy)
        return 0;
    block = index;
    page = 1;
    return 1;
}

bool IceraCore::WrittenBitmap(std::span<const u8> page, u32 block) const
{
    for (u32 i = m_mainarea_sz_bytes; i < page.size(); ++i)
        if (page[i] != 0xFF && !InCode(i))
            return false;
    return !(block / 8 < m_mainarea_sz_bytes && ((page[block / 8] >> (block % 8)) & 1));
}

void IceraCore::NoCopy(int s, u32 block)
{
    const u8 bit = static_cast<u8>(1u << s);
    m_BadBlockInfo_p[block] = static_cast<u8>(m_BadBlockInfo_p[block] | bit);
    std::vector<u32>& blocks = m_no_copy[static_cast<std::size_t>(s)];
    blocks.push_back(block);
    if (blocks.size() > m_dwMaxBBallowedWithinHeaderArea)
        m_unverified = static_cast<u8>(m_unverified | bit);
}

int IceraCore::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index < 0 || static_cast<u32>(index) >= m_dwNumHeaderCpy)
        return 0;
    const auto block = static_cast<u32>(index);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)) || (m_unverified & (1u << s)))
            continue;
        const std::span<u8> page = m_parity.page(s);
        std::fill(page.begin(), page.end(), u8{0xFF});
        BBTable_Flexmemcpy(page.data(), words[s], 0, 0);
        ToTargetView(page);
        // A page that does not pass its codes is no copy of the table: its header block is bad
        // (factory-bad, left unwritten, or marked since), which the settings may allow.
        if (!CopyPasses(s, index, page)) {
            m_prog_api_p->EventLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            NoCopy(s, block);
            continue;
        }
        BBTable_Flexmemcpy(page.data(), words[s], 0, 0);
        ToTargetView(page);
        // Nor is a page that passes them but is not what the scheme writes there: a page zeroed
        // since (zeros pass every code), or a bad block's page that calls its own block bad.
        if (!WrittenBitmap(page, block)) {
            NoCopy(s, block);
            continue;
        }
        // Bits of blocks past the device's end are not looked at.
        for (u32 b = 0; b < m_dev_blocks && b / 8 < m_mainarea_sz_bytes; ++b)
            if ((page[b / 8] >> (b % 8)) & 1)
                m_BadBlockInfo_p[b] = static_cast<u8>(m_BadBlockInfo_p[b] | (1u << s));
    }
    // No socket left with copies that pass: nothing more to read.
    if ((active & ~m_unverified & 0x0F) == 0)
        return 0;
    m_last_verified = index;
    return 1;
}

bool IceraCore::BB_GetBadBlockInfo(u8* info)
{
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    if (!info || m_last_verified < 0 || static_cast<u32>(m_last_verified) + 1 != m_dwNumHeaderCpy ||
        (active & ~m_unverified & 0x0F) == 0)
        return false;
    // A socket left without a table has its header copies read back: with "bad block detection"
    // 1, which takes the bad blocks from the tables alone, it fails by itself; otherwise its marks
    // tell (BB_MarkScanSockets). The other sockets take their tables, with the header blocks that
    // hold no copy bad.
    u32 detection = 0;
    m_prog_api_p->SFValueGet("bad block detection", &detection);
    for (int s = 0; s < 4; ++s) {
        if (!(active & m_unverified & (1 << s)) || detection != 1)
            continue;
        m_prog_api_p->EventLogPost(
            strprintf("The bad block table's header copies in blocks %s on DUT%d do not pass their codes or are not "
                      "the bitmap page written there: more bad header blocks than \"ICERA: Max BB in Header Area\" "
                      "= %d allows\n",
                      number_runs(m_no_copy[static_cast<std::size_t>(s)]).c_str(),
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                      static_cast<int>(m_dwMaxBBallowedWithinHeaderArea))
                .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
    for (u32 b = 0; b < m_dev_blocks; ++b)
        info[b] = static_cast<u8>(m_BadBlockInfo_p[b] & ~m_unverified);
    return true;
}

} // namespace icera
