// The MTK JNV/RU7/TZ8 schemes: images for an MTK flash-translation layer of the FMD 4.x or
// FMD 5 generation, with header blocks that are never programmed, up to sixteen partitions
// from job settings (code partitions, then, in format 1, file-system partitions) and a
// file-system area in regions. Code blocks go to good blocks in order, some partitions at a
// fixed distance from their predecessor, with FMD 5 to the entries of the image's block table;
// FS regions are 256 blocks led by a pattern block (FMD 4.x) or described by headers in the
// image (FMD 5). The pages that name where the blocks went are rebuilt per socket.
// The two revisions differ in data and a few small rules, held in their JnvVariant record.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "schemes/ftl/mtk_jnv_fs.h"
#include "schemes/ftl/mtk_jnv_map.h"
#include "schemes/ftl/mtk_jnv_pages.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace mtk {

// The source lines of a unit's errors.
struct JnvLines {
    u16 no_partitions;        // "Image Error: Number of Partitions set to 0."
    u16 start_beyond_device;  // "Partition Address exceeds device size."
    u16 b_image;              // "B-Image is not the last code image"
    u16 u_image;              // "U-Image is not the last code image"
    u16 too_many_partitions;
    u16 area_beyond_device;   // a map index at or past the device's end
    u16 region_header;        // "FS region header error"
    u16 too_many_regions;
    u16 page_geometry;
    u16 no_memory;
    u16 past_program;      // logical blocks at or past the program loop's end (D - M)
    u16 regions_beyond;    // FMD 4.x FS regions past the device
    u16 fs_capacity;       // FMD 4.x FS blocks or placement values past the regions' capacity
    u16 max_below_size;    // a Max span that cannot hold its partition
    u16 unplaced;          // a code partition that the format places nowhere
    u16 no_used_partition;
    u16 code_reaches_fs;   // FMD 4.x code that ends on or past the FS's physical start
    u16 code_past_device;  // a programmed block placed past the device, or nowhere (FMD 5)
};

struct JnvVariant {
    const char* name; // the class name of the debug lines
    const char* file; // "..\" and the unit's name
    JnvLines lines;
    // The later revision: B-Images and rotated partitions, the Ex-Header built per page, the
    // FMD 5 records cleared per device set, F = D in format 1 until an FS partition sets it.
    bool v306;
    bool debug_lines;
};

inline constexpr u32 kFmd5 = 0x500;

// The error lines of both units.
inline constexpr JnvLines kJnvLines{.no_partitions = 466,
                                    .start_beyond_device = 491,
                                    .b_image = 652,
                                    .u_image = 658,
                                    .too_many_partitions = 468,
                                    .area_beyond_device = 493,
                                    .region_header = 702,
                                    .too_many_regions = 704,
                                    .page_geometry = 455,
                                    .no_memory = 540,
                                    .past_program = 495,
                                    .regions_beyond = 497,
                                    .fs_capacity = 499,
                                    .max_below_size = 501,
                                    .unplaced = 503,
                                    .no_used_partition = 486,
                                    .code_reaches_fs = 505,
                                    .code_past_device = 507};

} // namespace mtk

class MtkJnvCore : public BBMgr_Qualcomm {
public:
    template <class... Args>
    explicit MtkJnvCore(const mtk::JnvVariant& variant, Args... args) : BBMgr_Qualcomm(args...), m_variant(variant)
    {
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    // The boot record, FOTA, block-table, Ex-Header, pattern and mapping pages are built per
    // socket in the scheme's own buffers: the Stratoflux engine streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    // FMD 4.x pattern pages are the image page in front of the placement table, wherever that
    // page lies: a byte other than 0xFF at its first spare byte, the device's mark, goes onto
    // page 0 of every pattern block.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    bool BadBlocksReadNotify() override;
    // The boot record, FOTA, list, block-table, Ex-Header and pattern pages are written over the
    // image's pages at their places; a page of a region's mapping table where a socket's remap
    // records patch it.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The FOTA header writes over bytes 0 to 30 of its page in every socket and leaves the rest
    // to the image; a mapping table page gets its spare codes in every socket and, in a socket
    // whose remap records patch it, main bytes of its own as well; the other pages as
    // ImagePageReplaced tells.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // The pages the scheme builds there over an image page (boot record, FOTA, space, list,
    // block table, Ex-Header, pattern or mapping table page): the bytes its format fixes as it
    // writes them, its fields (they change from job to job with the bad blocks: maps, Ex-Header
    // entries, a mapping table's remap records) and the source's bytes from the device page,
    // its sums and spare codes computed over those bytes (mtk::LayOverDevice). Pattern pages lie
    // at the head of their region, the others outside the FMD 4.x FS area.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~MtkJnvCore() override;

    // What the settings made of the image.
    u32 CodePartitions() const { return m_num_code_partitions; }
    u32 FsStart() const { return m_FS_Start_L; }
    bool HasFs() const { return m_has_fs; }
    int UImageIndex() const { return m_uImageIdx; }
    u32 Regions() const { return m_region_num; }
    std::span<const mtk::RemapRecord> RemapRecords(int s) const { return m_remap_records[s]; }

private:
    enum class Kind { Image, BootRecord, Fota, Space, List, BlockTable, ExHeader, Pattern, MappingTable };
    struct PageJob {
        Kind kind = Kind::Image;
        u32 part = 0;  // BlockTable: the partition; Pattern, MappingTable: the region
        u32 index = 0; // BlockTable: the table page
    };

    template <class... A>
    void Debug(const char* fmt, A... args) const
    {
        if (m_variant.debug_lines)
            dbgprintf(fmt, args...);
    }
    void Debug(const char* text) const;
    void CommitStep();
    u32 Setting(const char* key) const;
    void ReadSettings();
    void ReadPartitions();
    void CheckLayout();
    void CheckFsTable() const;
    // Refuses settings under which a device without bad blocks has its code run into the FS area
    // (FMD 4.x), its code past the block table's end or an FS region without a map or reserve
    // block (FMD 5), or a programmed block placed past the device: every socket would fail.
    void CheckGoodDevicePlacement();
    std::string TableEndLine(const mtk::JnvTableEnd& ended, std::span<const u32> positions) const;
    [[noreturn]] void Refuse(u16 line, const std::string& text) const;
    void AllocateBuffers();
    void SelectBlocks();
    void DeselectUnmapped();
    void MakeFSData();
    void ReadTables();
    [[noreturn]] void NoMemory() const;
    // The region header at image block `block` and its `fault` to the event log, then the
    // scheme's own "FS region header error".
    [[noreturn]] void HeaderError(u64 block, const char* fault) const;

    // Image bytes, pair-exchanged on a 16-bit bus.
    void ReadImage(u64 offset, std::span<u8> out, bool exchange = true) const;
    u32 ImageWord(u64 offset) const;
    u32 GetBlkDataInFile(u32 index) const;
    u32 GetPhyBlkForFS(u32 base, u32 index) const;
    u64 ImageBytes() const;

    bool FailSocket(int s, const std::string& line);
    std::string FsAreaLine(int s, u32 count) const;
    std::string RemapLine(int s) const;
    std::string FsStartLine(int s, u32 block) const;
    // The line before that one where socket `s`'s last code block lies on device block `last`,
    // on or past the first FS region's pattern block.
    std::string CodeOnPatternBlockLine(int s, u32 last) const;
    // The socket's map (and FMD 5 table indexes) with every entry unmapped.
    std::span<u32> ClearedMap(int s);
    // Sockets in `failed` (a mask) are not failed again for an FS walk past the regions.
    bool FMD4MapBlocks(u32 failed);
    bool FMD5MapBlocks();
    // A socket whose map puts a partition past its Max span, or two programmed logical blocks on
    // one device block, fails with a line naming them; answers whether it failed (`stop`: the
    // host said stop).
    bool FailMisplaced(int s, bool& stop);
    // The logical blocks the scheme programs, in runs.
    std::vector<std::pair<u64, u64>> ProgrammedRuns() const;
    mtk::JnvCodeArea CodeArea() const;

    // What a socket's pages are built from: its maps, its Ex-Header data, its remap records and
    // a pattern page's count.
    struct PageMaps {
        std::span<const u32> x;     // X: device blocks (FMD 4.x) or block-table indexes (FMD 5)
        std::span<const u32> block; // device blocks
        std::span<const u8, mtk::kExHeaderBytes> ex;
        std::span<const mtk::RemapRecord> records;
        u32 pattern_count = 0;
    };
    PageMaps MapsOf(int s) const;
    std::span<const u32> X(int s) const;
    void GetExtBlkData(std::span<u8, mtk::kExHeaderBytes> out) const;
    void MakeExHeaderPage(std::span<u8, mtk::kExHeaderBytes> out, std::span<const u32> x) const;
    PageJob Classify(u32 block, u32 page) const;
    int TablePartition(u32 block, u32 page, u32& table_page) const;
    // Whether socket `s`'s remap records patch page `page` of `job`'s mapping table.
    bool RemapsOnPage(int s, const PageJob& job, u32 page) const;
    bool ExHeaderPage(u32 page) const;
    void Build(const PageJob& job, u32 page, int s, u8* buf);
    // Writes the fields of `job`'s page from `maps` into `buf` (its source page).
    void WriteFields(const PageJob& job, u32 page, const PageMaps& maps, u8* buf);
    // Lays the spare area of a built page over its main area; with `written`, sets each spare
    // byte it writes there.
    void WriteSpare(const PageJob& job, u8* buf, u32 pattern_count, std::vector<bool>* written = nullptr) const;
    // Page `page` of logical block `logical` as the scheme builds it, into `laid`; nothing where
    // it is the image's page.
    void LayOwnPageAs(u32 logical, u32 page, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid);
    void WriteExHeader(u32 page, const PageMaps& maps, u8* buf);
    mtk::SpaceForm SpaceLayout(std::span<const u32> x) const;
    mtk::ListForm ListLayout() const;

    const mtk::JnvVariant& m_variant;
    mtk::Partitions m_parts; // start, size and Max blocks
    mtk::Attributes m_attr{};
    u32 m_max_partitions = 0;
    u32 m_ecc_version = 0;
    u32 m_fmd_version = 0;
    u32 m_Feature = 0;
    u32 m_num_code_partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32 m_map_table_offset = 0;
    int m_uImageIdx = -1;
    HostBuffer<u32> m_dwBlockMap[4];
    HostBuffer<u32> m_remap_idx[4];
    std::unique_ptr<u8[]> m_page_buf[4];
    std::vector<u8> m_pattern_data;
    std::array<std::array<u8, mtk::kExHeaderBytes>, 4> m_ex_header_data{};
    std::array<u8, mtk::kExHeaderBytes> m_ex_header_buf{};
    u32 m_FS_Start_L = 0;
    u32 m_FS_Start_P = 0;
    u32 m_FS_Blks_P = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    u32 m_header_blks = 0;
    std::vector<u32> m_BadBlksInRegion[4];
    bool m_has_fs = false;
    u16 m_ex_header0 = 0;
    u16 m_ex_header1 = 0;
    u32 m_ex_addr = 0;
    std::vector<mtk::RemapRecord> m_remap_records[4];
    std::vector<mtk::Fmd5Region> m_regions; // FMD 5: every region of the FS disks, in order
    std::vector<u32> m_code_table;          // FMD 5: the image's block table
    std::vector<u32> m_fs_table;            // FMD 4.x: the FS blocks' placement values
    std::map<u64, std::vector<u8>> m_own_images; // LayOwnPageAs: source pages by image row, as read
};
