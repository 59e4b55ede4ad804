// The VJ bad-block-table family: each socket's device gets a table of its own in its two highest
// good blocks, BBT0 and BBT1, on which the scheme's logical blocks N - 1 and N - 2 lie: a header
// page and a bitmap page with two bits per block (bbm/two_bit_table.h), all multi-byte fields
// little-endian. The table pages are built per socket in the host's work space, where socket s owns
// four page images from s x 4 x page bytes on: BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap.
//
// Two formats: V2 (header "BBT" 00, 0, copy, table length, count, 44 zero bytes; every page laid
// out with its BCH-18 parity per 1 KB) with a read-back of the tables at power-up, and the older
// one (table length field always 512, 11 zero bytes, optional 16-bit parity words in the spare
// area, no read-back). The image is laid out in up to 16 partitions ("QMP Partition %d ..." with
// "Attribute") or by plain skipping from block 0. What an id is stands in its VjVariant.
#pragma once

#include <array>
#include <optional>
#include <vector>
#include <span>
#include <string>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace vjbbt {

enum class Format {
    V2,    // header with the table length, BCH-18 page layout, read-back
    Older, // header with 512 as length, parity words unless "Hardware ECC", no
           // read-back
};

enum class Layout {
    Skip,          // logical block l < N - m_blk_bad_max on the l-th good block
    PartitionGaps, // partitions; only the gaps between their data are taken out
                   // of list 1
    PartitionOnly, // partitions; list 1 holds the partitions' data and the two
                   // table blocks only
};

struct VjVariant {
    const char* file; // the unit's source file name, named in its errors
    Format format;
    Layout layout;
    u32 table_pages; // pages of a table block that carry the table: header,
                     // bitmap, ...
};

inline constexpr u32 kSlots = 16;
inline constexpr u32 kNoBlock = 0xFFFFFFFF;
inline constexpr u32 kMainWords = 2048;   // the one main-area size of the family
inline constexpr u32 kMarkOffset = 48;    // where the algorithm reads the bad-block mark
inline constexpr u32 kPageImages = 4;     // per socket in the work space
inline constexpr u32 kV2MaxBlocks = 4096; // a V2 bitmap beyond page byte 1023 would cross the parity
inline constexpr u32 kOlderTableLength = 512;

// The header fields of a table copy, in page-image offsets.
inline constexpr u32 kHeaderCopyAt = 8;
inline constexpr u32 kHeaderLengthAt = 12;
inline constexpr u32 kHeaderCountAt = 16;
// Bytes of the header that start as 0x00; the rest of the pair starts as 0xFF.
constexpr u32 HeaderZeroBytes(Format f)
{
    return f == Format::V2 ? 64 : 31;
}

class VjTableScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The parity of the table pages in the spare area: the second BCH-18 run (V2), or the
    // parity words of the older format unless "Hardware ECC".
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // A table page in a block the read-back looks at, as BuildTables lays it: a header of
    // either copy with its count of listed blocks (a field), or a bitmap of the blocks its fields
    // read 00; the codes of the format over it (the BCH-18 layout, or the older format's parity
    // words unless "Hardware ECC").
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The table pages in the first pages of logical blocks N - 2 and N - 1.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The read-back of the V2 format; the older format keeps the base's mark scan.
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* info) override;
    ~VjTableScheme() override;

    // u32 value little-endian at work space + offset.
    void PutWordIntoWorkspace(u32 value, u32 offset);
    // The two bits of `block` in the byte at work space + offset + block / 4 replaced by mark, in
    // this copy and in the other, 2 x page bytes further on.
    void SetMarkerInBBT0_and_BBT1(u8 mark, u32 block, u32 offset);
    static u32 SwapDWORD(u32 value, bool swap);
    // One 16-bit parity word, low byte first, for every 256 data bytes of data[0 .. bytes).
    static void NAND_m_Ecc1Calculate(const u8* data, u8* parity, u32 bytes);
    // The BCH-18 page layout of one page image (2112 bytes at least).
    static void GenEccReConstruct(std::span<u8> page);

    bool IsPartitionUsed(u32 p) const { return p < kSlots && m_PartStart[p] != kNoBlock; }
    const VjVariant& variant() const { return m_variant; }
    // Socket s's page image i (0 BBT0 header, 1 BBT0 bitmap, 2 BBT1 header, 3 BBT1 bitmap).
    std::span<u8> PageImage(int s, u32 i) const;
    // The physical block of BBT0 (0) or BBT1 (1) in socket s.
    u32 TableBlock(int s, u32 copy) const;
    u32 HardwareEcc() const { return m_hw_ecc; }
    u32 TakenOver(int s) const { return m_taken[static_cast<std::size_t>(s)]; }

protected:
    template <class... Args>
    explicit VjTableScheme(const VjVariant& variant, Args... args)
        : BBMgr_Skip(args...), m_variant(variant),
          m_block_info(m_prog_api_p), m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                                                   HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p)}
    {
        Construct();
    }

private:
    void Construct();
    [[noreturn]] void Throw(u32 code, u16 line, const std::string& text) const;
    void ReadPartitions();
    void CheckRanges() const;
    void RefuseDataPastSkip();
    void AllocateMaps();
    void DeselectGaps();
    void SelectPartitionsOnly();
    void CheckWorkSpace();
    void MapPartitions(int s);
    void MapSkip();
    void FailMisplacedImage(int s);
    void BuildTables(int s);
    // The header fields of table copy `copy` listing `count` blocks, at the head of `image`.
    void PutHeader(std::span<u8> image, u32 copy, u32 count) const;
    // A page image coded as the format lays it on the device.
    void CodeImage(std::span<u8> image) const;
    // Blocks from the top the read-back looks at: the tables lie on a socket's two highest good
    // blocks, at most as far below the top as it may list bad blocks.
    u32 SearchBlocks() const { return std::min(m_blk_bad_max, m_dev_blocks - 1) + 1; }
    u32 RegionOffset(int s) const { return static_cast<u32>(s) * kPageImages * m_page_bytes; }
    bool Active(int s) const;

    const VjVariant& m_variant;
    u32 m_main_bytes = 0, m_spare_bytes = 0, m_page_bytes = 0;
    std::array<u32, kSlots> m_PartStart{}, m_PartEnd{}, m_PartLength{}, m_PartAttribute{}, m_PartSize{};
    std::array<std::array<u32, kSlots>, 4> m_PartBadCnt{};
    u32 m_hw_ecc = 0;
    std::string m_msg; // "ECC config for BBT %d \n" of the older format
    u8* m_ws = nullptr;
    u32 m_ws_bytes = 0;
    HostBuffer<u8> m_block_info; // read-back: bit s set = bad in socket s
    std::array<u32, 4> m_header_at{}; // read-back: the block whose header page a socket showed last

    std::array<u32, 4> m_taken{};
    int m_last_index = -1;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
};

// The family's ids.

// Id 272.
inline constexpr VjVariant kMpfV2{
    .file = "..\\BBMgr_Skip_VJ_BBT_MPF_V2",
    .format = Format::V2,
    .layout = Layout::PartitionGaps,
    .table_pages = 4,
};

// Id 303.
inline constexpr VjVariant kMpfV2TwoPage{
    .file = "..\\BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT",
    .format = Format::V2,
    .layout = Layout::PartitionGaps,
    .table_pages = 2,
};

// Id 227.
inline constexpr VjVariant kSkip{
    .file = "..\\BBMgr_Skip_VJ_BBT",
    .format = Format::Older,
    .layout = Layout::Skip,
    .table_pages = 2,
};

// Id 244.
inline constexpr VjVariant kMpf{
    .file = "..\\BBMgr_Skip_VJ_BBT_MPF",
    .format = Format::Older,
    .layout = Layout::PartitionOnly,
    .table_pages = 2,
};

} // namespace vjbbt
