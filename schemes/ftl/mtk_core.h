// The core of the MTK flash-translation-layer schemes: up to sixteen partitions from job
// settings, the code partitions first; the first partition with CodeFlag 0 is the file-system
// partition, laid out in regions of 256 device blocks, each led by a pattern block, with its
// blocks placed by a table in the image. The core keeps a logical-to-physical map per socket
// in host memory and builds, per socket, the pages that tell the target where its blocks went.
// What differs between the schemes is data in their MtkVariant record; the core writes no
// debug line of its own beyond those the variant asks for.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/ftl/mtk_map.h"
#include "schemes/ftl/mtk_pages.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace mtk {

// The pages the schemes build besides the block tables and the pattern pages.
enum class ListPages {
    PartitionTable, // the partition table on the last page of partition 2's first block
    Fdm,            // FOTA header, space and list pages (feature bit 0 clear), or the list page
                    // form A on the last page (feature bit 0 set)
};

// The source lines of a unit's errors.
struct MtkLines {
    std::array<u16, 5> partition_keys; // the keys of a partition, in the order read
    u16 start_beyond_device;           // "Partition Address exceeds device size."
    u16 version_key, feature_key;
    u16 page_geometry;     // a page too small for the layouts
    u16 unused_code_partition;
    u16 fs_too_small;      // more FS blocks than the regions hold
    u16 area_beyond_device; // a map index at or past the device's last block
    u16 no_memory;
    u16 past_program;       // FS and pattern blocks at or past the program loop's end (D - M)
};

struct MtkVariant {
    const char* file;                     // "..\" and the unit's name
    std::array<const char*, 5> key_names; // per partition, the words after "MTK Partition N "
    u32 key_count;                        // 4 or 5; the fifth is the Max blocks setting
    const char* version_key;              // nullptr: the scheme reads no version or feature
    const char* feature_key;
    MtkLines lines;
    u32 header_stride;             // bytes between the eight copies of the block-0 list
    ListPages list_pages;
    bool fixed_base;               // feature bit 0 clear places partitions from a fixed base
    bool fs_index_when_unused;     // an unused FS partition still counts the code partitions
    bool restart_fill_on_any_change;
    bool debug_lines;              // the scheme writes its mapping and selection diagnostics
};

// Feature bit 0: every code block skip-placed from block 0, list page form A.
inline constexpr u32 kFeaturePlainCode = 0x1;
inline constexpr u32 kVersionLayout2 = 2;

} // namespace mtk

class MtkFtlCore : public BBMgr_Qualcomm {
public:
    template <class... Args>
    explicit MtkFtlCore(const mtk::MtkVariant& variant, Args... args) : BBMgr_Qualcomm(args...), m_variant(variant)
    {
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    // The block-0 header, partition table, block tables and pattern pages are built per
    // socket in the scheme's own buffers: the Stratoflux engine streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // The block-0 header, partition table, list, block table and pattern pages are written over
    // the image's pages at their places.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Those pages in every socket: whole, but for the FOTA header, which writes over bytes 0 to
    // 30 alone.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // The pages the scheme builds there (header, partition table, list, FOTA, space, block
    // table or pattern page) over the image's page of a logical block whose page `page` it
    // builds: the bytes its format fixes as it writes them, its fields (they change from job to
    // job with the bad blocks) and the image's bytes (an image that changed since may have
    // written others) from the device page, its sums and spare codes computed over those bytes
    // (mtk::LayOverDevice). Code-area pages lie below the file-system area (a skipped one at
    // most "BB: max allowed" blocks above its logical block), pattern pages in their region.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~MtkFtlCore() override;

    // Rebuilds every socket's map and region counts; sockets in `failed` (a socket mask) are
    // not failed again. Answers true when a socket failed and the host asked to stop.
    bool MapBlocks(u32 failed = 0);

    // What the settings made of the partitions.
    u32 CodePartitions() const { return m_Codepart_num; }
    u32 FsStart() const { return m_FS_Start; }
    bool FsUsed() const { return m_FS_Used; }

private:
    // The pages the scheme builds over the image's page at their place.
    enum class Kind { Image, Header, PartitionTable, ListA, Fota, Space, ListB, BlockTable, Pattern };

    // A run of code blocks and where it goes.
    struct CodeRun {
        u32 first = 0, count = 0;
        int from_partition = -1; // -1: skipped from block 0; else its predecessor's fixed base
    };

    void ReadSettings();
    void CheckLayout();
    void RefuseCrossedPartitions() const;
    void PlanCodeArea();
    void AllocateBuffers();
    void SelectBlocks();
    [[noreturn]] void NoMemory() const;
    // The first block after the last code partition, or F when there is none.
    u64 CodeEnd() const;
    bool FailSocket(int s, const std::string& line);
    std::string FsAreaLine(int s) const;
    // The file-system area as the placement sees it.
    mtk::FsArea FsLayout() const;
    // "Region r (device blocks a to b) cannot hold FS block l (image block i)".
    // The line of a socket whose bad blocks leave an FS block no place: a region they leave too
    // small for its FS blocks, or a placement value past the regions' room.
    std::string FsFaultLine(int s, mtk::FsFault fault, const mtk::FsStop& at) const;
    u32 Placement(u32 l);
    void MapCodeArea(int s);
    bool CodeOverlapsFs(int s) const;
    // The block table partition of a code block, or -1.
    int TablePartition(u32 block, u32 page) const;
    // What page `page` of logical block `block` carries; for a block table, its partition in
    // `table`.
    Kind PageKind(u32 block, u32 page, int& table) const;
    // Writes the fields of a page of kind `kind` (page `page` of a block table `table`) from
    // `map` into `buf` (the image's page); `pattern_count` is a pattern page's count.
    void WriteFields(Kind kind, int table, u32 page, mtk::Map map, u8* buf, u32 pattern_count) const;
    // Lays the spare area of a built page over its main area; with `written`, sets each spare
    // byte it writes there.
    void WriteSpare(Kind kind, u8* buf, u32 pattern_count, std::vector<bool>* written = nullptr) const;
    // Page `page` of logical block `logical` as the scheme builds it, into `laid`; nothing where
    // it is the image's page.
    void LayOwnPageAs(u32 logical, u32 page, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid);

    const mtk::MtkVariant& m_variant;
    mtk::Partitions m_parts;
    u32 m_version = 0;
    u32 m_Feature = 0;
    std::vector<std::string> m_key_texts; // the partition keys, in the order read
    HostBuffer<u32> m_BlockMap_p[4];
    std::unique_ptr<u8[]> m_PageBuf_p[4];
    std::unique_ptr<u32[]> m_BadBlksInRegion[4];
    u32 m_region_capacity = 0; // regions the counts above have room for
    u32 m_Codepart_num = 0; // N: the partitions before the FS partition
    u32 m_FS_Start = 0;     // F
    u32 m_region_num = 0;   // R
    u32 m_logical_blk_num = 0; // M
    bool m_FS_Used = false;
    std::vector<CodeRun> m_code_runs;
    std::map<u64, std::vector<u8>> m_own_images; // LayOwnPageAs: image pages by row, as read
};
