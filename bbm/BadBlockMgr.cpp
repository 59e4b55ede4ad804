// The scheme base class: construction, pool placement, destruction and the operations whose
// default is a constant answer. The services with behaviour of their own are in
// BadBlockMgr_services.cpp.
#include "bbm/BadBlockMgr.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/debug.h"

using bbm::kBadBlockMgrFile;

namespace {
// Passed as the line number of the pool error. It is a constant, so it does not follow edits to
// this file.
constexpr u16 kLinePoolExhausted = 118;
} // namespace

// Sizes arrive in bus words and are kept in bytes as well. A 16-bit bus with 1024 main and 32
// spare words gives 2048, 64 and 2 * 1056 = 2112 bytes. Members initialise in the order the class
// declares them, so m_dev_page_sz_bytes must stay declared ahead of m_page_sz_bytes, which copies
// it.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                         u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                         u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_user_start(die_user_start),
      m_whole_avail_size(whole_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_user_end(die_user_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_words(page_size),
      m_spare_words(spare_words),
      m_page_words(page_size + spare_words),
      m_mainarea_sz_bytes((page_size * dev_width_bits) >> 3),
      m_spare_sz_bytes((spare_words * dev_width_bits) >> 3),
      m_dev_page_sz_bytes(static_cast<u32>(dev_width_bits >> 3) * (page_size + spare_words)),
      m_page_sz_bytes(m_dev_page_sz_bytes),
      m_dev_word_size(dev_width_bits >> 3),
      m_dev_width_bits(dev_width_bits),
      m_blk_bad_max(blk_bad_max),
      m_prog_api_p(prog_api_p),
      m_bb_mark_offset(bb_mark_offset)
{
    // A bus width below 8 bits shifts down to a word size of 0, and the mark still needs one byte.
    m_mark_place.bytes = std::max(m_dev_word_size, 1u);
    // With 64 pages this yields 0, 1 and 63. With 0 pages the subtraction wraps to 0xFFFFFFFF,
    // which the range test rejects. In blocks of one or two pages the last page repeats an earlier
    // one, hence the OnPage test.
    for (u32 p : {0u, 1u, pages_per_blk - 1})
        if (p < pages_per_blk && !m_mark_place.OnPage(p))
            m_mark_place.pages.push_back(p);
}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E)
{
    void* p = LM_Phapi::AlignedBufGet(static_cast<unsigned>(size));
    if (!p) // the pool reported its error to a host that returned, or to no host at all
        ExcErrorMsg(31, kLinePoolExhausted, kBadBlockMgrFile, "no room in the aligned buffer pool");
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }

// The virtual destructor needs an untagged operator delete in the class, because the tagged one
// hides the global one.
void BadBlockMgr::operator delete(void* p) { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::DeleteObj()
{
    // Yields the start of the most derived object, the address operator new handed out. It must be
    // taken first, as the object's dynamic type is gone once the destructor has run.
    void* storage = dynamic_cast<void*>(this);
    // A virtual call: the derived destructor runs before the base releases its lists, and the
    // storage stays allocated until the next line.
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(storage);
}

BadBlockMgr::~BadBlockMgr()
{
    dbgputs("BadBlockMgr: dtor\n");
    ReleaseLists();
}

void BadBlockMgr::ReleaseLists()
{
    // Bound by reference so that the member itself becomes null, which makes a repeated call
    // harmless. The counts in m_bad_blk_cnt stay as they are; BadBlockList answers empty on the
    // null list.
    for (BadBlkTable*& list : m_bad_blk_table_p) {
        delete[] list;
        list = nullptr;
    }
    delete[] m_bb_table_buf_p;
    m_bb_table_buf_p = nullptr;
    m_bad_blk_capacity = 0;
}

std::span<const BadBlockMgr::BadBlkTable> BadBlockMgr::BadBlockList(int s) const
{
    // The index is not checked, so s must be 0 to 3.
    const BadBlkTable* list = m_bad_blk_table_p[s];
    if (!list)
        return {};
    // A count of 25 with room for 20 gives 20 entries. The span refers to the list itself and
    // dangles after ReleaseLists.
    return {list, std::min(m_bad_blk_cnt[s], m_bad_blk_capacity)};
}

void BadBlockMgr::ThrowError(u32 code, u16 line, const char* file, const char* message) const
{
    // The host gets the error first. ExcErrorMsg takes over without a host, or when the host's
    // call returns, since this function must not return.
    if (m_prog_api_p)
        m_prog_api_p->ExceptionThrow(code, line, file, message);
    ExcErrorMsg(code, line, file, message);
}

// --- operations whose default is a fixed answer ---

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) { return m_page_size + (m_prog_spare != 0 ? m_spare_words : 0); }
// Goes through the virtual call, so a scheme that overrides only the program count changes the
// read count with it.
u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) { return NumWordsProgPerPageGet(block, page); }
int BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
void BadBlockMgr::ResetVariantBeforeBBScan() {}
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
u32 BadBlockMgr::GetPreProgBlock(u32, u32*) { return 0xFFFFFFFFu; }
int BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u16 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, be16**) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(u8*) { return false; }
u8 BadBlockMgr::BB_MarkScanSockets(u32) { return 0; }
void BadBlockMgr::LayOwnPages(u32, u32, u32, bbm::DeviceFields&, std::vector<std::vector<u8>>&) {}
bool BadBlockMgr::StreamedImageSupported() { return true; }
bool BadBlockMgr::BlockLeftOutOfSocket(int, u32&) { return false; }
bool BadBlockMgr::OwnPageWithMarkByte(u32&, u32&) { return false; }
bool BadBlockMgr::PageProgrammedInParts(u32, u32) { return false; }
bool BadBlockMgr::ImagePageReplaced(u32, u32) { return false; }
// Built on the virtual ImagePageReplaced, so overriding that yes-or-no answer alone also steers
// ImageSpareByte.
bbm::PageReplacement BadBlockMgr::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    if (ImagePageReplaced(block, page))
        r.either = bbm::PageReplacement::kEverySocket;
    return r;
}
bool BadBlockMgr::WalkedBeforeErase(u32) { return true; }

bool BadBlockMgr::ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset)
{
    const bbm::PageReplacement r = ImagePageReplacement(block, page);
    // Ranges count from the start of the page, main area first: spare byte 5 behind 2048 main
    // bytes is byte 2053.
    const u32 byte = m_mainarea_sz_bytes + spare_byte;
    // No ranges means the layout's own content takes the whole page. Otherwise the byte must fall
    // in a range, both ends included.
    bool own = r.Bytes().empty();
    for (const bbm::PageBytes& range : r.Bytes())
        own = own || (range.first <= byte && byte <= range.last);
    // The sockets that do not get the image's byte there: the page left out, or the byte the
    // layout's own.
    const u8 taken = static_cast<u8>(r.left_out | r.either | (own ? r.own : 0));
    // One socket still taking the image's byte is enough to go on. On false, image_offset is left
    // unwritten.
    if ((taken & bbm::PageReplacement::kEverySocket) == bbm::PageReplacement::kEverySocket)
        return false;
    // With 64 pages of 2112 bytes, block 2, page 3, spare byte 5 gives 131 * 2112 + 2048 + 5 =
    // 278725.
    image_offset = ImageSpareOffset(block, page, spare_byte);
    return true;
}
int BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
int BadBlockMgr::NeedBBMStyleErase() { return 0; }
int BadBlockMgr::ErrorBitsAllowedPerPage(int) { return -1; }
int BadBlockMgr::ErrorBitsAllowedPerSector(int block) { return ErrorBitsAllowedPerPage(block); }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }
const char* BadBlockMgr::BlockErrorBitsSetting() { return nullptr; }
// Maps 1 to 4 onto 4 to 1 and is its own inverse. Socket index 0 is passed as 1 and becomes 4.
u32 BadBlockMgr::SocketNumChange(u32 n) { return 5 - n; }
