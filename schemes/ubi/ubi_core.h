// The UBI partition core: the image's block 0 is a header that names up to 15 partitions (where
// each partition's data lies in the image, which device blocks it occupies, and whether it is a
// UBIFS partition). In every socket each partition's image blocks go to the partition's good
// device blocks in ascending order. Behind the image data the image address range holds one
// blank range per UBIFS partition, as many logical blocks as the partition has spare device
// blocks; those blocks, and the UBIFS image blocks whose page 0 is empty, receive the
// partition's template page (a fresh UBI erase-counter header) in page 0 and nothing else.
//
// Logical blocks: 0 the header block; 1 + LStart .. the partitions' image data, back to back;
// then the blank ranges; the rest of the image range is not used.
//
// The four schemes differ in data (UbiVariant) and in small hooks: where the template pages come
// from, the page-size check, and what a socket's map gets before and after the partitions.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/ubi/ubi_pages.h"
#include "schemes/ubi/ubi_table.h"

namespace ubi {

inline constexpr u32 kHeaderBlocks = 1;

struct UbiVariant {
    const char* file;          // the unit's source file, named in its errors
    // Image templates: bytes from one template page to the next in the header block (0: the
    // device page); template page i lies at stride * (i + 1). Unused where the scheme builds
    // its templates.
    u32 template_stride;
    // A blank range that passes the image range is cut there (and one more blank block goes
    // through logical block 0 to the device's last block); otherwise it is an assertion.
    bool clip_blank_range;
    u32 header_deselected;     // logical blocks 0 .. n - 1 taken out of the program list
    bool tail_deselected;      // the blocks behind the last blank range taken out as well
    bool block0_selected;      // logical block 0 put back into the program list at the end
};

class UbiPartitionScheme : public BBMgr_Qualcomm {
public:
    template <class... Args>
    explicit UbiPartitionScheme(const UbiVariant& variant, Args... args) : BBMgr_Qualcomm(args...), m_variant(variant)
    {
    }

    void Initialize() override;
    // The maps, without a range test: blocks the map does not hold have no device block.
    void BlockNumTranslate(u32 block, u32 physical[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // The erased blocks of a UBIFS partition get the template page from outside the image
    // window, which the mass-storage engine's stream cannot carry: a job with a UBIFS partition
    // is refused the engine before anything is touched.
    bool StreamedImageSupported() override
    {
        for (u32 i = 0; i < m_parts_used; ++i)
            if (IsUbifs(i))
                return false;
        return true;
    }

    // A UBIFS partition's image block whose page 0 is empty keeps none of its other pages (page
    // 0 gets the template), and a blank-range block none of its pages.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Page 0 of a block a UBIFS partition may give a blank UBI block or an empty image block
    // (from its PStart on, as far as the bad blocks allowed may push it): that partition's
    // template page, which the job writes there and nothing else.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

    // --- state, for the units and the tests ---
    const PartTable& parts() const { return m_UbiPart; }
    u32 partitions_used() const { return m_parts_used; }
    u32 real_image_end() const { return m_tot_real_img_blks; }
    u32 image_end() const { return m_tot_img_blks; }
    const BlankRange& blank_range(u32 i) const { return m_Blank_info[i]; }
    std::span<const u32> map(int s) const { return m_dwBlockMap[s].span(); }
    std::span<const u8> template_page(u32 i) const { return m_TemplatePage_p[i].span(); }

protected:
    // Refuses a device page the scheme cannot build its pages for (error 553).
    virtual void CheckPageSize() {}
    // Fills template page i (P bytes, 0xFF) of UBIFS partition i: by default the page that the
    // header block holds for it.
    virtual void BuildTemplate(u32 i, std::span<u8> page);
    // Host buffers of the scheme's own, taken with the maps.
    virtual void AllocateExtras() {}
    // Socket s's map (and pages) before the partitions are laid out, and after.
    virtual void MapSocketBefore(int s) { (void)s; }
    virtual void MapSocketAfter(int s) { (void)s; }

    // Image bytes at `offset` into `out`; error 552 when the image holds fewer.
    void ReadImage(u64 offset, std::span<u8> out);
    // Bytes 24 .. 27 of the image block `block_bytes` long in which partition i's data begins.
    ImageSeq ReadImageSeq(u32 i, u64 block_bytes);
    // A host buffer of `count` elements when it has none yet; error 553 when the host refuses.
    template <class T>
    void Reserve(HostBuffer<T>& buffer, u32 count);
    [[noreturn]] void Fail(u32 code, u16 line, const char* message) const;
    bool IsUbifs(u32 i) const { return i < m_parts_used && IsUBIFS[i] == kUbifsFlag; }
    bool Empty(const u8* page) const;
    // Template page i per socket for `block` (null where the socket's map has no device block);
    // the mode becomes per socket where a socket has none, or always with `per_socket`.
    void TemplateForSockets(u32 i, u32 block, DATA_MODE_E& mode, u8* data[4], bool per_socket = false) const;
    // The 260 page selection for blocks below the end of the blank ranges.
    void PartitionPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // Whether device block `block` may receive partition p's template page.
    virtual bool TemplateBlock(const UbiPartInfo& p, u32 block) const;
    // Whether `block` lies in the blank range of a UBIFS partition.
    bool InBlankRange(u32 block) const;

    const UbiVariant& m_variant;
    HostBuffer<u32> m_dwBlockMap[4];
    HostBuffer<u8> m_TemplatePage_p[kMaxPartitions + 1]; // entry 15: the empty comparison page
    PartTable m_UbiPart{};
    BlankRange m_Blank_info[kMaxPartitions]{};
    u32 m_num_partitions = 0;
    u32 m_parts_used = 0;   // table entries in use: those before the first LSize 0
    u32 m_tot_img_blks = 0;
    u32 m_tot_real_img_blks = 0;
    std::array<u8, kMaxPartitions> IsUBIFS{};
    u32 blankdatacheck = 0;
    u32 currentblocknum = 0;
    u32 m_HeaderBlks = kHeaderBlocks;
    bool m_BlankRangeClipped = false;

private:
    void ReadHeader();
    void SelectPartitions();
    void MapBlocks();
    void Select(u32 first, u32 end, bool selected);
};

} // namespace ubi
