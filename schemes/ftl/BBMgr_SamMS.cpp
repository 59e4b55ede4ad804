#include "schemes/ftl/BBMgr_SamMS.h"

#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "ecc/Hamming512.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_SamMS";
constexpr u16 kLineNoMemory = 74;
constexpr u16 kLineTableFit = 88;
constexpr u16 kLineBadPage = 212;
constexpr u16 kLinePastDevice = 161;
constexpr u16 kLineNoReserve = 70;
constexpr u16 kLineImageUnderTable = 0;

constexpr u16 kNotReplaced = 0xFFFF;
// The host's program list.
constexpr int kProgramList = 1;
constexpr u32 kCodeAt = 8;     // spare byte of the table page's code
constexpr u32 kCodeBytes = 3;
constexpr u32 kCodedBytes = 512;

const char* kBadPage = "Bad pBFFI";
} // namespace

BBMgr_SamMS::BBMgr_SamMS(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                         u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                         u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_spare_tmpl_sz_bytes(m_spare_words * m_dev_word_size)
{
}

BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* params) { return bbm::ConstructScheme<BBMgr_SamMS>(params, 2); }

std::size_t BBMgr_SamMS::SlotOffset(u32 s) const
{
    return std::size_t{s / SlotsPerPage()} * m_page_sz_bytes + 2 * std::size_t{s % SlotsPerPage()};
}

u8* BBMgr_SamMS::GetPointerToBlockInBBFI(u8* bbfi, u32 block) const { return bbfi + SlotOffset(block + 1); }

void BBMgr_SamMS::Initialize()
{
    // A socket fails once its count of bad blocks reaches the maximum: a maximum of 0 would fail
    // every socket, with no bad block at all, after the job has begun.
    if (m_blk_bad_max == 0)
        ThrowError(553, kLineNoReserve, kFile,
                   "\"BB: max allowed\" = 0 leaves no block for the bad block table: it must be 1 or more");
    // Every slot up to the last block's, and the code in the spare area of every full table
    // page, must lie in the pages behind the table block's first page.
    const u64 table_pages = SlotsPerPage() == 0 ? ~u64{0} : (u64{m_dev_blocks} + SlotsPerPage()) / SlotsPerPage();
    if (m_pages_per_blk < 2 || table_pages > m_pages_per_blk - 1 || m_spare_tmpl_sz_bytes < kCodeAt + kCodeBytes ||
        m_mainarea_sz_bytes < kCodedBytes)
        ThrowError(553, kLineTableFit, kFile, kBadPage);

    const auto take = [this](HostBuffer<u8>& buffer, u32 bytes) {
        if (!buffer.reserve(m_prog_api_p, bytes))
            ThrowError(545, kLineNoMemory, kFile, "No enough memory allocated\n");
    };
    take(m_first_page_p, m_page_sz_bytes);
    take(m_next_page_p, m_page_sz_bytes);
    take(m_spare_tmpl_p, m_spare_tmpl_sz_bytes);

    m_first_page_p.fill(0xFF);
    ImagePageInfo dst;
    dst.beg_data_p = m_first_page_p.get();
    dst.buf_last = m_first_page_p.get() + m_page_sz_bytes - 1;
    m_prog_api_p->ImageBufGet(0, &dst, m_page_sz_bytes);
    std::copy_n(m_first_page_p.get() + std::size_t{m_page_size} * m_dev_word_size, m_spare_tmpl_sz_bytes,
                m_spare_tmpl_p.get());

    m_bbfi_sz_bytes = (m_pages_per_blk - 1) * m_page_sz_bytes;
    for (BBFISocketInfo& info : m_bbfi_info) {
        take(info.pBBFI, m_bbfi_sz_bytes);
        info.pBBFI.fill(0xFF);
    }
    BadBlockMgr::Initialize();
    RefuseImageUnderTable();
    // The table block carries the image's first page and the table whatever the image's size:
    // it is programmed also where the image ends before it.
    if (TableBlock() < NumBlocksProgGet()) {
        m_prog_api_p->SectorSelectSet(kProgramList, TableBlock(), true);
        m_prog_api_p->SectorSelectCommit();
    }
}

void BBMgr_SamMS::RefuseImageUnderTable()
{
    // The table block takes the turn of logical block TableBlock(): its page 0 carries the
    // image's first page and its other pages the table, so the image's pages 1 on of that block
    // have no place on the device. A job whose image holds data there is refused before
    // anything is erased, naming the block and the setting that put the table there.
    if (!bbm::JobUsesImage(*m_prog_api_p) || TableBlock() >= m_img_blocks)
        return;
    for (u32 page = 1; page < m_pages_per_blk; ++page) {
        const std::vector<u8> bytes =
            bbm::ImagePage(*m_prog_api_p, TableBlock(), page, m_pages_per_blk, m_page_sz_bytes);
        if (std::all_of(bytes.begin(), bytes.end(), [](u8 b) { return b == 0xFF; }))
            continue;
        ThrowError(553, kLineImageUnderTable, kFile,
                   strprintf("Image block %u holds data, but it is the bad block table's block (device blocks "
                             "less \"BB: max allowed\" = %u, less one): the data file must be empty there past its "
                             "first page",
                             TableBlock(), m_blk_bad_max)
                       .c_str());
    }
}

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical >= m_dev_blocks)
        ThrowError(40, kLinePastDevice, kFile, "");
    for (std::size_t s = 0; s < m_bbfi_info.size(); ++s) {
        const BBFISocketInfo& info = m_bbfi_info[s];
        if (logical == TableBlock()) {
            physical[s] = info.dwBBFIBlock;
            continue;
        }
        const u16 slot = load_le16(GetPointerToBlockInBBFI(info.pBBFI.get(), logical));
        physical[s] = slot == kNotReplaced ? logical : slot;
    }
}

u32 BBMgr_SamMS::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block == TableBlock()) {
        mode = DATA_MODE_PER_SOCKET;
        for (std::size_t s = 0; s < m_bbfi_info.size(); ++s) {
            if (page == 0) {
                data[s] = m_first_page_p.get();
                continue;
            }
            if (u64{page} * m_page_sz_bytes > m_bbfi_sz_bytes)
                ThrowError(553, kLineBadPage, kFile, kBadPage);
            data[s] = m_bbfi_info[s].pBBFI.get() + std::size_t{page - 1} * m_page_sz_bytes;
        }
        return;
    }
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, info);
        return;
    }
    if (block + 1 == info.start_sector + info.num_sectors) {
        // The first page of the next image block lies behind the window: read it from the
        // image. Bytes the host does not deliver stay 0xFF.
        m_next_page_p.fill(0xFF);
        const u64 offset = (u64{block} + 1) * m_pages_per_blk * m_page_sz_bytes;
        if (offset <= 0xFFFFFFFFu) {
            ImagePageInfo dst;
            dst.beg_data_p = m_next_page_p.get();
            dst.buf_last = m_next_page_p.get() + m_page_sz_bytes - 1;
            m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, m_page_sz_bytes);
        }
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, m_next_page_p.get());
        return;
    }
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, info);
}

bool BBMgr_SamMS::ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset)
{
    if (block == TableBlock())
        return false;
    image_offset = page + 1 < m_pages_per_blk ? ImageSpareOffset(block, page + 1, spare_byte)
                                              : ImageSpareOffset(block + 1, 0, spare_byte);
    return true;
}

bool BBMgr_SamMS::FailSocket(int s)
{
    m_prog_api_p->EventLogPost(
        strprintf("Number of bad blocks exceeds maximum on dut%d", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
            .c_str());
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

bool BBMgr_SamMS::BuildTable(int s)
{
    BBFISocketInfo& info = m_bbfi_info[static_cast<std::size_t>(s)];
    const auto list = BadBlockList(s);
    const auto listed = [&list](u32 block) { return bbm::listed(list, block); };
    info.dwBBFIBlock = 0;
    info.dwBadCnt = 0;
    info.pBBFI.fill(0xFF);

    u32 b = m_dev_blocks - 1;
    while (b >= m_dev_blocks - 1 - m_blk_bad_max && listed(b)) {
        ++info.dwBadCnt;
        --b;
    }
    info.dwBBFIBlock = b;
    if (info.dwBadCnt >= m_blk_bad_max)
        return false;

    u8* table = info.pBBFI.get();
    u16 r = static_cast<u16>(info.dwBBFIBlock - 1);
    for (u32 j = 0; j < m_dev_blocks; ++j) {
        u16 slot = kNotReplaced;
        if (listed(j)) {
            ++info.dwBadCnt;
            while (listed(r) && info.dwBadCnt <= m_blk_bad_max) {
                --r;
                ++info.dwBadCnt;
            }
            slot = r--;
        }
        store_le16(GetPointerToBlockInBBFI(table, j), slot);
    }
    store_le16(table + SlotOffset(0), static_cast<u16>(info.dwBadCnt));

    // Every full table page gets the spare template with the code of its first 512 bytes.
    for (u32 k = 0; u64{k + 1} * SlotsPerPage() - 1 <= m_dev_blocks; ++k)
        LayTableSpare(info.pBBFI.span().subspan(std::size_t{k} * m_page_sz_bytes, m_page_sz_bytes));
    return info.dwBadCnt < m_blk_bad_max;
}

void BBMgr_SamMS::LayTableSpare(std::span<u8> page) const
{
    const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
    std::copy_n(m_spare_tmpl_p.get(), std::min<std::size_t>(m_spare_tmpl_sz_bytes, spare.size()), spare.begin());
    std::array<u8, kCodeBytes> code{};
    ecc::hamming512(page.first<kCodedBytes>(), 3, false, code);
    std::copy(code.begin(), code.end(), spare.begin() + kCodeAt);
}

void BBMgr_SamMS::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    if (block >= m_dev_blocks || u64{block} + 1 + m_blk_bad_max < m_dev_blocks || page >= m_pages_per_blk ||
        device.size() != m_page_sz_bytes || !m_first_page_p)
        return;
    // Page 0 of the table block: the image's first page, as it was read at Initialize.
    if (page == 0) {
        laid.emplace_back(m_first_page_p.get(), m_first_page_p.get() + m_page_sz_bytes);
        return;
    }
    const u64 first = u64{page - 1} * SlotsPerPage(); // the page's first slot
    if (first > m_dev_blocks)
        return; // past the table: the page stays erased
    std::vector<u8> built(m_page_sz_bytes, 0xFF);
    // Slot 0 holds the count, slot j + 1 block j's replacement.
    const u64 slots = std::min<u64>(SlotsPerPage(), u64{m_dev_blocks} + 1 - first);
    const std::span<const u8> table = device.Take(0, 2 * static_cast<std::size_t>(slots));
    std::copy(table.begin(), table.end(), built.begin());
    if (first + SlotsPerPage() - 1 <= m_dev_blocks)
        LayTableSpare(built);
    laid.push_back(std::move(built));
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (int s = 0; s < 4; ++s)
        if (!BuildTable(s))
            stop |= FailSocket(s);
    return stop;
}

// The buffers (host memory) are returned by their own destructors, right after this line.
BBMgr_SamMS::~BBMgr_SamMS() { dbgputs("BBMgr_SamMS: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_SamMS, "Samsung Windows CE style", kFile, 16, &BBMgr_SamMS::Construct)
