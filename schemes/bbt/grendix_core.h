// The Grendix skip schemes (Mode4, id 53; Mode5, id 72): with "device blocks offset" d = 0 the
// first good block of each socket carries a table block, every page the same table page (a
// signature, the socket's bad-block count plus one, its bad blocks as 16-bit little-endian
// numbers), and the image follows from the second good block on; with d > 0 there is no table
// and the image starts at good block d + 1. The two differ in the table page's layout and in
// where the table block lies among the logical blocks: data in one variant record each.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "schemes/bbt/list_page.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace grendix {

struct GrendixVariant {
    const char* file;      // "..\" and the unit's name, for its errors
    const char* signature; // the 13 characters at byte 0
    u32 count_bytes;       // bytes of n + 1 at byte 16, little-endian: 1 (n + 1 mod 256) or 2
    bbt::ListLayout list;  // where the entries start; zeros between the count and them
    // Mode5: an image smaller than the room ends in the table block (the image's last block
    // is not written), and Initialize selects the table block for program and erase whatever
    // the offset. Mode4 selects it only when there is a table: its table block lies past the
    // image's range, where the host hands no window unless the program list holds it.
    bool table_ends_image = false;
};

class GrendixSkip : public BBMgr_Skip {
public:
    static constexpr const char* m_spec_func_offset = "device blocks offset";

    template <class... Args>
    explicit GrendixSkip(const GrendixVariant& variant, Args... args) : BBMgr_Skip(args...), m_variant(variant)
    {
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Every page of the table block is the table's, not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Every page of the table block, on the first block its list leaves good: the table page
    // laid for that list (the bad blocks of the job that wrote it: its count and entries come
    // from the device page).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

    u32 m_Offset = 0; // d

private:
    // Logical blocks the device holds after the offset and the bad-block reserve; with a table,
    // which takes a block of its own, never all of the device's blocks.
    u32 Room() const
    {
        const u32 room = m_dev_blocks - m_Offset - m_blk_bad_max;
        return HasTable() ? std::min(room, m_dev_blocks - 1) : room;
    }
    bool HasTable() const { return m_Offset == 0; }
    u32 PageBytes() const { return m_dev_word_size * (m_page_size + m_spare_words); }
    void TablePageBuild(int s);
    // The table page for the bad blocks `list`.
    void TablePageLay(std::span<u8> out, std::span<const u32> list) const;

    const GrendixVariant& m_variant;
    std::unique_ptr<u8[]> m_TablePage_p[4];
};

} // namespace grendix
