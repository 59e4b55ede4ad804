// The machinery of the schemes that replace bad blocks by blocks of a reserve and record the
// relocations in a table page at the end of logical block 0 (the Monahans schemes and the Boot
// Rom scheme): image blocks laid one to one, each listed bad block replaced by the block its
// rank gives in the reserve, per-socket replacement arrays and table pages in host memory, and
// the table page handed out per socket while the rest of the image goes to all sockets at once.
//
// A scheme reads its own settings in Initialize and calls the checks and allocations below; it
// says where a rank's replacement lies (down from the top by default) and fills the table
// page's spare area.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace reserved_area {

class RelocationCore : public BadBlockMgr {
public:
    // The three-argument form, with 0.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - reserve blocks), unsigned.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    // Error 40 for a block from NumBlocksProgGet on or a page past the block. Logical block 0's
    // last page is the table page, per socket (nothing for a socket without a table); with
    // m_force_ff_fill the 23 pages below it get no data. Every other page is the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The table page as PageDataGet lays it on the last page of logical block 0 (device block 0,
    // or the reserve block that replaces it): the count and entries of the job that wrote it
    // (fields), 0xFF to the table's end, the image's bytes behind it, and the scheme's code.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The image page, with no check and no table page: a read returns the device's bytes.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    // The base evaluation, the scheme's own socket checks, then per socket the count check,
    // the replacements and the table page.
    bool BadBlocksReadNotify() override;
    ~RelocationCore() override = default;
    // Each socket's replacement of a listed block, the block itself otherwise; a socket
    // without a table of this evaluation keeps every block. Error 40 for a block past the
    // device. The third argument is not used.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 unused);

    // A page of 64 spare bytes and blocks of at least 24 pages (the table page and the 23
    // pages below it), else error 553 "Only Large page devices supportted by this BBM now".
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);

    u32 m_rba_blocks;       // R: blocks of the reserve
    u32 m_rba_end;          // first block above the reserve; top-down replacements count down from it
    u8 m_table_ecc_on = 0;  // the table page's spare area carries the scheme's code
    u8 m_force_ff_fill = 0; // pages m_pages_per_blk - 24 .. - 2 of logical block 0 stay erased
    HostBuffer<u32> m_replace_blk_p[4]; // per socket: the replacement of each list entry, R of them
    HostBuffer<u8> m_table_page_p[4];   // per socket: the table page, main and spare area

protected:
    // The unit's source file, the reserve's initial size, then the 14 arguments of the
    // BadBlockMgr constructor.
    template <class... Args>
    RelocationCore(const char* file, u32 rba_blocks, Args... args)
        : BadBlockMgr(args...),
          m_rba_blocks(rba_blocks),
          m_rba_end(m_dev_blocks),
          m_replace_blk_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                          HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p)},
          m_table_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                         HostBuffer<u8>(m_prog_api_p)},
          m_file(file)
    {
    }

    // Raises DeviceNeeds' refusal.
    void RequireLargePages();
    // The same error when the table page's code does not fit the page (CodeFits).
    void RequireCodeFits();
    // The table of R entries must end before the main area: else "No Enough space for the BB
    // table\n".
    void RequireTableSpace();
    // The last R blocks out of the program list, one commit.
    void DeselectReserve();
    // Per socket a replacement array of R blocks (none for R = 0) and a table page; error 553
    // "No Enough memory allocated\n" when the host refuses.
    void AllocateBuffers();
    // Error 553 "the value of '<key>' is over range!".
    [[noreturn]] void ThrowOverRange(const char* key, u16 line);

    // The replacement of the entry of rank r; none when the reserve side has too few blocks.
    virtual std::optional<u32> ReplacementOfRank(BadList list, u32 r);
    // Socket checks before the tables are built; true when a failure report answered 0.
    virtual bool CheckSocketsBeforeTables() { return false; }
    // Checks made as each socket's table is written.
    virtual void BeforeTableWrite() {}
    // Whether the table page's code fits the page.
    virtual bool CodeFits() { return true; }
    // Writes the table page's spare-area code into the finished page (table and image bytes).
    virtual void FillTableSpare(std::span<u8> page) = 0;

    // Sector codes of 6 bytes at spare 40 + 6k for each 512-byte sector k of the main area.
    using SectorCode = std::function<void(const u8* sector, u8* code)>;
    void PlaceSectorCodes(std::span<u8> page, const SectorCode& code, bool exchange_pairs);
    bool SectorCodesFit() const;
    // The on-chip code's 8-byte fields (spare 8 + 16k to 15 + 16k) set to 0xFF.
    void ClearOnChipFields(std::span<u8> page);
    bool OnChipFieldsFit() const;
    // The boot ROM's parity over the first 2080 bytes of `encoded`, placed reversed at spare
    // 32 .. 61 of the page; and whether the page is long enough for it.
    void PlaceBootRomParity(std::span<u8> page, const u8* encoded);
    bool BootRomParityFits() const;

    const char* m_file; // the unit's source file, in its errors

private:
    bool BuildSocketTable(int s);

    bool m_has_table[4] = {}; // the socket's replacements and table page are this evaluation's
};

} // namespace reserved_area
