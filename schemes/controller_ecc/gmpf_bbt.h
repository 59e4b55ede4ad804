// The GMPF table schemes that write the flash bad-block table with a controller's sector code
// but never read one back (ids 291, 304, 318): with "BBT Enabled" 0 page 0 of logical blocks
// m_dev_blocks - 1 (main table) and m_dev_blocks - 2 (mirror) carries each socket's table,
// built on 0xFF or on the image's own page, with the signature where the controller keeps it,
// swapped on a 16-bit bus, then each 512-byte sector's code. The table style is announced but no
// page is ever taken, so the bad blocks come from the mark scan. In the table partition the main
// table goes to the highest good block from its End down and the mirror to the next good block
// below it, both within the partition. What sets the schemes apart is a BbtPage record and the
// sector code (SectorCode).
#pragma once

#include "bbm/DeviceFit.h"
#include "schemes/controller_ecc/gmpf_table.h"

namespace gmpf {

inline constexpr u32 kNoSignature = 0xFFFFFFFF;

struct BbtPage {
    u32 signature_at;          // page byte of the signature and version; kNoSignature: none
    u32 table_bytes;           // table bytes from page byte 0
    bool from_image = false;         // built on the image's page (else on 0xFF)
    bool swap_by_host_order = false; // on a 16-bit bus swapped only when host option 8 answers 0
    u32 entry_level;           // the lowest debug level of the "Dut:" line of each bad block
    // The geometry the page needs (553 "Page Size is not supported" at Initialize otherwise,
    // when the table is written): the main area (0: any), the page, the most blocks (0: any).
    u32 main_bytes;
    u32 min_page_bytes;
    u32 max_blocks;
    const char* needs; // the same, in words
};

// No block is programmed ahead of the others, and no table page is read. The table blocks
// may move anywhere in the table partition, and its other data blocks stay in place.
inline constexpr TableVariant kNoPreProgTable{
    .layout = flashbbt::Layout::Contiguous,
    .search_line = nullptr,
    .hello_line = nullptr,
    .preprog_blocks = 0,
    .image_on_table_fails = true,
};

class GmpfBbtScheme : public GmpfTableScheme {
public:
    template <class... Args>
    explicit GmpfBbtScheme(const GmpfVariant& variant, const BbtPage& page, Args... args)
        : GmpfTableScheme(variant, kNoPreProgTable, args...), m_bbt_page(page)
    {
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // No table page is ever read or taken: a job that asks for the bad blocks from the table
    // alone ("bad block detection" 1) is refused at Initialize.
    int BB_TableGetNumPages() override { return 0; }
    int BB_TableAnalyzeResult(int, be16**) override { return 0; }

    static constexpr u32 kSectorBytes = 512;

    // The geometry `page` needs, where the table is written.
    static bbm::DeviceFit PageNeeds(const BbtPage& page, const bbm::DeviceShape& device);

protected:
    // Sector j's code of socket s's table page (its bytes 512 j .. 512 j + 511) into the page;
    // with `lines` the line the debug level shows.
    virtual void SectorCode(int, u32, std::span<u8>, bool) {}

    void ReadLevels() override;
    void CheckGeometry() override;
    void MapTablePartition(int s, u32 k, bool short_of_blocks) override;
    // The main table and the mirror on two blocks of the partition.
    u32 TablePartitionBlocks() const override { return 2; }

    // The table page as BuildPage writes it: over 0xFF or the image's page of its logical
    // block, the signature, the table bytes, the 16-bit swap, each sector's code.
    std::vector<u8> TablePageUnder(flashbbt::Table table) override;
    void LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries) override;
    u32 TableBytesInPage() const override { return m_bbt_page.table_bytes; }
    bool TablePageSwapped() const override;
    // The two highest good blocks of the table partition.
    bool TableBlockCandidate(u32 block) const override;

private:
    void BuildPage(int s, flashbbt::Table table, u32 block, const u8* image);
    // The signature, the table bytes `entries` writes, the swap and the sectors' codes (socket
    // s's lines with `lines`).
    void ComposePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries, int s, bool lines);

    const BbtPage& m_bbt_page;
};

} // namespace gmpf
