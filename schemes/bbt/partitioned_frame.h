// The partitioned skip frame: the device divided into up to 16 (or 256) partitions given by the
// job's "QMP Partition %d ..." keys, each partition's image blocks laid in every socket onto its
// good blocks, the blocks without image data taken out of program list 1, and a socket failed
// whose partition lists more bad blocks than its reserve. The table schemes of the frame also
// map their two highest logical blocks to the socket's two highest good blocks and keep a
// bad-block table of two bits per block per socket in the host's work space, which some of them
// write there and read back at a later power-up. What an id is stands in its FrameVariant; the
// tables' pages are the units' own (BuildTables, PageDataGet).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/bbt/image_data.h"
#include "bbm/placement_check.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace vjframe {

inline constexpr u32 kNoBlock = 0xFFFFFFFF;
inline constexpr u32 kMainWords = 2048; // the page size of the schemes that check it
inline constexpr u32 kMarkOffset = 48;  // their bad-block mark offset
// The signatures of a table's two copies.
inline constexpr u8 kMainSignature[4] = {0x42, 0x62, 0x74, 0x30};   // "Bbt0"
inline constexpr u8 kMirrorSignature[4] = {0x31, 0x74, 0x62, 0x42}; // "1tbB"
inline constexpr u32 kSpareSignatureAt = 12; // spare byte of a signature kept in the spare area

// Where a scheme keeps its tables in the work space, per socket s.
enum class TableArea {
    None,   // no table
    Pages,  // four pages from s x 4 pages: main header, main bitmap, mirror header, mirror bitmap
    Blocks, // two block images from s x 2 blocks: main, mirror
    BlocksAndMarker, // as Blocks, and one marker page behind the four sockets' images
};

// The table pages a scheme reads back at power-up (detection style 2), or none.
enum class ReadBack {
    None,
    LastPageThenFirst, // block N - 1 - i/2: page 63 (header, either copy), then page 0 (bitmap)
    FirstPage,         // block N - 1 - i: page 0, signature in the spare area
    TopDown,           // block N - 1 - i/2 down to one below the lowest the main table can take
                       // (where its mirror may lie): page 63 (header, either copy), then page 0
};

// Spare bytes [from, to) that page 0 of the scheme's main table block holds other than 0xFF, or,
// with `every_block`, page 0 of every block it writes.
struct OwnSpareBytes {
    u32 from = 0;
    u32 to = 0;
    bool every_block = false;
};

// A field a record leaves out is off: no check, no setting, no table, no rule, no read-back.
struct FrameVariant {
    partition::SlotVariant slot; // the partitions: file, slot count, keys, texts
    bool geometry_check = false;    // 2048-word pages only, bad-block mark offset 48
    bool spare_setting = false;     // reads "Spare area size in data file"
    bool reselect_tables = false;   // blocks N - 1 and N - 2 back into list 1
    bool select_all = false;        // every block back into list 1, which ones the job left out kept
    u32 min_work_space = 0;         // bytes; the Blocks areas are preset 0xFF over as many
    TableArea area = TableArea::None;
    u32 header_zeros = 0;           // Pages: bytes of 0x00 a header page starts with
    bool table_blocks = false;      // logical N - 1 and N - 2 on the two highest good blocks
    bool writes_table = false;      // the table blocks are programmed from the work space
    u32 shortage_address = 0;       // of the shortage's failure report
    bool boot_rule = false;         // partition index 0 needs six good blocks in a row
    const char* last_blocks_line = nullptr; // more than 2 bad among the last four fail the socket; nullptr: no rule
    bool reserve_map = false;       // reserves and tail mapped block for block (MapReservesAndTail)
    ReadBack read_back = ReadBack::None;
    // A bitmap page read back is the table only where its BCH-18 parity holds and it reads as the
    // scheme writes it; else the read-back goes on to the next copy.
    bool bitmap_parity = false;
    int table_pages = 0;            // what BB_TableGetNumPages answers
    int analyze_limit = 0;          // the first index BB_TableAnalyzeResult ends the read-back at
    OwnSpareBytes own_spare{};      // what the scheme's own pages write into the spare area
};

// The header page of the tables with BCH-18 parity, as their writers leave it before the parity:
// `signature`, the version 1 (little-endian), eight bytes 0x10, `tool` from byte 16, 0x00 up to
// byte 83, 0xFF after. Whether `image` (the page's 2048 data bytes) reads so.
inline constexpr u32 kHeaderFillAt = 8, kHeaderFillBytes = 8, kHeaderToolAt = 16, kHeaderBytes = 84;
inline constexpr u8 kHeaderFill = 0x10;
bool HeaderInForm(std::span<const u8> image, const u8 (&signature)[4], std::string_view tool);

// The page image (2048 bytes) that `bytes` (a device page) carries as a table page with BCH-18
// parity of the frame: where the parity of both halves holds and the bytes behind them are 0xFF;
// empty otherwise.
std::vector<u8> Bch18TableImage(std::span<const u8> bytes);

// Whether `bytes` (a device page) is a table page with BCH-18 parity of the frame
// (Bch18TableImage) whose page image is a header with either signature and `tool` (HeaderInForm)
// or a bitmap of fields 11 and 00 for `dev_blocks` blocks.
bool Bch18TablePage(std::span<const u8> bytes, u32 dev_blocks, std::string_view tool);

inline constexpr const char* kShortage = "Not enough blocks in partition %d on DUT%d \n";
inline constexpr const char* kNoMapMemory = "No engoht memory for m_dwBlockMap\n";

// The partitions of a frame scheme: the four "QMP Partition %d ..." keys of each slot, an End
// past the device refused as it is read, and a layout in which the deselection cannot wrap;
// the frame's texts over what the scheme's record names (its file, slots, commits).
constexpr partition::SlotVariant FrameSlots(partition::SlotVariant slot)
{
    slot.shortage = kShortage;
    slot.no_memory = kNoMapMemory;
    slot.attribute_key = "QMP Partition %u Attribute";
    return slot;
}

class PartitionedSkipFrame : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    // The image's page, without the sockets whose map lays a blank block where a block with
    // data goes (they get none of its pages).
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A scheme that writes its tables hands their pages per socket from the work space, which
    // the Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return !m_variant.writes_table; }
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // Every page of the two table blocks of a scheme that writes its tables, and of every block
    // a scheme that programs every block has the job leave out: the image's pages there are not
    // written.
    bool ImagePageReplaced(u32 block, u32 page) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* info) override;
    ~PartitionedSkipFrame() override;

    bool IsPartitionUsed(u32 index) const { return m_slots.IsPartitionUsed(index); }
    // The 32-bit value least significant byte first at work-space byte `offset`.
    void PutWordIntoWorkspace(u32 value, u32 offset);
    // The two bits of `block` in the bitmap at work-space `offset` set to `mark`, and the byte
    // stored 2 pages further on too (the mirror bitmap).
    void SetMarkerInBBT0_and_BBT1(u8 mark, u32 block, u32 offset);
    // The same in the one bitmap at `offset`.
    void SetMarkerInPrimBBT(u8 mark, u32 block, u32 offset);

    const FrameVariant& variant() const { return m_variant; }
    std::span<u8> WorkSpace() const { return {m_work_space, m_work_space_bytes}; }
    u32 PageBytes() const { return m_page_bytes; }
    u32 BlockBytes() const { return m_block_bytes; }
    u32 TableBlockTaken(int s) const { return m_table_block[static_cast<std::size_t>(s)]; }
    int TableIndex() const { return m_table_index; }
    std::span<const u32> PartGap() const { return m_slots.m_dwPad; }
    std::span<const u32> PartBadCnt(int s) const { return m_slots.m_PartBadCnt[static_cast<std::size_t>(s)]; }

protected:
    template <class... Args>
    explicit PartitionedSkipFrame(const FrameVariant& variant, Args... args)
        : BBMgr_Skip(args...), m_variant(variant), m_host_selected(m_prog_api_p), m_block_info(m_prog_api_p),
          m_slots(variant.slot, m_prog_api_p),
          m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)}
    {
        Construct();
    }

    // Before the base set-up of Initialize, and right after it.
    virtual void InitializeStarting() {}
    virtual void BaseInitialized() {}
    // After the base evaluation passed, before the maps.
    virtual void MapsStarting() {}
    // The tables of all four sockets, after their maps and checks.
    virtual void BuildTables() {}
    // BB_TableAnalyzeResult's first step (before the limit), and an active socket whose bitmap is
    // about to be taken.
    virtual void AnalyzeStarting(int) {}
    // Socket s's table taken from the page of index `index`, in device block `block`.
    virtual void TableFound(int /*s*/, int /*index*/, u32 /*block*/) {}

    [[noreturn]] void Throw(u32 code, u16 line, const std::string& text) const;
    bool Active(int s) const;
    // A map entry of socket s: the device block of logical block l.
    u32 MapOf(int s, u32 l) const { return m_dwBlockMap[static_cast<std::size_t>(s)][l]; }
    u8* At(u32 offset) const { return m_work_space + offset; }
    // Work-space offset of socket s's block image of the main (0) or mirror (1) copy.
    u32 BlockImage(int s, u32 copy) const { return (2 * static_cast<u32>(s) + copy) * m_block_bytes; }

    const FrameVariant& m_variant;
    u32 m_main_bytes = 0;
    u32 m_spare_bytes = 0;
    u32 m_page_bytes = 0;
    u32 m_block_bytes = 0;
    u32 m_data_file_page_bytes = 0;
    HostBuffer<u8> m_host_selected; // per block: list 1 held it after the scheme's deselection
    std::array<u8, 4> m_main_hdr_found{};
    std::array<u8, 4> m_mirror_hdr_found{};
    HostBuffer<u8> m_block_info; // read-back: bit s set = bad in socket s
    s32 m_table_index = -1;
    std::array<u32, 4> m_table_block{};

private:
    void Construct();
    void CheckWorkSpace();
    // Blocks from the top a top-down read-back looks at, and the index that ends any read-back.
    u32 TableSearchBlocks() const;
    int AnalyzeLimit() const;
    void MapSocket(int s);
    void FailImageOnTable(int s);
    void FailSharedBlocks(int s);
    // Whether the bitmap page of socket s's words is a table as the scheme writes it
    // (bitmap_parity).
    bool WholeBitmap(const be16* words);
    bool ProgramsInto(int s, u32 logical) const;
    // Whether the job writes data where logical block l lands: the scheme's own pages (its
    // table blocks, or the marker page it puts on every block) or image data.
    bool WritesData(u32 logical);

    partition::SlotPartitions m_slots;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
    bbt::ImageData m_image_data;
    bbm::LeftOut m_left_out;
    std::array<u32, 4> m_table_block_cand{};
    u8* m_work_space = nullptr;
    u32 m_work_space_bytes = 0;
};

} // namespace vjframe
