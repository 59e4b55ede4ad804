// The GMPF core with the flash bad-block table (flash_bbt.h): with "BBT Enabled" 0 page 0 of
// logical blocks m_dev_blocks - 1 (main table) and m_dev_blocks - 2 (mirror) carries each
// socket's table, built from its bad-block list, with the controller's parity in every chunk.
// At power-up page 0 of the device's last four blocks is read back; a socket whose main table
// is found takes its bad blocks from it instead of a mark scan. The table variants of the
// family override the chunk parity (ChunkParity) and keep the rest.
#pragma once

#include <functional>
#include <vector>

#include "bbm/DeviceFields.h"
#include "schemes/controller_ecc/flash_bbt.h"
#include "schemes/controller_ecc/gmpf_core.h"

namespace gmpf {

// What sets a table scheme's read-back and pre-programming apart.
struct TableVariant {
    flashbbt::Layout layout = flashbbt::Layout::Chunked; // where the table bytes lie
    // Read-back lines: the search (index, block, page size) and the per-socket line (socket
    // index, block, index, page size, active mask, socket index, the signature's first bytes).
    const char* search_line = "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X";
    const char* hello_line = "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x";
    const char* preprog_line = "PreProgram (BB-table) Block # %d ";
    int preprog_blocks = 1; // GetNumBlocksPreProg
    // Pages 1 and up of the two table blocks are written without the image's data (0xFF or not
    // at all); else they carry it.
    bool table_blocks_whole = false;
    // With the table written, a socket fails at the evaluation whose image block with data lands
    // on a table block (the table blocks move within the table partition; a blank one is left
    // out), or whose table partition keeps an image block on a block the socket lists as bad
    // (its data blocks stay in place).
    bool image_on_table_fails = false;
};

inline constexpr TableVariant kImx35Table{.image_on_table_fails = true};

// The setting whose 0 has the table written.
inline constexpr const char* kBbtEnabledKey = "BBT Enabled";

// The block lists of SectorSelectSet.
inline constexpr int kEraseList = 0;
inline constexpr int kProgramList = 1;
// Source lines of the geometry errors a table scheme raises at Initialize.
inline constexpr u16 kLinePageSize = 250;
inline constexpr u16 kLineFormat = 252;

class GmpfTableScheme : public GmpfPartitionScheme {
public:
    template <class... Args>
    explicit GmpfTableScheme(const GmpfVariant& variant, const TableVariant& table, Args... args)
        : GmpfPartitionScheme(variant, args...), m_table(table),
          m_bbt_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                       HostBuffer<u8>(m_prog_api_p)},
          m_bbt_block_info_p(m_prog_api_p)
    {
    }
    ~GmpfTableScheme() override;

    // Image data; with "BBT Enabled" 0 page 0 of the two table blocks carries the tables.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int GetNumBlocksPreProg() override { return m_table.preprog_blocks; }
    // The main table block, whatever the index.
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // With the tables written, page 0 of logical blocks m_dev_blocks - 1 and - 2 (and their
    // other pages where the variant writes them without the image's data).
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The same told by socket, in every one: page 0 of the table blocks written over with the
    // table, their other pages left out; a unit's own answer as ImagePageReplaced's.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // The table pages are handed per socket, which the mass-storage engine's stream cannot
    // carry: a job that writes the table is refused the engine before anything is touched.
    bool StreamedImageSupported() override { return !WritesTables(); }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return 4; }
    bool BB_GetBadBlockInfo(u8* info) override;
    // Page 0 of a block a table page may take (TableBlockCandidate), where the job writes the
    // tables: each table page (LaidTables) as the job writes it, its table bytes (an earlier
    // job's entries) taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

    // Page words to bytes: whole words (width 16) or the low byte of each (width 8); width 0 is
    // the bus width, n 0 a whole page.
    void Flexmemcpy(u8* dst, const be16* src, u32 n, u8 width);
    // Exchanges the bytes of every pair of buf[0 .. count).
    static void SwapEndianBuff(u8* buf, u32 count);

    u32 BbtEnabled() const { return m_variant_word; }
    int FoundIndex() const { return m_bbt_found_index; }
    u32 FoundBlock(int s) const { return m_bbt_found_blk[static_cast<std::size_t>(s)]; }

protected:
    // The nine parity bytes of the chunk at page[offset ..], bytes 0 .. 519 read.
    virtual void ChunkParity(std::span<const u8> page, std::span<u8, flashbbt::kParityBytes> parity, u32 offset);

    void InitializeTable() override;
    // Refuses a device the table page cannot hold (553 at Initialize).
    virtual void CheckGeometry();
    bool TablePartitionInUse() const override { return m_variant_word == 0; }
    // Whether the job writes the table pages: with the table partition in use.
    virtual bool WritesTables() const { return TablePartitionInUse(); }
    // The mirror table goes to logical block m_dev_blocks - 2.
    bool MirrorTable() const override { return true; }
    // The banner; then, where "BBT Enabled" leaves the table unwritten, a line that says so.
    void PostBanner() override;
    void MapReservedBlocks(int s) override;

    // Socket s's table page for table t into its page buffer.
    void BuildTablePage(int s, flashbbt::Table t, u32 block);
    // Each chunk's parity over its bytes, then the swap of every byte pair that a 16-bit bus
    // takes with host byte order 0; with `lines` the parity lines of the chunks the debug level
    // shows, with `block`.
    void CloseTablePage(std::span<u8> buf, u32 block, bool lines);
    // The page table page `table` is laid over: 0xFF throughout.
    virtual std::vector<u8> TablePageUnder(flashbbt::Table table);
    // Lays table page `table` into `buf` (TablePageUnder's page) as the job writes it: the
    // signature, the table bytes `entries` writes into the page as the controller sees it (before
    // a 16-bit bus swaps it), then the swap and each chunk's parity (CloseTablePage).
    using TableEntries = std::function<void(std::span<u8>)>;
    virtual void LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries);
    // The table bytes of the page (from table byte 0, by the variant's layout).
    virtual u32 TableBytesInPage() const { return flashbbt::kTableBytes; }
    // Whether the page's byte pairs are swapped on the way to a 16-bit bus.
    virtual bool TablePageSwapped() const;
    // Whether page 0 of device block `block` may hold a table page of the job: the read-back's
    // four blocks and as many more as bad blocks may move the tables down.
    virtual bool TableBlockCandidate(u32 block) const;
    // The tables the job may write on one block: the main table and the mirror.
    virtual std::vector<flashbbt::Table> LaidTables() const { return {flashbbt::Table::Main, flashbbt::Table::Mirror}; }
    // The table bytes that describe the device's blocks, taken from `device` as one field per
    // run of page bytes, each with its page offset as the controller sees it (before the swap);
    // none where a field falls outside the page.
    struct TableByte {
        u32 offset;
        u8 value;
    };
    std::vector<TableByte> TableBytesFromDevice(bbm::DeviceFields& device, u32 table_bytes, bool swapped) const;

    // Read-back hooks, in the order BB_TableAnalyzeResult calls them. The search lines before
    // anything else; the per-socket line once the page's bytes are in the socket's buffer;
    // whether they hold a table; the line that a table is found; a table that marks its own
    // block bad; the answer once every active socket's page is read.
    virtual void AnalyzeStart(int index);
    virtual void AnalyzeHello(int s, u32 from, int index, int active, std::span<const u8> page);
    virtual bool HoldsTable(int s, std::span<const u8> page) const;
    virtual void AnalyzeFound(int s, u32 from, int index);
    virtual void OwnBlockBad(int s, u32 block, int index, u32 t);
    virtual int AnalyzeAnswer(int) const { return 1; }

    // Socket s fails when the job programs an image block that holds data onto one of its table
    // blocks (those of logical blocks m_dev_blocks - 1 and - 2): the block would be programmed
    // twice. A blank one gets no device block in the socket instead. Answers whether it failed
    // the socket.
    bool FailImageOnTable(int s);
    // Socket s fails when the job programs an image block with data of the table partition,
    // which keeps its data blocks on their own numbers, onto a block the socket lists as bad:
    // "Image block %d lands on bad block %d in partition %d on SKT %d".
    void FailImageOnBadBlock(int s);
    // Fills the four page buffers with 0xFF.
    void ClearTablePages();
    // Selects (or takes out) the main table block in the erase and the program list, and
    // commits: a table that marks its own block bad is written anew (or left as it is).
    void SelectTableBlock(bool enable);
    // The table partition k of a scheme whose End must lie above its Start: otherwise socket s
    // fails with its bad count and 0x4444; else the core's two table-block moves.
    void MapTablePartitionAboveStart(int s, u32 k, bool short_of_blocks);
    // "Added BB-TABLE in image.bin" with the block, the page and bytes 512 and 513 of data[0].
    void PostAdded(u32 block, u32 page, u8* data[4]);
    // "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X".
    void PostPageDataGet(u32 block, u32 page);
    // The table pages of block m_dev_blocks - 1 (main) or - 2 (mirror) per socket: mode per
    // socket, the four buffers 0xFF, and for each active socket build(s, table) on its buffer,
    // which becomes its data; the inactive sockets keep the image page.
    template <class F>
    void HandOutTablePages(u32 block, DATA_MODE_E& mode, u8* data[4], F&& build)
    {
        mode = DATA_MODE_PER_SOCKET;
        ClearTablePages();
        const flashbbt::Table table = block == m_dev_blocks - 1 ? flashbbt::Table::Main : flashbbt::Table::Mirror;
        const int active = ActiveSockets();
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1 << s)))
                continue;
            build(s, table);
            data[s] = TablePage(s).data();
        }
    }
    static int ActiveSockets();
    // Clears socket s's bad blocks in its page buffer by the variant's layout, over table_bytes
    // table bytes; at debug level 2 and above the line of each block ("Dut: ..." with the
    // table, 1 main or 2 mirror) when `lines`.
    void MarkSocketBadBlocks(int s, u32 block, u32 table_bytes, bool lines);
    // The same, calling marked(b, offset) for each block b with an entry.
    template <class F>
    void MarkSocketBadBlocks(int s, u32 table_bytes, F&& marked)
    {
        const std::span<u8> buf = TablePage(s);
        for (const bbm::BadBlkTable& e : BadBlockList(s)) {
            const u32 at = flashbbt::MarkBlockBad(buf, e.dwBadBlock, m_table.layout, table_bytes);
            if (at < buf.size())
                marked(e.dwBadBlock, at);
        }
    }
    std::span<u8> TablePage(int s) { return m_bbt_page_p[static_cast<std::size_t>(s)].span(); }

    const TableVariant& m_table;
    std::array<HostBuffer<u8>, 4> m_bbt_page_p;
    int m_bbt_found_index = -1;
    HostBuffer<u8> m_bbt_block_info_p;
    std::array<u32, 4> m_bbt_found_blk{};
};

} // namespace gmpf
