/*
 * Divides a device into image blocks and a reserved area at its end, places the control blocks
 * there for each of four sockets, and builds and hands out their pages. The settings come first:
 * the bad-block limit is worked out before the lists are sized from it, and the area checks run
 * before the count of logical blocks is taken. Once the bad blocks are read, the special blocks
 * and replacements are assigned per socket, and the built pages are made from them. Later requests
 * turn a logical block into a special block index and pick or assemble a page by geometry.
 * Assembled pages share one buffer per socket.
 */
#include "schemes/ftl/gbbm_core.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ecc/xsr_ecc.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/gbbm_pages.h"

namespace {
constexpr u16 kLineUnlockedStart = 150;
constexpr u16 kLineRbaSize = 156;
constexpr u16 kLineRbaTooSmall = 159;
constexpr u16 kLineWorkSpace = 170;
constexpr u16 kLineRbaStart = 190;
constexpr u16 kLineRbaSizeAgain = 191;
constexpr u16 kLineUbaStart = 196;
constexpr u16 kLineOsStart = 200;
constexpr u16 kLineOsBlocks = 201;
constexpr u16 kLineAreaChecks = 210; // the seven checks take the lines from here on
// The RBA end is entry 2 of the table in CheckAreas and entries are 3 apart, so this is 210 + 6 =
// 216. The early size check reports the same position as the table does; moving that entry means
// changing the factor here.
constexpr u16 kLineRbaPastDevice = kLineAreaChecks + 3 * 2; // the check of the RBA's end
constexpr u16 kLineImageTooSmall = 232;
constexpr u16 kLineOverflow = 330;
constexpr u16 kLineTranslateRange = 350;
constexpr u16 kLineTranslateSpecial = 356;
constexpr u16 kLineTranslateDevice = 366;
constexpr u16 kLineNotSpecial = 420;
constexpr u16 kLineUnderDevelopment = 446;
constexpr u16 kLineNotDefined = 451;
constexpr u16 kLinePageRange = 520;
constexpr u16 kLineSpecialRange = 526;
constexpr u16 kLineControlUnderDevelopment = 760;
} // namespace

// Reads the RBA size into a local for sizing the lists. The member m_usRBABlkAmount is set later,
// by ReadAreaSettings, so code running between the two must not use it.
void GbbmCore::ReadUnlockedStartAndBadMax()
{
    SFValueGetPrivate(m_UnlockedStart_str, &m_UnlockedAreaStartBlk, kLineUnlockedStart, m_unit.file);
    u32 rba_blocks = 0;
    SFValueGetPrivate(m_spec_func_RBA_size, &rba_blocks, kLineRbaSize, m_unit.file);
    // The RBA less the special blocks sizes the bad-block lists: an RBA that the device cannot
    // hold is refused before any list is sized from it.
    if (rba_blocks > m_dev_blocks)
        Fail(553, kLineRbaPastDevice, "RBA area exceeds device size.");
    // Keeps the unsigned subtraction below from wrapping to a huge limit. An RBA of exactly the
    // special blocks passes and leaves a limit of 0, so a single bad block then fails its socket.
    if (rba_blocks < m_unit.plan.specials())
        Fail(553, kLineRbaTooSmall, m_unit.rba_too_small);
    // With 3 special blocks and an RBA of 40 blocks, 37 remain for replacements.
    m_blk_bad_max = rba_blocks - m_unit.plan.specials();
}

// Each buffer holds one page with its spare area in bytes: 512 words and 16 spare words on a
// 16-bit bus take (512 + 16) * 2 = 1056 bytes.
void GbbmCore::AllocatePageBuffers(u32 kinds)
{
    m_PageBufSize = (m_page_size + m_spare_words) * m_dev_word_size;
    const std::vector<u8> blank(m_PageBufSize, 0xFF);
    m_SpecialPage_p.assign(kinds, {blank, blank, blank, blank});
    // Drops an earlier placement in the work space, so that SpecialPage goes back to the vectors
    // assigned above.
    m_work_pages = {};
    m_work_slot.clear();
    m_BlankPage_p = blank;
    m_LargePage_p.fill(blank);
}

// `order` lists kinds by place while m_work_slot lists places by kind, so the loop inverts it:
// order {2, 0, 1} gives slots {1, 2, 0}. `order` must hold each kind from 0 to its size less one
// exactly once, as the kinds index m_work_slot without a check.
void GbbmCore::PlacePageBuffersInWorkSpace(std::span<const u8> order)
{
    void* start = nullptr;
    const u32 size = m_prog_api_p->WorkSpaceGet(&start);
    // The product is taken in 64 bits so that it cannot wrap and let a small work space pass.
    if (!start || u64{size} < u64{order.size()} * 4 * m_PageBufSize)
        Fail(545, kLineWorkSpace, "Work space too small for the page buffers");
    m_work_pages = std::span<u8>(static_cast<u8*>(start), order.size() * 4 * std::size_t{m_PageBufSize});
    std::ranges::fill(m_work_pages, u8{0xFF});
    m_work_slot.assign(order.size(), 0);
    for (std::size_t j = 0; j < order.size(); ++j)
        m_work_slot[order[j]] = static_cast<u8>(j);
    // SpecialPage and PageKinds turn to the work space as soon as m_work_pages is not empty, so
    // the owned pages are no longer reached and their memory can go.
    m_SpecialPage_p.clear();
}

void GbbmCore::ReadAreaSettings(bool os_keys)
{
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, kLineRbaStart, m_unit.file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, kLineRbaSizeAgain, m_unit.file);
    m_prog_api_p->EventLogPost(strprintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                                         static_cast<int>(m_usRBABlkAmount))
                                   .c_str());
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, kLineUbaStart, m_unit.file);
    m_prog_api_p->EventLogPost(strprintf("m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo)).c_str());
    if (os_keys) {
        // Both values are read and then discarded; nothing in the area arithmetic depends on them.
        u32 dropped = 0;
        SFValueGetPrivate("OS: Start block", &dropped, kLineOsStart, m_unit.file);
        SFValueGetPrivate("OS: Number of blocks", &dropped, kLineOsBlocks, m_unit.file);
    }
    m_prog_api_p->EventLogPost(
        strprintf("m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk)).c_str());
}

void GbbmCore::CheckAreas()
{
    // All unsigned 32-bit, as the settings are; the RBA end is taken in 64 bits so that a start
    // and size that pass 2^32 between them are not taken for a small end.
    const u64 rba_end = u64{m_usRBAStartNo} + m_usRBABlkAmount;
    // The first failed entry is the one reported, so the order picks the message: an RBA ending
    // past the device is told apart from one ending short of it. Since the end must equal the
    // device size and the UBA start lies below that size, the fifth entry in effect requires the
    // UBA start to be below the RBA start. An unlocked start equal to the UBA start passes and
    // leaves the locked area empty.
    const struct {
        bool failed;
        const char* text;
    } checks[] = {
        {m_img_blocks > m_dev_blocks, "Image blks exceed device blks"},
        {m_usUBAStartNo >= m_dev_blocks, "UBA area exceeds device size."},
        {rba_end > m_dev_blocks, "RBA area exceeds device size."},
        {rba_end != m_dev_blocks, "RBA area is not at the end of the device"},
        {m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end, "UBA start block is in RBA area."},
        {m_UnlockedAreaStartBlk < m_usUBAStartNo, "Start of second partition is below UBA start"},
        {m_UnlockedAreaStartBlk >= m_usRBAStartNo, "Start of second partition overlaps with RBA area"},
    };
    for (std::size_t i = 0; i < std::size(checks); ++i)
        if (checks[i].failed)
            Fail(553, static_cast<u16>(kLineAreaChecks + 3 * i), checks[i].text);
    // The image range must reach the RBA's place; a smaller one has no logical blocks to give.
    if (m_unit.uba_from_device) { // the checks put the UBA start below the RBA start
        // For 1024 device blocks, a UBA start of 4 and an RBA of 40 blocks this gives 980. It
        // cannot wrap, because the RBA start is the device size less the RBA size and lies above
        // the UBA start.
        m_usLogBlkAmount = m_dev_blocks - m_usUBAStartNo - m_usRBABlkAmount;
        return;
    }
    // Summed in 64 bits so that large settings do not wrap. Equality passes and leaves 0 logical
    // blocks, with the special blocks then starting at logical block 0.
    if (u64{m_img_blocks} < u64{m_usRBABlkAmount} + m_usUBAStartNo)
        Fail(553, kLineImageTooSmall, "Image blks too few for UBA and RBA area");
    m_usLogBlkAmount = m_img_blocks - m_usRBABlkAmount - m_usUBAStartNo;
}

// `end` is exclusive. An empty range selects nothing but still commits.
void GbbmCore::SelectBlocks(u32 first, u32 end)
{
    for (u32 i = first; i < end; ++i) {
        m_prog_api_p->SectorSelectSet(gbbm::kProgramList, i, true);
        m_prog_api_p->SectorSelectSet(gbbm::kEraseList, i, true);
    }
    m_prog_api_p->SectorSelectCommit();
}

// Page sizes other than 512, 1024 and 2048 words pass here, as `fits` stays true;
// SetSpareByGeometry refuses them when a page is built. A 2048-word page on a 16-bit bus has 4096
// main bytes and is refused here.
void GbbmCore::CheckPartitionLayoutFits()
{
    const u32 spare = m_spare_sz_bytes;
    bool fits = true;
    if (m_page_size == 512)
        fits = spare >= (m_dev_word_size == 2 ? 2 * gbbm::kSpareGroupBytes : gbbm::kSpareValueBytes);
    else if (m_page_size == 1024 || m_page_size == 2048)
        fits = m_mainarea_sz_bytes == gbbm::kLargeMainBytes && spare >= gbbm::kLargeSpareBytes;
    if (!fits)
        RefuseSpareArea();
}

void GbbmCore::RefuseSpareArea()
{
    dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
    Fail(552, kLineNotDefined, "Not defined spare area.");
}

// The socket is passed as a one-bit mask, socket 2 as 0x04. An answer of 0 means that the host
// stops, which the callers turn into a failing result.
bool GbbmCore::ReportSocket(int s)
{
    return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
}

// Works through the sockets independently: one with too many bad blocks is reported and skipped
// while the others go on, and the result becomes 1 when the host answers a report with a stop.
int GbbmCore::CalculateReplacementBlks()
{
    const gbbm::RbaAreas areas{m_dev_blocks, m_usRBAStartNo, m_UnlockedAreaStartBlk};
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        if (m_bad_blk_cnt[s] > m_blk_bad_max) {
            m_prog_api_p->EventLogPost(strprintf("Reserved block array too small, need:%d blocks on DUT%d \n",
                                                 static_cast<int>(m_bad_blk_cnt[s]), socket_number(s))
                                           .c_str());
            if (ReportSocket(s))
                result = 1;
            // The skipped socket keeps whatever m_special_blk held for it before, and
            // SpecialBlocksPlaced is not called for it.
            continue;
        }
        // A socket without a table gets an empty list, so no span is formed over a null pointer.
        // The view is writable, and BlockNumTranslate later reads the replacement block from these
        // same entries.
        const std::span<BadBlkTable> list =
            m_bad_blk_table_p[s] ? std::span<BadBlkTable>(m_bad_blk_table_p[s], BadBlockList(s).size())
                                 : std::span<BadBlkTable>();
        std::array<u32, gbbm::kMaxSpecialBlocks> special{};
        // Unlike too many bad blocks, an overflow raises an error and so ends the work for all
        // sockets.
        if (!gbbm::AssignRba(list, areas, m_unit.plan, special))
            Fail(552, kLineOverflow, "RBA table overflow");
        for (u32 k = 0; k < m_unit.plan.specials(); ++k)
            m_special_blk[k][s] = special[k];
        // Called after the copy above, so an override can read socket s's new blocks from
        // m_special_blk.
        SpecialBlocksPlaced(s);
    }
    return result;
}

// With 980 logical blocks and 3 special ones, 0 to 979 are image blocks and 980 to 982 are special
// blocks 0 to 2. Block 983 gets past the first check, but k = 3 is then refused by the second.
void GbbmCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical > NumBlocksProgGet())
        FailRange(kLineTranslateRange);
    if (logical >= m_usLogBlkAmount) {
        const u32 k = logical - m_usLogBlkAmount;
        if (k >= m_unit.plan.specials())
            FailRange(kLineTranslateSpecial);
        std::copy_n(m_special_blk[k], 4, physical);
        return;
    }
    // With a UBA start of 4, logical block 10 is device block 14. If socket 2 alone lists 14 with
    // replacement 1000, the result is {14, 14, 1000, 14}.
    const u32 b = logical + m_usUBAStartNo;
    std::fill_n(physical, 4, b);
    for (int s = 0; s < 4; ++s) {
        if (b >= m_dev_blocks)
            Fail(553, kLineTranslateDevice, "effective block number exceeds device size");
        const std::span<const BadBlkTable> list = BadBlockList(s);
        const auto hit = std::ranges::find(list, b, &BadBlkTable::dwBadBlock);
        if (hit != list.end())
            physical[s] = hit->dwReplaceBlock;
    }
}

// Pages of the special blocks are programmed with their spare words even when the image's spare is
// not, since the built pages carry marks and codes there.
u32 GbbmCore::NumWordsProgPerPageGet(u32 block, u32)
{
    return m_page_size + (m_prog_spare != 0 || block >= m_usLogBlkAmount ? m_spare_words : 0);
}

u32 GbbmCore::NumWordsReadPerPageGet(u32, u32) { return m_page_size + (m_prog_spare == 1 ? m_spare_words : 0); }

// True means failure. The base evaluation must come first, because the maps and the special blocks
// are worked out from the bad-block lists.
bool GbbmCore::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return PCBBufferGenerate() != 0;
}

// The first comparison also guards the subtraction after it, which would wrap for an image block.
bool GbbmCore::ImagePageReplaced(u32 block, u32 page)
{
    if (block < m_usLogBlkAmount || block - m_usLogBlkAmount >= m_unit.plan.specials())
        return false;
    return !SpecialPageFromImage(block - m_usLogBlkAmount, page);
}

// Must run after the main content is written, because the large-page code is calculated over the
// first sector. On 1024- and 2048-word pages just the first spare group is filled; the Compose
// methods repeat it when they assemble the page.
void GbbmCore::SetSpareByGeometry(u8* page, u8 kind, gbbm::Spare512 spare512)
{
    switch (m_page_size) {
    case 512:
        if (spare512 == gbbm::Spare512::Values)
            gbbm::SetSpareAreaValues(page, Spare(page), kind, {m_usRBAStartNo, m_dev_blocks, m_pages_per_blk});
        else if (spare512 == gbbm::Spare512::Marked16)
            gbbm::SetSpareMarks16(Spare(page));
        return;
    case 1024:
    case 2048:
        if (kind >= PageKinds()) {
            dbgprintf("special_block = %d\n", kind);
            Fail(552, kLineNotSpecial, "Not a special block.");
        }
        return LargeSpareGroup(page, Spare(page));
    case 256:
        Fail(552, kLineUnderDevelopment, "Under development.");
    default:
        RefuseSpareArea();
    }
}

void GbbmCore::LargeSpareGroup(const u8* sector, u8* group) const
{
    if (m_unit.large_code == gbbm::LargeCode::None)
        return gbbm::SetSpareAreaValuesLargeDW(group);
    std::array<u8, 4> code;
    if (m_unit.large_code == gbbm::LargeCode::Gbbm) {
        gbbm::GetECC(sector, code.data());
    } else {
        ecc::xsr::GetECC(sector, code.data(), m_dev_word_size);
        // The array starts uninitialized and the XSR code fills three bytes, so the fourth has to
        // be set before all four are copied to the group.
        code[3] = 0xFF;
    }
    gbbm::SetSpareAreaValuesLargeDW(group, code.data());
}

// Recognizes a control or map page by its first sector, rebuilds every form the layout could have
// given it, and adds those to `laid`. Whatever does not fit, be it geometry, block range,
// signature or a field that cannot be taken in full, returns with nothing added.
void GbbmCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    using namespace gbbm;
    if (m_mainarea_sz_bytes != kLargeMainBytes || m_dev_word_size != 1 || device.size() < kLargePageBytes ||
        block < m_usRBAStartNo || block >= m_dev_blocks)
        return;
    const std::span<const u8> head = device.Take(0, kSectorBytes);
    if (head.size() != kSectorBytes)
        return;
    const auto signed_with = [&](std::string_view signature) {
        return std::equal(signature.begin(), signature.end(), head.begin());
    };
    // Byte 2 is left out of the test because it is the header flag, which a scheme can set
    // differently for its maps.
    const bool map = head[0] == 0xFE && head[1] == 0xFC && head[3] == 0x00;
    const bool upcb = signed_with(kUpcbSignature);
    const bool control = upcb || signed_with(kLpcbSignature);
    if (!map && !control)
        return;
    using Sector = std::array<u8, kSectorBytes>;
    using Group = std::array<u8, kSpareGroupBytes>;
    const auto group_over = [this](const u8* sector) {
        Group g;
        g.fill(0xFF);
        HandedSpareGroup(sector, g.data());
        return g;
    };
    // The head sector: a control page laid from its signature and the block number it names
    // (bytes 10 and 11, which change with the bad blocks), or a map sector as the device holds it
    // (its entries change with them).
    Sector first;
    std::copy(head.begin(), head.end(), first.begin());
    if (control) {
        const std::span<const u8> number = device.Take(10, 2);
        if (number.size() != 2)
            return;
        // Rebuilding the sector takes nothing but the block number from the device; a difference
        // in any other byte remains visible against the laid page.
        first.fill(0xFF);
        WriteControlPage(first.data(), upcb ? kUpcbSignature : kLpcbSignature, load_le16(number.data()));
    }
    // The head's group; a second UPCB names the first in place of its own block number, after
    // the code was laid over the page naming its own.
    std::vector<Group> heads = {group_over(first.data())};
    if (upcb) {
        Sector own = first;
        store_le16(own.data() + 10, static_cast<u16>(block));
        heads.push_back(group_over(own.data()));
    }
    // The page the parts go over: erased, or, where the layout lays a control page over an image
    // page, that image page as the device holds it: the image's bytes behind the two sectors and
    // their groups (main bytes 1024 to 2047, the spare bytes from the third group on) are fields
    // taken from the device, so that the page is laid whatever image this job brings.
    std::vector<std::vector<u8>> sources = {std::vector<u8>(device.size(), 0xFF)};
    if (control && ControlPageOverImage(page)) {
        // On a page of 2048 + 64 bytes these are 1024 and 2080, leaving 1024 main bytes and 32
        // spare bytes to the image.
        const std::size_t main_from = 2 * kSectorBytes, spare_from = kLargeMainBytes + 2 * kSpareGroupBytes;
        const std::span<const u8> main = device.Take(main_from, kLargeMainBytes - main_from);
        const std::span<const u8> spare = device.Take(spare_from, device.size() - spare_from);
        if (main.size() != kLargeMainBytes - main_from || spare.size() != device.size() - spare_from)
            return;
        std::vector<u8> image(device.size(), 0xFF);
        std::copy(main.begin(), main.end(), image.begin() + static_cast<std::ptrdiff_t>(main_from));
        std::copy(spare.begin(), spare.end(), image.begin() + static_cast<std::ptrdiff_t>(spare_from));
        sources.push_back(std::move(image));
    }
    // The sectors behind the head's: the source's as they are, or laid over it with their
    // groups laid over them (a partition page, an empty map) or with the head's group (the
    // head of a map page).
    const std::span<const u8> third = device.Take(2 * kSectorBytes, kSectorBytes);
    const std::span<const u8> fourth = device.Take(3 * kSectorBytes, kSectorBytes);
    if (third.size() != kSectorBytes || fourth.size() != kSectorBytes)
        return;
    const Group third_group = group_over(third.data()), fourth_group = group_over(fourth.data());
    for (const Group& g : heads)
        for (const std::vector<u8>& source : sources)
            for (const int tail : {0, 1, 2}) {
                std::vector<u8> built = source;
                LargePageParts parts{{first.data(), first.data(), nullptr, nullptr},
                                     {g.data(), g.data(), nullptr, nullptr}};
                // Tail 0 leaves the null parts, so the source's sectors show through. Tail 1 gives
                // sectors 2 and 3 their own groups, as ComposeOver does with a second kind. Tail 2
                // repeats the head's group, as ComposeMapPage does. A change to either method has
                // to be matched here.
                if (tail != 0) {
                    parts.sector[2] = third.data();
                    parts.sector[3] = fourth.data();
                    parts.group[2] = tail == 1 ? third_group.data() : g.data();
                    parts.group[3] = tail == 1 ? fourth_group.data() : g.data();
                }
                ComposeLargePage(built, parts);
                // Up to 2 heads, 2 sources and 3 tails make 12 candidates. Many can coincide, for
                // instance when the group carries no code and both heads are equal, so duplicates
                // are dropped.
                if (std::find(laid.begin(), laid.end(), built) == laid.end())
                    laid.push_back(std::move(built));
            }
}

// The host is asked just on a 16-bit bus, and its answer 0 means exchange.
bool GbbmCore::ExchangeBytes()
{
    return m_dev_word_size == 2 && m_prog_api_p->HostOptionGet(gbbm::kHostOptionByteOrder16) == 0;
}

// Swaps main and spare bytes together, so it has to be the last step on a page: a code calculated
// afterwards would cover swapped data, and a second call would undo the first.
void GbbmCore::ApplyByteOrder(u8* page)
{
    if (ExchangeBytes())
        gbbm::SwapEndianBuff(std::span<u8>(page, m_PageBufSize));
}

// The list is cut to one sector's worth before the range filter, so entries past the cut would be
// lost even if they lay in range. GeneratePages avoids this by checking MapsFit before it builds.
void GbbmCore::BuildMapPage(u8* page, int s, u32 lo, u32 hi, u8 flag)
{
    const std::span<const BadBlkTable> list = BadBlockList(s);
    const std::vector<BadBlkTable> entries =
        gbbm::MapEntries(list.first(std::min<std::size_t>(list.size(), gbbm::kMapEntriesPerSector)), lo, hi);
    gbbm::WriteMapSector(page, entries, m_usRBAStartNo, flag);
}

bool GbbmCore::FailMapTooSmall(int s)
{
    m_prog_api_p->EventLogPost(strprintf("Map table is too small for %d blocks on DUT%d \n",
                                         static_cast<int>(m_bad_blk_cnt[s]), socket_number(s))
                                   .c_str());
    return ReportSocket(s);
}

// `k` is written just for a special block; for an image block the caller's value stays as it was.
bool GbbmCore::SpecialBlockOf(u32 block, u32 page, u32& k)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk)
        FailRange(kLinePageRange);
    if (block < m_usLogBlkAmount)
        return false;
    k = block - m_usLogBlkAmount;
    if (k >= m_unit.plan.specials())
        FailRange(kLineSpecialRange);
    return true;
}

// Hands out pointers to the built pages themselves, not copies, so they show whatever the next
// build writes there.
void GbbmCore::PerSocket(u8 kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s)
        data[s] = SpecialPage(kind, s);
    mode = DATA_MODE_PER_SOCKET;
}

void GbbmCore::BlankPerSocket(DATA_MODE_E& mode, u8* data[4])
{
    std::fill_n(data, 4, m_BlankPage_p.data());
    mode = DATA_MODE_PER_SOCKET;
}

void GbbmCore::BlankGang(DATA_MODE_E& mode, u8* data[4])
{
    std::fill_n(data, 4, m_BlankPage_p.data());
    mode = DATA_MODE_GANG;
}

// Copies a full page buffer from `source`, which must therefore hold m_PageBufSize bytes. With the
// LPCB page as `a` and the partition page as `b`, the sectors read LPCB, LPCB, partition,
// partition. The result lies in the socket's one assembled page, so the next composed page
// overwrites it.
void GbbmCore::ComposeOver(const u8* source, u8 a, DATA_MODE_E& mode, u8* data[4], std::optional<u8> b)
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        std::copy_n(source ? source : m_BlankPage_p.data(), m_PageBufSize, out.begin());
        const u8* first = SpecialPage(a, s);
        const u8* second = b ? SpecialPage(*b, s) : nullptr;
        gbbm::ComposeLargePage(out, {{first, first, second, second},
                                     {Spare(first), Spare(first), second ? Spare(second) : nullptr,
                                      second ? Spare(second) : nullptr}});
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

void GbbmCore::ComposeMapPage(u8 map_kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        std::ranges::copy(m_BlankPage_p, out.begin());
        const u8* map = SpecialPage(map_kind, s);
        std::array<u8, gbbm::kSectorBytes> headed;
        // Takes a blank sector and puts the map's four header bytes at its front, which makes a
        // map header with no entries behind it.
        std::copy_n(m_BlankPage_p.begin() + 2 * gbbm::kSectorBytes, gbbm::kSectorBytes, headed.begin());
        std::copy_n(map, 4, headed.begin());
        const u8* group = Spare(map);
        gbbm::ComposeLargePage(out, {{map, map, headed.data(), headed.data()}, {group, group, group, group}});
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

// The whole built page is copied first, spare bytes included, and then the sector is repeated. The
// offset of 512 is even, so a page already exchanged in byte pairs keeps its order in the copy.
void GbbmCore::ComposeDoubled(u8 kind, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        const u8* built = SpecialPage(kind, s);
        std::copy_n(built, m_PageBufSize, out.begin());
        std::copy_n(built, gbbm::kSectorBytes, out.begin() + gbbm::kSectorBytes);
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

// Two sectors of 512 bytes here match one doubled page on a 16-bit bus: pages 0 and 1 correspond
// to page 0 there, and 2 and 3 to page 1. The map fills every remaining page of the block, whereas
// the doubled layout goes blank from page 4.
void GbbmCore::ServeControlPages512(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    using namespace gbbm;
    if (page < 2)
        return PerSocket(upcb ? kKindUpcb : kKindLpcb, mode, data);
    if (page < 4)
        return upcb ? BlankPerSocket(mode, data) : PerSocket(kKindPartition, mode, data);
    PerSocket(upcb ? kKindUbmp : kKindLbmp, mode, data);
}

void GbbmCore::ServeControlPagesDoubled(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    using namespace gbbm;
    if (page >= 4)
        return BlankGang(mode, data);
    if (page == 0)
        return ComposeDoubled(upcb ? kKindUpcb : kKindLpcb, mode, data);
    if (page == 1)
        return upcb ? BlankPerSocket(mode, data) : ComposeDoubled(kKindPartition, mode, data);
    ComposeDoubled(upcb ? kKindUbmp : kKindLbmp, mode, data);
}

void GbbmCore::ServeControlPagesLarge(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    using namespace gbbm;
    if (page >= 2)
        return BlankPerSocket(mode, data);
    if (page == 1)
        return ComposeMapPage(upcb ? kKindUbmp : kKindLbmp, mode, data);
    if (upcb)
        return ComposeOver(nullptr, kKindUpcb, mode, data);
    ComposeOver(nullptr, kKindLpcb, mode, data, kKindPartition);
}

gbbm::Spare512 GbbmCore::SpareByBusWidth() const
{
    return m_dev_width_bits == 8 ? gbbm::Spare512::Values
           : m_dev_width_bits == 16 ? gbbm::Spare512::Marked16
                                    : gbbm::Spare512::None;
}

// Both maps split at the unlocked start, with the upper bound excluded: with an unlocked start of
// 500, bad block 499 goes to the locked map and 500 to the unlocked one. The partition page is
// limited to the main area, so the spare bytes are left for SetSpareByGeometry.
void GbbmCore::WritePartitionLayoutPage(u8 kind, int s, u8* page, u32 upcb_block, u32 lpcb_block, u32 locked_from,
                                        const gbbm::PartitionPageFormat& format,
                                        std::span<const gbbm::PartitionEntry> records)
{
    using namespace gbbm;
    switch (kind) {
    case kKindUpcb:
        return WriteControlPage(page, kUpcbSignature, upcb_block);
    case kKindPartition:
        return WritePartitionPage(std::span<u8>(page, m_mainarea_sz_bytes), format, records);
    case kKindLpcb:
        return WriteControlPage(page, kLpcbSignature, lpcb_block);
    case kKindUbmp:
        return BuildMapPage(page, s, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    default:
        return BuildMapPage(page, s, locked_from, m_UnlockedAreaStartBlk);
    }
}

// The size of `records` sets how many entries are read, so `list` must hold at least as many. A
// block size of 0 tells PartitionRecord that the values already count blocks. With 64 pages of
// 2048 one-byte words a block is 131072 bytes, so a byte start of 262144 is block 2.
void GbbmCore::BuildPartitionRecords(const gbbm::PartitionList& list, std::span<gbbm::PartitionEntry> records, u16 line)
{
    const u32 block_bytes = m_pages_per_blk * m_page_size * m_dev_word_size;
    for (std::size_t j = 0; j < records.size(); ++j) {
        u32 format = 0;
        SFValueGetPrivate("Partition Table Format start size", &format, line, m_unit.file);
        records[j] = gbbm::PartitionRecord(list.entries[j], format != 0 ? block_bytes : 0);
    }
}

void Gbbm22Core::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    u32 k = 0;
    if (!SpecialBlockOf(block, page, k))
        return BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block == 511)
        dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
    // Decided before the geometry is looked at, so the empty blocks are handed out blank even for
    // page sizes that ServeByGeometry refuses.
    if (k == kFirstEmpty || k == kSecondEmpty)
        return BlankGang(mode, data);
    ServeByGeometry(k, page, mode, data);
}

// Each `break` leads to the refusal at the end, which does not return. Once the second blocks are
// handed out blank, k is either the first UPCB or the first LPCB block, so one comparison is
// enough to choose between them.
void Gbbm22Core::ServeByGeometry(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    switch (m_page_size) {
    case 512:
        if (m_ucBusWidth != 8 && m_ucBusWidth != 16)
            break;
        if (k == kSecondUpcb || k == kSecondLpcb)
            return BlankPerSocket(mode, data);
        if (m_ucBusWidth == 8)
            return ServeControlPages512(k == kFirstUpcb, page, mode, data);
        return ServeControlPagesDoubled(k == kFirstUpcb, page, mode, data);
    case 1024:
    case 2048:
        return ServeLarge(k, page, mode, data);
    case 256:
        Fail(552, kLineControlUnderDevelopment, "Under development.");
    default:
        break;
    }
    RefuseSpareArea();
}
