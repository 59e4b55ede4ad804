// The KUV boot-area schemes: only a boot area at the device start, sized by the page geometry,
// is programmed; each bad block of its working part takes a good block counted down from the
// area's end. The two registered schemes differ only in their per-socket bad-block limit.
#pragma once

#include <array>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace boot_area {

// What sets one KUV scheme apart from the other.
struct KuvVariant {
    const char* file;             // the unit's source name in its errors
    bool count_boot_area_only = false; // the socket test counts only the bad blocks of the boot area
    const char* too_many_format;  // event-log line of a failed socket (socket number, count)
    const char* bad_max_key = nullptr; // setting of the boot area's bad-block limit, or nullptr
};

class KuvBootArea : public BadBlockMgr {
public:
    KuvBootArea(const KuvVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                u32 page_size, u32 spare_words, FlashProgAPI* api, u8 dev_width_bits, u32 die_avail_start,
                u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    u32 m_boot_blocks = 0;     // blocks of the boot area
    u32 m_boot_rsv_blocks = 0; // blocks at the boot area's end kept for replacements
    u32 m_boot_bad_max = 0;    // bad blocks a socket may have (the limit of the variant's count)
    std::array<std::vector<u32>, 4> m_boot_map_p; // per socket: the device block of each boot-area block

private:
    // First block of the reserve part: the working part is blocks [0, WorkingBlocks()).
    u32 WorkingBlocks() const { return m_boot_blocks - m_boot_rsv_blocks; }
    // Builds socket s's map; false when the reserve part cannot take every bad block of the
    // working part (the blocks it cannot serve keep their own number).
    bool MapSocket(int s);

    const KuvVariant& m_variant;
};

// The scheme class of a unit: the variant record fixed, the 14 construction words passed on.
template <const KuvVariant& V>
class KuvScheme : public KuvBootArea {
public:
    template <class... Args>
    explicit KuvScheme(Args... args) : KuvBootArea(V, args...)
    {
    }
};

} // namespace boot_area
