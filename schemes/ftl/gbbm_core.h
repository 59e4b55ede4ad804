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

#include <array>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/ftl/gbbm_rba.h"

namespace gbbm {

// What a scheme tells the core about itself.
struct CoreUnit {
    const char* file;          // the unit's file name, for its errors
    RbaPlan plan;              // special blocks upward and downward, and the area rule
    const char* rba_too_small; // refusal of an RBA that cannot hold the special blocks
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
    // The base evaluation, then PCBBufferGenerate when it passed.
    bool BadBlocksReadNotify() override;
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
    // Built page of each special page kind and socket.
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
    // The RBA and the UBA start, with their event-log lines; with `os_keys` the two required
    // OS settings; then the unlocked area's line.
    void ReadAreaSettings(bool os_keys);
    // The area checks, then m_usLogBlkAmount.
    void CheckAreas();
    // Selects logical blocks [first, end) in the program and the erase list, then commits.
    void SelectBlocks(u32 first, u32 end);
    // Refuses a geometry whose layout the scheme cannot write inside a page buffer.
    [[noreturn]] void RefuseSpareArea();

    // --- pages ---

    u8* SpecialPage(u32 kind, int s) { return m_SpecialPage_p[kind][static_cast<std::size_t>(s)].data(); }
    u8* Spare(u8* page) const { return page + m_mainarea_sz_bytes; }
    const u8* Spare(const u8* page) const { return page + m_mainarea_sz_bytes; }
    // The spare bytes of a built page by the page geometry; `spare512` says whether a
    // 512-word page gets SetSpareAreaValues.
    void SetSpareByGeometry(u8* page, u8 kind, bool spare512);
    // The byte-pair exchange of a finished page when the host asks for it on a 16-bit bus.
    void ApplyByteOrder(u8* page);
    // Whether the host wants built pages exchanged (16-bit bus and option 8 answering 0).
    bool ExchangeBytes();
    // The map pages of socket s: every listed block with lo <= b < hi.
    void BuildMapPage(u8* page, int s, u32 lo, u32 hi);
    // Posts "Map table is too small ..." and reports the socket; true when the host stops.
    bool FailMapTooSmall(int s);

    [[noreturn]] void Fail(u32 code, u16 line, const char* message) const { ThrowError(code, line, m_unit.file, message); }
    // Error 40 without a message.
    [[noreturn]] void FailRange(u16 line) const { Fail(40, line, nullptr); }
    // Reports socket s as failing with the line already posted; true when the host stops.
    bool ReportSocket(int s);

    gbbm::CoreUnit m_unit;
};
