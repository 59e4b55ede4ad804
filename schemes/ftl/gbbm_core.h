// The core of the Samsung GBBM schemes: the area settings and their checks, the reserved-area
// engine per socket, the translation of logical blocks, the page buffers of the built pages and
// the rules every built page follows (spare bytes by page geometry, byte order on a 16-bit bus).
//
// The image's logical blocks lie from the UBA start up to the RBA at the end of the device; after
// them come the scheme's special blocks (control blocks, and empty blocks in GBBM 2.2), which the
// engine places in the RBA per socket. A scheme's unit derives from this core, names its file,
// its RBA plan and its texts, and composes its Initialize from the steps below. The core writes
// no debug line of its own in the destructor: the scheme's class does.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"
#include "schemes/ftl/gbbm_rba.h"

namespace gbbm {

// The code of a built page's first sector in the spare bytes of 1024- and 2048-word pages.
enum class LargeCode : u8 {
    None,   // none
    Gbbm,   // the 4-byte gbbm::GetECC code
    Xsr,    // the 3-byte XSR GetECC code by the bus word size, then 0xFF
};

// What a scheme tells the core about itself.
struct CoreUnit {
    const char* file;          // the unit's file name, for its errors
    RbaPlan plan;              // special blocks upward and downward, and the area rule
    const char* rba_too_small; // refusal of an RBA that cannot hold the special blocks
    // What the spare groups of 1024- and 2048-word pages carry at bytes 8 to 11.
    LargeCode large_code = LargeCode::None;
    // Whether the UBA ends where the RBA starts (m_dev_blocks - UBA start - RBA size logical
    // blocks); otherwise the image range gives the logical blocks and must reach the RBA.
    bool uba_from_device = false;
};

// The spare bytes a 512-word built page gets.
enum class Spare512 : u8 {
    None,     // none
    Values,   // SetSpareAreaValues (8-bit bus)
    Marked16, // 16-bit bus: FE at spare bytes 5 and 21, no code
};

// The built page kinds of the layouts with control pages, partition page and block maps.
enum PageKind : u8 {
    kKindUpcb = 0,      // "ULOCKPCH" control page
    kKindPartition = 1, // partition page (an empty page in GBBM2)
    kKindLpcb = 2,      // "LOCKPCHD" control page
    kKindUbmp = 3,      // map of the unlocked area
    kKindLbmp = 4,      // map of the locked area
};

inline constexpr u32 kMaxSpecialBlocks = 6;
inline constexpr int kEraseList = 0;
inline constexpr int kProgramList = 1;
inline constexpr int kHostOptionByteOrder16 = 8;

} // namespace gbbm

class GbbmCore : public BadBlockMgr {
public:
    // Logical blocks below m_usLogBlkAmount go to UBA start + block, or to the block's
    // replacement in a socket that lists it; the special blocks go to their RBA blocks.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_usLogBlkAmount + m_unit.plan.specials(); }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // The control, partition and map pages are built per socket in the scheme's own buffers:
    // the Stratoflux engine streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    // The base evaluation, then PCBBufferGenerate when it passed.
    bool BadBlocksReadNotify() override;
    // The special blocks carry the scheme's pages (built, composed over an image page, or
    // blank) in place of the image's pages at their logical blocks.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // On pages put together from 512-byte sectors and 16-byte spare groups (2048 main bytes on
    // an 8-bit bus), a page on the RBA whose first sector is a control page or a map sector: that
    // sector twice with its spare group twice, over an erased page or the image's page the
    // layout puts it over, and behind it that page's sectors or two laid over it (a partition
    // page, a map sector's head, an empty map) with the groups the layout gives them. The
    // sectors laid change from job to job (block numbers, the maps): they are the fields taken
    // from the device page; the groups are laid over them.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    void NewImageDataNotify() override {}

    // Replacement, then the built pages; nonzero fails the power-up.
    virtual int PCBBufferGenerate() = 0;
    // The special blocks and replacement blocks of every socket; nonzero fails the power-up.
    virtual int CalculateReplacementBlks();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_usLogBlkAmount = 0;
    u32 m_UnlockedAreaStartBlk = 0;
    // Special block k of socket s (the lower ones from the RBA start first, then the upper ones
    // from the device end down).
    u32 m_special_blk[gbbm::kMaxSpecialBlocks][4] = {};
    u32 m_PageBufSize = 0;
    // Built page of each special page kind and socket (owned here unless placed in the host's
    // work space).
    std::vector<std::array<std::vector<u8>, 4>> m_SpecialPage_p;
    std::vector<u8> m_BlankPage_p;
    std::array<std::vector<u8>, 4> m_LargePage_p; // per socket: a page put together by PageDataGet
    const char* m_UnlockedStart_str = "Unlocked area: Start block";

protected:
    template <class... Args>
    GbbmCore(const gbbm::CoreUnit& unit, Args... args) : BadBlockMgr(args...), m_unit(unit)
    {
    }

    // --- the steps of Initialize, in the order the schemes take them ---

    // "Unlocked area: Start block", then "RBA area: Number of blocks", which sets m_blk_bad_max
    // to the RBA less the special blocks. Runs before BadBlockMgr::Initialize sizes the lists.
    void ReadUnlockedStartAndBadMax();
    // m_PageBufSize, `kinds` built pages per socket, the blank page and the assembled pages,
    // all 0xFF.
    void AllocatePageBuffers(u32 kinds);
    // Puts the built pages into the host's work space instead, all 0xFF: the pages of kind
    // order[j] for sockets 0 to 3 at page buffers 4 j to 4 j + 3. Error 545 when the work space
    // holds fewer page buffers. Runs after AllocatePageBuffers.
    void PlacePageBuffersInWorkSpace(std::span<const u8> order);
    // The RBA and the UBA start, with their event-log lines; with `os_keys` the two required
    // OS settings; then the unlocked area's line.
    void ReadAreaSettings(bool os_keys);
    // The area checks, then m_usLogBlkAmount.
    void CheckAreas();
    // Selects logical blocks [first, end) in the program and the erase list, then commits.
    void SelectBlocks(u32 first, u32 end);
    // Refuses the geometries whose control pages with a partition page would pass a page
    // buffer: 512 words need the 16 spare bytes the spare values take (two spare groups on a
    // 16-bit bus, where pages are doubled); 1024 and 2048 words are put together into 2048 main
    // bytes and four spare groups.
    void CheckPartitionLayoutFits();
    // Refuses a geometry whose layout the scheme cannot write inside a page buffer.
    [[noreturn]] void RefuseSpareArea();

    // --- pages ---

    // The built page of `kind` for socket s: in m_SpecialPage_p, or where the pages were placed
    // in the host's work space, page buffer 4 j + s for the kind placed j-th.
    u8* SpecialPage(u32 kind, int s)
    {
        const auto socket = static_cast<std::size_t>(s);
        if (m_work_pages.empty())
            return m_SpecialPage_p[kind][socket].data();
        return m_work_pages.subspan((std::size_t{m_work_slot[kind]} * 4 + socket) * m_PageBufSize).data();
    }
    u32 PageKinds() const
    {
        return static_cast<u32>(m_work_pages.empty() ? m_SpecialPage_p.size() : m_work_slot.size());
    }
    u8* Spare(u8* page) const { return page + m_mainarea_sz_bytes; }
    const u8* Spare(const u8* page) const { return page + m_mainarea_sz_bytes; }
    // The spare group of a built 512-byte sector on 1024- and 2048-word pages: the fixed bytes
    // and the unit's code of the sector.
    void LargeSpareGroup(const u8* sector, u8* group) const;
    // The spare group a built sector carries on a device page of 2048 main bytes as the layout
    // hands it out, the group LayOwnPages lays over it: LargeSpareGroup unless the layout codes
    // the sector as it assembles the page.
    virtual void HandedSpareGroup(const u8* sector, u8* group) const { LargeSpareGroup(sector, group); }
    // The spare bytes of a built page by the page geometry; `spare512` says what a 512-word page
    // gets.
    void SetSpareByGeometry(u8* page, u8 kind, gbbm::Spare512 spare512);
    // The byte-pair exchange of a finished page when the host asks for it on a 16-bit bus.
    void ApplyByteOrder(u8* page);
    // Whether the host wants built pages exchanged (16-bit bus and option 8 answering 0).
    bool ExchangeBytes();
    // The map pages of socket s: every listed block with lo <= b < hi; `flag` is the header's
    // third byte.
    void BuildMapPage(u8* page, int s, u32 lo, u32 hi, u8 flag = gbbm::kMapHeaderFlag);
    // Posts "Map table is too small ..." and reports the socket; true when the host stops.
    bool FailMapTooSmall(int s);

    // The replacement, then the `kinds` built pages of every socket whose map fits one sector:
    // the kinds in `cleared` are set to 0xFF first (the others keep their bytes; their content
    // writes every byte they carry), then each page gets its main content from `content`(kind,
    // socket, page), its spare bytes and the byte order. Nonzero fails the power-up.
    template <class F>
    int GeneratePages(u32 kinds, std::initializer_list<u8> cleared, gbbm::Spare512 spare512, F content)
    {
        if (const int r = CalculateReplacementBlks(); r != 0)
            return r;
        int result = 0;
        for (int s = 0; s < 4; ++s) {
            for (u8 kind : cleared)
                std::fill_n(SpecialPage(kind, s), m_PageBufSize, u8{0xFF});
            if (!MapsFit(s)) {
                if (FailMapTooSmall(s))
                    result = 1;
                continue;
            }
            for (u8 kind = 0; kind < kinds; ++kind) {
                u8* page = SpecialPage(kind, s);
                content(kind, s, page);
                SetSpareByGeometry(page, kind, spare512);
                ApplyByteOrder(page);
            }
        }
        return result;
    }

    // Whether socket s's maps fit the sectors its pages carry.
    virtual bool MapsFit(int s) const { return m_bad_blk_cnt[s] <= gbbm::kMapEntriesPerSector; }
    // Called after the special blocks and replacements of socket s were placed.
    virtual void SpecialBlocksPlaced(int) {}
    // Whether page `page` of special block k carries the image's own page as it is.
    virtual bool SpecialPageFromImage(u32 /*k*/, u32 /*page*/) const { return false; }
    // Whether the control pages the layout hands out at page `page` of its control blocks, on
    // pages of 2048 main bytes, lie over an image page (the image's bytes behind their two
    // sectors and spare groups). None do by default.
    virtual bool ControlPageOverImage(u32 /*page*/) const { return false; }

    // --- handing pages out ---

    // The special block k of a page; false for an image block. Error 40 past the blocks, the
    // pages or the special blocks.
    bool SpecialBlockOf(u32 block, u32 page, u32& k);
    void PerSocket(u8 kind, DATA_MODE_E& mode, u8* data[4]);
    void BlankPerSocket(DATA_MODE_E& mode, u8* data[4]);
    void BlankGang(DATA_MODE_E& mode, u8* data[4]);
    // A page of 2048 main bytes put together in each socket's assembled page over `source` (the
    // blank page when null): sectors 0 and 1 and spare groups 0 and 1 from kind `a`, sectors 2
    // and 3 and groups 2 and 3 from kind `b` when given.
    void ComposeOver(const u8* source, u8 a, DATA_MODE_E& mode, u8* data[4], std::optional<u8> b = std::nullopt);
    // Page 1 of a control block on 2048-byte main areas: the map twice, then two blank sectors
    // carrying its header; the map's spare group four times.
    void ComposeMapPage(u8 map_kind, DATA_MODE_E& mode, u8* data[4]);
    // A 512-word page of a 16-bit bus: each socket's built page with its first 512 bytes again
    // at bytes 512 to 1023.
    void ComposeDoubled(u8 kind, DATA_MODE_E& mode, u8* data[4]);

    // The pages of the UPCB block (`upcb`) or the LPCB block of the layouts with a partition
    // page, by page geometry.
    // 512 + 16 bytes, the built pages as they are: the control page (pages 0 and 1), blank or
    // the partition page (2 and 3), the map (4 on).
    void ServeControlPages512(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // 1024 + 32 bytes, the built pages doubled: the control page (0), blank or the partition
    // page (1), the map (2 and 3), blank for all sockets at once (4 on).
    void ServeControlPagesDoubled(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // 2048 + 64 bytes put together: the control page, with the partition page after it in the
    // LPCB block (0), the map page (1), blank (2 on).
    void ServeControlPagesLarge(bool upcb, u32 page, DATA_MODE_E& mode, u8* data[4]);

    // What a 512-word built page gets by the bus width: the spare values on an 8-bit bus, the
    // 16-bit marks on a 16-bit bus.
    gbbm::Spare512 SpareByBusWidth() const;

    // The main content of page kind `kind` (0 to 4) of socket s in the layouts with a partition
    // page: the UPCB page naming `upcb_block`, the partition page of `records` over the main
    // area, the LPCB page naming `lpcb_block`, the unlocked area's map, and the map of the listed
    // blocks from `locked_from` up to the unlocked area.
    void WritePartitionLayoutPage(u8 kind, int s, u8* page, u32 upcb_block, u32 lpcb_block, u32 locked_from,
                                  const gbbm::PartitionPageFormat& format,
                                  std::span<const gbbm::PartitionEntry> records);

    // The records of the partition page from `list`: "Partition Table Format start size" is
    // read for each record; nonzero makes starts and lengths byte counts, turned into blocks of
    // main-area bytes.
    void BuildPartitionRecords(const gbbm::PartitionList& list, std::span<gbbm::PartitionEntry> records, u16 line);

    [[noreturn]] void Fail(u32 code, u16 line, const char* message) const { ThrowError(code, line, m_unit.file, message); }
    // Error 40 without a message.
    [[noreturn]] void FailRange(u16 line) const { Fail(40, line, nullptr); }
    // Reports socket s as failing with the line already posted; true when the host stops.
    bool ReportSocket(int s);

    gbbm::CoreUnit m_unit;

private:
    // The built pages' page buffers in the host's work space (empty: the pages are
    // m_SpecialPage_p), and each kind's place among them.
    std::span<u8> m_work_pages;
    std::vector<u8> m_work_slot;
};

// The GBBM 2.2 layouts: six special blocks per socket (two empty blocks and two UPCB blocks from
// the RBA start up, two LPCB blocks from the device end down), the empty ones handed out blank to
// all sockets at once.
class Gbbm22Core : public GbbmCore {
public:
    enum Special : u32 { kFirstEmpty, kSecondEmpty, kFirstUpcb, kSecondUpcb, kFirstLpcb, kSecondLpcb };
    static constexpr gbbm::RbaPlan kPlan{
        .up = 4,
        .down = 2,
    };

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

    u8 m_ucBusWidth; // bits
    // The special blocks of each socket, by socket index.
    u32 (&m_first_empty_blk)[4] = m_special_blk[kFirstEmpty];
    u32 (&m_second_empty_blk)[4] = m_special_blk[kSecondEmpty];
    u32 (&m_first_UPCB_blk)[4] = m_special_blk[kFirstUpcb];
    u32 (&m_second_UPCB_blk)[4] = m_special_blk[kSecondUpcb];
    u32 (&m_first_LPCB_blk)[4] = m_special_blk[kFirstLpcb];
    u32 (&m_second_LPCB_blk)[4] = m_special_blk[kSecondLpcb];

protected:
    template <class... Args>
    Gbbm22Core(const gbbm::CoreUnit& unit, Args... args)
        : GbbmCore(unit, args...), m_ucBusWidth(static_cast<u8>(m_dev_width_bits))
    {
    }

    // The pages of control block k (2 to 5): on 512-word pages of an 8- or 16-bit bus the built
    // pages as they are or doubled, the second UPCB and LPCB blocks blank; on 1024- and 2048-word
    // pages those of ServeLarge; other geometries are refused.
    void ServeByGeometry(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
    virtual void ServeLarge(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) = 0;
};
