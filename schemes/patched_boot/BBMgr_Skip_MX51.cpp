/*
 * Fits the boot-header skip of QnrBootSkip to pages of 4096 + 224 bytes and adds a bad-block page
 * made for each socket. Initialize lets the core do its set-up, picks the block for that page from
 * the header's entries, and prepares the mark descriptor and page buffers. PageDataGet then serves
 * header pages first, the bad-block page next, and otherwise leaves the data as the base class
 * gave it. Pages changed here get new chunk codes after their last field is written.
 */
#include "schemes/patched_boot/BBMgr_Skip_MX51.h"

#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/patched_boot/patched_bch.h"
#include "schemes/patched_boot/qnr_header.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MX51";
constexpr u16 kLineMarkerOffset = 74;
constexpr u16 kLineWidth = 262;
constexpr u16 kLineMarkOffsetRange = 268;
constexpr u16 kLinePageBuffer = 281;

constexpr patched_boot::QnrBootVariant kVariant = {
    .file = kFile,
    .main_bytes = 4096,
    .spare_bytes = 224,
    .header_pages = 4,
    .chunk_gap = 26,
    .page_debug = "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n",
    .page_code = 40,
    .page_message = nullptr,
    .needs = "4096 + 224-byte pages",
    .lines = {.page = 161, .no_memory = 167, .work_space = 181, .image_read = 184, .signature = 93},
};

constexpr u32 kMarkerOffsetMainWords = 4096;

// A chunk: 524 bytes under the code, then the 14-byte code.
constexpr std::size_t kChunkBytes = 538, kChunkCoded = 524, kChunkCode = 14;

// Boot fields the controller reads from the header.
constexpr u32 kBootField = 40, kBootValue = 0xCB000002; // bytes 02 00 00 CB
constexpr u32 kPagesField = 56, kPages2Field = 60;

constexpr std::array<u8, 4> kBadtSignature = {'B', 'A', 'D', 'T'};
constexpr std::size_t kBadtCount = 4, kBadtList = 8;

// Chunk 1 covers page bytes 538 to 1075: the code is computed over 538 to 1061 and written to 1062
// to 1075. The fields under the code must be final before this runs.
void StampChunkCode(std::span<u8> page, std::size_t chunk)
{
    const std::span<u8> c = page.subspan(chunk * kChunkBytes, kChunkBytes);
    patched_boot::ECC_Skip_MX51_14BYTE(c.first(kChunkCoded), c.subspan(kChunkCoded, kChunkCode));
}
} // namespace

bbm::DeviceFit BBMgr_Skip_MX51::DeviceNeeds(const bbm::DeviceShape& device)
{
    return VariantNeeds(kVariant, device);
}

BB_SCHEME_UNIT(BBMgr_Skip_MX51, "Skip_MX51", kFile, 177)

BBMgr_Skip_MX51::BBMgr_Skip_MX51(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                 u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                                 u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                 u32 bb_mark_offset)
    : QnrBootSkip(kVariant, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_special_bb_mark_p(prog_api_p), m_page_buf_p(prog_api_p)
{
    dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_page_main_bytes), static_cast<int>(m_page_spare_bytes));
    u32 setting = 0;
    // A missing key, or a value such as 1, leaves the mark offset the core has set.
    if (!m_prog_api_p->SFValueGet("Bad Block Marker Offset", &setting) || (setting != 0 && setting != 2 && setting != 3))
        return;
    // m_page_size counts words, so a 4096-byte page on a 16-bit bus is 2048 words and raises this
    // error even for setting 0.
    if (m_page_size != kMarkerOffsetMainWords)
        ThrowError(553, kLineMarkerOffset, kFile, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = setting == 0 ? 0 : setting == 2 ? 96 : 183;
}

void BBMgr_Skip_MX51::Initialize()
{
    // Comes first because the loop below works on the core's entries. Entries naming blocks 5, 9,
    // 0, 0 give 9. If a non-zero entry is followed by zero more than once, the last such place
    // wins; if that never happens, m_badt_block stays 0xFFFFFFFF and no page is replaced.
    QnrBootSkip::Initialize();
    // The BADT block is the last entry block followed by an entry of block 0.
    for (u32 j = 1; j < patched_boot::kQnrEntries; ++j)
        if (m_qnr_entry[j].block == 0 && m_qnr_entry[j - 1].block != 0)
            m_badt_block = m_qnr_entry[j - 1].block;
    // A descriptor that already exists is kept when Initialize runs again.
    if (!m_special_bb_mark_p)
        BuildMarkDescriptor();
    // Page and spare sizes are in words, so the word size turns the sum into bytes: 4096 + 224
    // one-byte words make 4320.
    if (!m_page_buf_p.Allocate((m_page_size + m_spare_words) * m_dev_word_size, 0))
        ThrowError(553, kLinePageBuffer, kFile, "No Enough memory allocated\n");
}

// Starts from a table that has just the end code, in its last entry (199), then lays the mark
// codes over it. Entry 0 is marked in each case; entry 5 and the configured offset join in by
// having their run's count raised from 0 to 1.
void BBMgr_Skip_MX51::BuildMarkDescriptor()
{
    constexpr std::array<skip::MarkRun, 1> kEnd = {{{kMarkEntries - 1, 1, skip::kMarkEnd}}};
    // No memory leaves the descriptor out.
    if (!skip::BuildMarkDescriptor(m_special_bb_mark_p, kMarkEntries, kEnd))
        return;
    u32 valid = 0, offset = 0;
    if (!m_prog_api_p->SFValueGet("Special BB Mark Valid", &valid))
        valid = 0;
    if (!m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset))
        offset = 0;
    u16 code = 0;
    // The page size in words at which entry 5 is marked too; 512 one-byte words and 256 two-byte
    // words are both 512 bytes.
    u32 small_page = 0;
    if (m_dev_word_size == 1) {
        code = skip::kMarkLowByteAnd;
        small_page = 512;
    } else if (m_dev_word_size == 2) {
        code = skip::kMarkWordAnd;
        small_page = 256;
    } else {
        ThrowError(553, kLineWidth, kFile, "device data width specified neither 16 nor 8!?");
    }
    // A mark word at or past the end code would leave the scan a list without its end.
    if (valid && offset >= kMarkEntries - 1) {
        m_prog_api_p->EventLogPost(skip::MarkerOffsetRangeLine(offset, kMarkEntries - 1).c_str());
        ThrowError(553, kLineMarkOffsetRange, kFile, skip::kMarkerOffsetOverRange);
    }
    std::array<skip::MarkRun, 3> runs = {{{0, 1, code}, {5, 0, code}, {offset, 0, code}}};
    if (m_page_size == small_page)
        runs[1].count = 1;
    if (valid)
        runs[2].count = 1;
    skip::PlaceMarkRuns(m_special_bb_mark_p, runs);
}

void BBMgr_Skip_MX51::SelectProgramBlocks()
{
    // With 1000 blocks, 20 allowed bad and 4 header blocks, reserve_start is 976 and top is 996:
    // blocks 977 to 995 are taken out, 997 to 999 put in, and 976 and 996 keep their selection.
    // The subtraction is unsigned, so the device must have at least as many blocks as the reserve
    // and header blocks together.
    const u32 reserve_start = m_dev_blocks - m_blk_bad_max - kHeaderBlocks;
    const u32 top = m_dev_blocks - kHeaderBlocks;
    for (u32 i = 0; i < m_dev_blocks; ++i) {
        if (reserve_start < i && i < top)
            m_prog_api_p->SectorSelectSet(1, i, false);
        else if (i > top)
            m_prog_api_p->SectorSelectSet(1, i, true);
    }
    m_prog_api_p->SectorSelectCommit();
}

void BBMgr_Skip_MX51::CheckSignature() { CompareWordOutOfWorkspace(patched_boot::kQnrSignature, 0); }

void BBMgr_Skip_MX51::CompareWordOutOfWorkspace(u32 value, u32 offset)
{
    std::array<u8, 4> expected{};
    store_le32(expected.data(), value);
    // Only copy 0 is compared. The offset must leave four bytes inside the copy, as subspan does
    // not check its range.
    const std::span<const u8> at = Copy(0).subspan(offset, expected.size());
    if (std::ranges::equal(at, expected))
        return;
    m_prog_api_p->EventLogPost("Wrong QNR Signature in data file");
    dbgputs("Wrong QNR Signature.\n");
    ThrowError(40, m_variant.lines.signature, kFile, nullptr);
}

// The fields are stored before the codes because they lie under them; a store after the stamping
// would leave the code of its chunk stale.
void BBMgr_Skip_MX51::FinishCopy(std::span<u8> copy)
{
    const u32 gap = m_variant.chunk_gap;
    patched_boot::qnr_store(copy, kBootField, kBootValue, gap);
    patched_boot::qnr_store(copy, kPagesField, 1, gap);
    patched_boot::qnr_store(copy, kPages2Field, 1, gap);
    StampChunkCode(copy, 0);
    StampChunkCode(copy, 1);
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // The base class fills mode and data first; the steps below replace them only for the pages
    // they serve.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (HandHeaderPage(block, page, mode, data))
        return;
    // The first test keeps the bad-block page out of the top blocks, even if an entry names one of
    // them.
    if (block < m_dev_blocks - kHeaderBlocks && block == m_badt_block && page == 0)
        BuildBadtPages(mode, data);
}

// Each socket with bad blocks gets a copy of the image's page with its own count and list written
// in, and its data pointer moved to that copy. A socket with none keeps the pointer it came with.
// The image must already carry the signature, which is checked here and not written.
void BBMgr_Skip_MX51::BuildBadtPages(DATA_MODE_E& mode, u8* data[4])
{
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        const std::span<u8> page = m_page_buf_p.page(s);
        // The whole page is copied because only chunk 0 changes; the other chunks keep the image's
        // data and codes.
        std::copy_n(data[s], m_page_sz_bytes, page.begin());
        const u32 count = m_bad_blk_cnt[s];
        if (count == 0)
            continue;
        for (std::size_t i = 0; i < kBadtSignature.size(); ++i) {
            if (page[i] == kBadtSignature[i])
                continue;
            m_prog_api_p->EventLogPost(
                strprintf("BBT Signature is not correct in SKT%d", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                    .c_str());
            // Socket s is reported as bit s, so socket 2 gives 4. A zero result ends the method,
            // leaving this and later sockets on the pointers they came with; otherwise the next
            // byte is checked.
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                return;
        }
        store_le32(page.subspan(kBadtCount, 4).data(), count);
        const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
        // The cap keeps the list under the code: 8 + 4 * 129 = 524, just where the code of chunk 0
        // begins.
        for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), kBadtListMax); ++i)
            store_le32(page.subspan(kBadtList + 4 * i, 4).data(), list[i].dwBadBlock);
        StampChunkCode(page, 0);
        // The pointer leads into m_page_buf_p, so the data lasts only until the buffer is refilled
        // or released.
        data[s] = page.data();
    }
}

bool BBMgr_Skip_MX51::HasSpecialBBmark() { return true; }

// The descriptor stays owned by this object, and the pointer ends with the reset in the
// destructor.
u16* BBMgr_Skip_MX51::GetSpecialBBmark() { return m_special_bb_mark_p.get(); }

BBMgr_Skip_MX51::~BBMgr_Skip_MX51()
{
    dbgputs("BBMgr_Skip_MX51: dtor\n");
    m_page_buf_p.Release();
    m_special_bb_mark_p.reset();
}
