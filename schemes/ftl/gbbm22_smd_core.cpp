/*
 * Builds seven kinds of special page per socket from the job's settings and the bad block lists,
 * and hands them out for the special blocks. Initialize reads the settings, checks areas and
 * geometry and selects the blocks; PCBBufferGenerate then fills each page through WriteContent.
 * For 2048-byte main areas, ServeLarge picks the 512-byte sectors a page needs and ComposeCoded
 * joins them with their codes. The map ranges and sector counts used in MapsFit, WriteMap and
 * ServeLarge have to stay in step.
 */
#include "schemes/ftl/gbbm22_smd_core.h"

#include <algorithm>

#include "ecc/Hamming512.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using gbbm::kKindLbmp;
using gbbm::kKindLpcb;
using gbbm::kKindPartition;
using gbbm::kKindUbmp;
using gbbm::kKindUpcb;

namespace {
constexpr u16 kLinePartCount = 120;
constexpr u16 kLinePartTooMany = 122;
constexpr u16 kLinePartEntry = 125;
constexpr u16 kLineEpiaId = 260;
constexpr u16 kLineEpiaSize = 261;

// The kinds in the order their pages lie in the work space.
constexpr u8 kWorkSpaceOrder[] = {0, 1, 3, 4, 2, 6, 5};
} // namespace

void Gbbm22SmdCore::InitializePartInfo()
{
    SFValueGetPrivate("NumOfPartEntry", &m_NumOfPartEntry, kLinePartCount, m_unit.file);
    // m_Part has room for kMaxPartitions entries, so the count must be checked before the loop
    // writes into it. A count of zero leaves the list empty.
    if (m_NumOfPartEntry > gbbm::kMaxPartitions)
        Fail(553, kLinePartTooMany, "NumOfPartEntry exceeds 31 partitions.");
    using gbbm::PartitionField;
    for (u32 n = 0; n < m_NumOfPartEntry; ++n) {
        gbbm::PartitionEntry& e = m_Part[n];
        const std::pair<PartitionField, u32*> fields[] = {{PartitionField::Id, &e.id},
                                                          {PartitionField::Attribute, &e.attr},
                                                          {PartitionField::Start, &e.start},
                                                          {PartitionField::Length, &e.length}};
        // The setting keys count from 1: entry 0 of m_Part is read under the keys for partition 1.
        for (const auto& [field, value] : fields)
            SFValueGetPrivate(gbbm::PartitionKey(n + 1, field).c_str(), value, kLinePartEntry, m_unit.file);
    }
}

void Gbbm22SmdCore::ReadEpiaHalf(const char* key, std::size_t at)
{
    // The host hands the setting's bytes followed by zeros, at least 512 bytes in all.
    void* data = nullptr;
    // A setting that is absent leaves its half of m_EPIAInfo at the 0xFF that Initialize filled in
    // beforehand.
    if (!m_prog_api_p->SFDataGet(key, &data) || !data)
        return;
    // A fixed 252 bytes are copied whatever the setting's length, so a short setting is padded
    // with zeros, not 0xFF. The halves land at bytes 0 to 251 and 252 to 503.
    std::copy_n(static_cast<const u8*>(data), gbbm::kEpiaHalfBytes, m_EPIAInfo.begin() + static_cast<std::ptrdiff_t>(at));
    m_prog_api_p->MemFree(data);
}

void Gbbm22SmdCore::Initialize()
{
    InitializePartInfo();
    ReadUnlockedStartAndBadMax();
    BadBlockMgr::Initialize();
    AllocatePageBuffers(kKinds);
    PlacePageBuffersInWorkSpace(kWorkSpaceOrder);
    ReadAreaSettings(false);
    SFValueGetPrivate("EPIAID", &m_EPIAID, kLineEpiaId, m_unit.file);
    SFValueGetPrivate("EPIASize", &m_EPIASize, kLineEpiaSize, m_unit.file);
    // The fill has to come before the two reads, or it would wipe out what they stored.
    m_EPIAInfo.fill(0xFF);
    ReadEpiaHalf("EPIAInf1", 0);
    ReadEpiaHalf("EPIAInf2", gbbm::kEpiaHalfBytes);
    CheckAreas();
    CheckGeometry();
    // The six special blocks by their logical numbers, so that they are programmed and verified
    // whatever the job's own selection is.
    SelectBlocks(m_usLogBlkAmount, m_usLogBlkAmount + m_unit.plan.specials());
}

void Gbbm22SmdCore::CheckGeometry()
{
    const u32 spare = m_spare_sz_bytes;
    bool fits = false;
    switch (m_page_size) {
    case 512:
        // On an 8-bit bus any spare area that holds the spare values will do; on a 16-bit bus it
        // must be exactly two spare groups.
        fits = (m_ucBusWidth == 8 && spare >= gbbm::kSpareValueBytes) ||
               (m_ucBusWidth == 16 && spare == 2 * gbbm::kSpareGroupBytes);
        break;
    case 1024:
    case 2048:
        // Both page sizes mean 2048 main bytes: 1024 words on a 16-bit bus or 2048 on an 8-bit
        // bus. Any other pairing is refused.
        fits = m_mainarea_sz_bytes == gbbm::kLargeMainBytes && spare >= gbbm::kLargeSpareBytes &&
               m_ucBusWidth == (m_page_size == 1024 ? 16 : 8);
        break;
    case 256: // refused with its own text when the pages are built
        fits = true;
        break;
    default:
        break;
    }
    if (!fits)
        RefuseSpareArea();
}

u32 Gbbm22SmdCore::MapSectorsHanded() const
{
    return m_mainarea_sz_bytes >= gbbm::kLargeMainBytes ? gbbm::kMapSectorsHandedLarge : 1;
}

bool Gbbm22SmdCore::MapsFit(int s) const
{
    // The socket's total is capped at two sectors' worth of entries, 254, whatever the page size.
    // The checks below then hold each map to the sectors handed out, so on 512-word pages 128
    // entries in one area fail although the total is within the cap.
    if (m_bad_blk_cnt[s] > gbbm::kMapSectorsHandedLarge * gbbm::kMapEntriesPerSector)
        return false;
    const std::span<const BadBlkTable> list = BadBlockList(s);
    const u32 capacity = MapSectorsHanded() * gbbm::kMapEntriesPerSector;
    // These are the same two ranges that WriteContent passes to WriteMap; change them together.
    return gbbm::MapEntries(list, m_UnlockedAreaStartBlk, m_usRBAStartNo).size() <= capacity &&
           gbbm::MapEntries(list, 0, m_UnlockedAreaStartBlk).size() <= capacity;
}

void Gbbm22SmdCore::WriteMap(u8* page, int s, u32 lo, u32 hi)
{
    const std::vector<BadBlkTable> entries = gbbm::MapEntries(BadBlockList(s), lo, hi);
    const std::span<const BadBlkTable> all(entries);
    // The main area limits the sectors: 512 bytes take one, 1024 two and 2048 four.
    const u32 sectors = std::min(gbbm::kMapSectors, m_mainarea_sz_bytes / gbbm::kSectorBytes);
    for (u32 i = 0; i < sectors; ++i) {
        // The start is clamped to the list's size to keep subspan in range. With 130 entries at
        // 127 per sector, sector 0 gets 127, sector 1 gets 3, and later sectors are written with
        // an empty list.
        const std::size_t first = std::min<std::size_t>(all.size(), std::size_t{i} * gbbm::kMapEntriesPerSector);
        const std::size_t count = std::min<std::size_t>(all.size() - first, gbbm::kMapEntriesPerSector);
        gbbm::WriteMapSector(page + i * gbbm::kSectorBytes, all.subspan(first, count), m_usRBAStartNo);
    }
}

void Gbbm22SmdCore::WriteContent(u8 kind, int s, u8* page)
{
    using gbbm::WriteControlPage;
    switch (kind) {
    // The two UPCB pages point at each other: this one carries the second UPCB block's number, and
    // kKindUpcb2 carries the first's.
    case kKindUpcb:
        return WriteControlPage(page, gbbm::kUpcbSignature, m_second_UPCB_blk[s]);
    case kKindPartition:
        return gbbm::WritePartitionPage(std::span<u8>(page, m_mainarea_sz_bytes), gbbm::kXsrPartiPage,
                                  std::span(m_PartTable_p).first(m_NumOfPartEntry));
    case kKindLpcb:
        return WriteControlPage(page, gbbm::kLpcbSignature, m_second_LPCB_blk[s]);
    case kKindUbmp:
        return WriteMap(page, s, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    case kKindLbmp:
        return WriteMap(page, s, 0, m_UnlockedAreaStartBlk);
    case kKindUpcb2:
        return WriteControlPage(page, gbbm::kUpcbSignature, m_first_UPCB_blk[s]);
    default: // the EPIA record
        // The record fills one sector exactly: 4 bytes of id, 4 of size, both little-endian, and 2
        // * 252 bytes of information.
        store_le32(page, m_EPIAID);
        store_le32(page + 4, m_EPIASize);
        std::copy_n(m_EPIAInfo.begin(), 2 * gbbm::kEpiaHalfBytes, page + 8);
    }
}

int Gbbm22SmdCore::PCBBufferGenerate()
{
    // WriteContent takes the partition page from m_PartTable_p, so the copy must precede the
    // build.
    std::copy_n(m_Part.begin(), m_NumOfPartEntry, m_PartTable_p.begin());
    return GeneratePages(kKinds, {kKindUbmp, kKindLbmp, kKindPartition, kKindEpia}, SpareByBusWidth(),
                         [this](u8 kind, int s, u8* page) { WriteContent(kind, s, page); });
}

void Gbbm22SmdCore::HandedSpareGroup(const u8* sector, u8* group) const
{
    LargeSpareGroup(sector, group);
    EccGen_S(sector, group + 8);
}

void Gbbm22SmdCore::ComposeCoded(SectorRef a, std::optional<SectorRef> b, DATA_MODE_E& mode, u8* data[4])
{
    for (int s = 0; s < 4; ++s) {
        std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
        std::ranges::copy(m_BlankPage_p, out.begin());
        gbbm::LargePageParts parts;
        // parts keeps pointers into these groups, so they must outlive the ComposeLargePage call.
        std::array<std::array<u8, gbbm::kSpareGroupBytes>, 2> groups;
        for (std::size_t half = 0; half < 2; ++half) {
            const std::optional<SectorRef> ref = half == 0 ? std::optional(a) : b;
            if (!ref)
                continue;
            const u8* built = SpecialPage(ref->kind, s);
            const u8* sector = built + ref->sector * gbbm::kSectorBytes;
            // The code of the sector as handed out; the built page's byte order is already in it.
            EccGen3(sector, true);
            std::copy_n(Spare(built), gbbm::kSpareGroupBytes, groups[half].begin());
            // The code goes over bytes 8 to 10 after the built page's group is copied, and before
            // the next EccGen3 call replaces ecc_gen.
            std::copy_n(ecc_gen, 3, groups[half].begin() + 8);
            // Each sector is laid down twice: half 0 fills slots 0 and 1, half 1 fills slots 2 and
            // 3. A missing b leaves its slots unset.
            parts.sector[2 * half] = parts.sector[2 * half + 1] = sector;
            parts.group[2 * half] = parts.group[2 * half + 1] = groups[half].data();
        }
        gbbm::ComposeLargePage(out, parts);
        // The pointer leads into a per-socket buffer that the next ComposeCoded call overwrites.
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

void Gbbm22SmdCore::ServeLarge(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    // Page 2 carries map sectors 2 and 3 only for more than 254 entries, which fail the socket
    // before its pages are built: it is blank.
    if (page >= 2 || k == kSecondLpcb || (k == kSecondUpcb && m_page_size == 1024))
        return BlankPerSocket(mode, data);
    // Page 1 holds the first two map sectors: the locked area's map in the LPCB block, the
    // unlocked area's in the UPCB blocks.
    if (page == 1) {
        const u8 map = k == kFirstLpcb ? kKindLbmp : kKindUbmp;
        return ComposeCoded({map, 0}, SectorRef{map, 1}, mode, data);
    }
    if (k == kFirstLpcb)
        return ComposeCoded({kKindLpcb, 0}, SectorRef{kKindPartition, 0}, mode, data);
    const u8 control = k == kFirstUpcb ? u8{kKindUpcb} : u8{kKindUpcb2};
    // With 1024-word pages the EPIA record is not handed out, and the second half stays blank.
    if (m_page_size == 1024)
        return ComposeCoded({control, 0}, std::nullopt, mode, data);
    ComposeCoded({control, 0}, SectorRef{kKindEpia, 0}, mode, data);
}

void Gbbm22SmdCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // Block 0 page 0 is always inside the bounds, so the rebuild follows the range check.
    if (m_smd.rebuild_at_first_page && block == 0 && page == 0)
        PCBBufferGenerate();
    Gbbm22Core::PageDataGet(block, page, mode, data, info);
}
