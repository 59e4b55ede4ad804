#include "schemes/bbt/BBMgr_Skip_With_Block0_BBT.h"

#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "bbm/take_runs.h"
#include "core/LM_Phapi.h"
#include "ecc/GenericBch.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/image_data.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_With_Block0_BBT";
constexpr u16 kLineNoMemory = 118;
constexpr u16 kLineLayout = 104;
constexpr u16 kLineDataPastDevice = 106;
constexpr int kProgramList = 1;
constexpr u32 kFirstFree = 1, kFreeBlocks = 4; // device blocks kept free behind block 0
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip_With_Block0_BBT, "Skip With Block0 BBT", kFile, 307)

void BBMgr_Skip_With_Block0_BBT::CalcBCH8m3ECC(int t, int nbits, int field, const u8* data, u8* out)
{
    // The encoder yields for erased sectors the same parity a stored table would give, so
    // every sector takes the one path.
    GenericBchEncoder enc;
    enc.read_swap_inv_data({data, static_cast<std::size_t>(nbits + 7) / 8}, nbits, t, field);
    const int nk = enc.size_genpol() - 1;
    enc.pol_div_xnk(nbits, nk);
    enc.swap_inv_write_data(t, nk, {out, generic_bch_written_bytes(static_cast<unsigned>(nk))});
}

void BBMgr_Skip_With_Block0_BBT::GenECC4WholePage(std::span<u8> page, u32 sectors)
{
    std::array<u8, generic_bch_written_bytes(8 * 13)> parity{};
    for (u32 s = 0; s < sectors; ++s) {
        // Sector 0's parity covers the lead bytes too; only 13 bytes are stored, so the zero
        // bytes the encoder writes after them never reach the next sector.
        const std::size_t from = s == 0 ? 0 : kLeadBytes + std::size_t{kSectorStride} * s;
        const int nbits = 8 * static_cast<int>(s == 0 ? kLeadBytes + kSectorBytes : kSectorBytes);
        CalcBCH8m3ECC(8, nbits, 0, page.subspan(from, static_cast<std::size_t>(nbits) / 8).data(), parity.data());
        const std::size_t at = kLeadBytes + kSectorBytes + std::size_t{kSectorStride} * s;
        std::copy_n(parity.begin(), kParityBytes, page.subspan(at, kParityBytes).begin());
    }
}

void BBMgr_Skip_With_Block0_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_prog_api_p->SectorSelectSet(kProgramList, 0, true);
    m_prog_api_p->SectorSelectCommit();

    // A table page's sectors and their parity must lie within the device page.
    if (Sectors() == 0 || kLeadBytes + u64{kSectorStride} * Sectors() > m_dev_page_sz_bytes)
        ThrowError(553, kLineLayout, kFile, "Page too small for the table layout");
    m_BBTPages = (m_dev_blocks + kTableAt + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
    dbgprintf("m_BBTPages = %d\n", static_cast<int>(m_BBTPages));

    const u64 buf_bytes = u64{m_dev_page_sz_bytes} * m_BBTPages + 100;
    for (std::size_t s = 0; s < 4; ++s) {
        if (m_BBT_p[s] && m_BBTBuf_p[s])
            continue;
        if (buf_bytes > 0xFFFFFFFFu || !m_BBT_p[s].reserve(m_prog_api_p, m_dev_blocks + 16) ||
            !m_BBTBuf_p[s].reserve(m_prog_api_p, static_cast<u32>(buf_bytes)))
            ThrowError(552, kLineNoMemory, kFile, "no enough memory for buff");
        m_BBT_p[s].fill(kGoodBlock);
        m_BBTBuf_p[s].fill(0xFF);
    }
    dbgprintf("Alg Build date %s %s\n", __DATE__, __TIME__);
    RefuseDataPastDevice();
    u32 check = 1;
    m_mark_checked = !m_prog_api_p->SFValueGet("Check BB Marker In DataFile", &check) || check != 0;
}

// Image blocks from 1 on start their skip at device block n + 4 and only move up, while the
// program reaches image block m_dev_blocks - "BB: max allowed" - 1: with fewer than four blocks
// allowed bad, the last image blocks land past the device on every device. One that holds data
// refuses the job before anything is erased.
void BBMgr_Skip_With_Block0_BBT::RefuseDataPastDevice()
{
    if (!bbm::JobUsesImage(*m_prog_api_p))
        return;
    const u32 count = NumBlocksProgGet();
    const u32 first = m_dev_blocks > kFreeBlocks ? m_dev_blocks - kFreeBlocks : 0;
    for (u32 l = std::max(first, kFirstFree); l < count; ++l) {
        if (!bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        ThrowError(553, kLineDataPastDevice, kFile,
                   strprintf("Image block %u holds data, but it lands on block %u, past the device, on every device: "
                             "image blocks from 1 on go to device blocks from %u on, and \"BB: max allowed\" = %u "
                             "has the program reach image block %u",
                             l, l + kFreeBlocks, kFirstFree + kFreeBlocks, m_blk_bad_max, count - 1)
                       .c_str());
    }
}

void BBMgr_Skip_With_Block0_BBT::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical == 0) {
        BlockNumTranslate(0, physical, 0);
        return;
    }
    BlockNumTranslate(logical + kFreeBlocks, physical, kFirstFree + kFreeBlocks);
    if (logical == 1)
        dbgprintf("Logic 1 => 0x%X, 0x%X, 0x%X, 0x%X\n", physical[0], physical[1], physical[2], physical[3]);
}

void BBMgr_Skip_With_Block0_BBT::BlockNumTranslate(u32 logical, u32 physical[4], u32 first)
{
    SkipTranslate(logical, physical, first);
}

bool BBMgr_Skip_With_Block0_BBT::BadBlocksReadNotify()
{
    bool r = BadBlockMgr::BadBlocksReadNotify();

    u8 mask = 0;
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        const auto listed = [&list](u32 b) { return bbm::listed(list, b); };
        bool all_bad = true;
        for (u32 b = kFirstFree; b < kFirstFree + kFreeBlocks; ++b)
            all_bad = all_bad && listed(b);
        if (all_bad)
            mask = static_cast<u8>(mask | (1u << s));
    }
    if (mask && m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0)
        r = true;

    for (int s = 0; s < 4; ++s) {
        HostBuffer<u8>& table = m_BBT_p[static_cast<std::size_t>(s)];
        std::fill_n(table.get(), m_dev_blocks, kGoodBlock);
        for (const BadBlkTable& e : BadBlockList(s))
            if (e.dwBadBlock < m_dev_blocks)
                table.get()[e.dwBadBlock] = kBadBlock;
        NameEntriesOnMark(s);
    }
    return r;
}

void BBMgr_Skip_With_Block0_BBT::NameEntriesOnMark(int i)
{
    if (!m_mark_checked || !(theLM_Phapi.ActiveDUTMaskGet() & (1 << i)))
        return;
    const u64 mark = u64{m_mainarea_sz_bytes} + m_mark_place.spare_byte;
    for (const BadBlkTable& e : BadBlockList(i)) {
        if (e.dwBadBlock >= m_dev_blocks)
            continue;
        // The entry's place in the table's logical bytes, then on its raw page.
        const u64 logical = u64{kTableAt} + e.dwBadBlock;
        const u32 page = static_cast<u32>(logical / m_mainarea_sz_bytes);
        const u32 within = static_cast<u32>(logical % m_mainarea_sz_bytes);
        const u64 raw = kLeadBytes + u64{kSectorStride} * (within / kSectorBytes) + within % kSectorBytes;
        if (!m_mark_place.OnPage(page) || raw < mark || raw >= mark + m_mark_place.bytes)
            continue;
        m_prog_api_p->EventLogPost(
            strprintf("Bad block %u of Skt%d has its table entry (0x%02X) on spare byte %u of page %u of block 0, "
                      "where the device keeps its bad block mark: the program refuses that table page there; \"Check "
                      "BB Marker In DataFile\" = 0 lets it through\n",
                      e.dwBadBlock, static_cast<int>(SocketNumChange(static_cast<u32>(i) + 1)), kBadBlock,
                      static_cast<u32>(raw - m_mainarea_sz_bytes), page)
                .c_str());
    }
}

void BBMgr_Skip_With_Block0_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block != 0 || page >= m_BBTPages)
        return;

    const u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t i = 0; i < 4; ++i)
        data[i] = TablePage(i, page, image).data();
}

std::span<u8> BBMgr_Skip_With_Block0_BBT::TablePage(std::size_t i, u32 page, const u8* image)
{
    const std::span<u8> raw(m_BBTBuf_p[i].get() + std::size_t{page} * m_dev_page_sz_bytes, m_dev_page_sz_bytes);
    std::copy_n(image, m_dev_page_sz_bytes, raw.begin());
    LayTablePage(raw, page, m_bad_blk_cnt[i], m_BBT_p[i].get() + EntriesOf(page).from);
    return raw;
}

BBMgr_Skip_With_Block0_BBT::EntrySpan BBMgr_Skip_With_Block0_BBT::EntriesOf(u32 page) const
{
    if (page == 0)
        return {kTableAt, 0, std::min(m_mainarea_sz_bytes - kTableAt, m_dev_blocks)};
    const u32 from = page * m_mainarea_sz_bytes - kTableAt;
    return {0, from, std::min(m_mainarea_sz_bytes, m_dev_blocks - from)};
}

std::vector<u8> BBMgr_Skip_With_Block0_BBT::SectorData(std::span<const u8> raw) const
{
    std::vector<u8> work(m_mainarea_sz_bytes, 0xFF);
    for (u32 s = 0; s < Sectors(); ++s)
        std::copy_n(raw.begin() + kLeadBytes + std::size_t{kSectorStride} * s, kSectorBytes,
                    work.begin() + std::size_t{kSectorBytes} * s);
    return work;
}

void BBMgr_Skip_With_Block0_BBT::PutSectorData(std::span<u8> raw, const std::vector<u8>& work) const
{
    for (u32 s = 0; s < Sectors(); ++s)
        std::copy_n(work.begin() + std::size_t{kSectorBytes} * s, kSectorBytes,
                    raw.begin() + kLeadBytes + std::size_t{kSectorStride} * s);
}

void BBMgr_Skip_With_Block0_BBT::LayTablePage(std::span<u8> raw, u32 page, u32 count, const u8* entries) const
{
    std::vector<u8> work = SectorData(raw);
    if (page == 0)
        store_le32(work.data() + kCountAt, count);
    const EntrySpan e = EntriesOf(page);
    std::copy_n(entries, e.n, work.begin() + e.at);
    PutSectorData(raw, work);
    GenECC4WholePage(raw, Sectors());
}

bool BBMgr_Skip_With_Block0_BBT::ImagePageReplaced(u32 block, u32 page)
{
    if (block != 0 || page >= m_BBTPages)
        return false;
    std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, 0, page, m_pages_per_blk, m_page_sz_bytes);
    image.resize(std::max(m_page_sz_bytes, m_dev_page_sz_bytes), 0xFF);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (std::size_t i = 0; i < 4; ++i)
        if ((active & (1 << i)) && bbt::BytesLost(image, TablePage(i, page, image.data())))
            return true;
    return false;
}

void BBMgr_Skip_With_Block0_BBT::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                             std::vector<std::vector<u8>>& laid)
{
    if (block != 0 || page >= m_BBTPages || device.size() != m_dev_page_sz_bytes)
        return;
    const EntrySpan e = EntriesOf(page);
    // The bytes the table page computes: the count (page 0), the entries and every sector's
    // parity. Every other byte is one the image gave the page, whichever image a job laid: the
    // lead bytes, the sectors' bytes around the table (the last sector's reach into the spare
    // area) and the bytes behind the last parity. Those come from the device; where the device
    // reads 0x00 at a byte the mark is read from, this job's image's byte stands there, so that a
    // mark made over the page shows as one.
    std::vector<bool> computed(m_dev_page_sz_bytes, false);
    for (u32 s = 0; s < Sectors(); ++s)
        std::fill_n(computed.begin() + kLeadBytes + std::size_t{kSectorStride} * s + kSectorBytes, kParityBytes, true);
    if (page == 0)
        for (u32 i = 0; i < 4; ++i)
            computed[RawByte(kCountAt + i)] = true;
    for (u32 i = 0; i < e.n; ++i)
        computed[RawByte(e.at + i)] = true;
    std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, 0, page, m_pages_per_blk, m_page_sz_bytes);
    image.resize(m_dev_page_sz_bytes, 0xFF);
    bbm::TakeRuns(device, image, [&](std::size_t i) { return !computed[i] && !device.ZeroAtMark(i); });
    const u32 count = page == 0 ? load_le32(device.Take(RawByte(kCountAt), 4).data()) : 0;
    // The entries, in runs of consecutive device bytes; those on a byte the mark is read from
    // (the settings' place, the maker's spare byte 0) are left to be laid either way.
    const auto atMark = [&device](u32 r) { return device.AtMark(r); };
    std::vector<u8> entries(e.n, kGoodBlock);
    std::vector<u32> open;
    for (u32 i = 0; i < e.n;) {
        if (atMark(RawByte(e.at + i))) {
            open.push_back(i++);
            continue;
        }
        u32 end = i + 1;
        while (end < e.n && RawByte(e.at + end) == RawByte(e.at + end - 1) + 1 && !atMark(RawByte(e.at + end)))
            ++end;
        // An entry is bad or good: any other value (a mark made over it) reads as good.
        const std::span<const u8> run = device.Take(RawByte(e.at + i), end - i);
        std::ranges::transform(run, entries.begin() + i, [](u8 v) { return v == kBadBlock ? kBadBlock : kGoodBlock; });
        i = end;
    }
    // More entries on the mark than a mark's few bytes: taken from the device as they are.
    if (open.size() > 3) {
        for (const u32 i : open)
            entries[i] = device.Byte(RawByte(e.at + i)) == kBadBlock ? kBadBlock : kGoodBlock;
        open.clear();
    }
    for (u32 v = 0; v < (1u << open.size()); ++v) {
        for (std::size_t k = 0; k < open.size(); ++k)
            entries[open[k]] = (v >> k) & 1 ? kBadBlock : kGoodBlock;
        LayTablePage(laid.emplace_back(image), page, count, entries.data());
    }
}

BBMgr_Skip_With_Block0_BBT::~BBMgr_Skip_With_Block0_BBT()
{
    for (std::size_t s = 0; s < 4; ++s) {
        m_BBT_p[s].reset();
        m_BBTBuf_p[s].reset();
    }
    dbgputs("BBMgr_Skip: dtor\n");
}
