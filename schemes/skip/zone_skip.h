// Zone skip schemes: every 1024 device blocks form a zone that holds 1000 logical blocks (one
// more in zone 0 where the scheme says so). Inside a zone the image skips the zone's bad
// blocks as the plain skip scheme skips them over the whole device, starting at the zone's
// first block, so a bad block moves only the logical blocks of its own zone; the blocks left
// over at the end of each zone absorb its bad blocks. A socket with more bad blocks in one
// zone than the scheme allows is failed after the power-up scan.
#pragma once

#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/placement_check.h"

namespace skip {

// What sets one zone skip scheme apart.
struct ZoneRule {
    const char* file;           // "..\" and the unit's name, for its errors
    u16 size_line;              // source line of a device without a whole zone
    u32 zone0_extra;            // logical blocks zone 0 holds beyond 1000 (taken from its spare blocks)
    u32 max_bad_per_zone;       // more bad blocks than this in one whole zone fail the socket
    // The limit is the zone's spare blocks: a zone over it pushes its last logical blocks out of
    // the zone, and the socket fails only where a block the job writes with image data then
    // shares its device block with another such block or lands past the device. A blank block
    // there is left out of that socket.
    bool only_data_overflow = false;
    // The event-log line of a socket that fails the zone check.
    std::string (*zone_fail_line)(int socket_index, u32 zone, u32 bad_blocks);
};

class ZoneSkip : public BadBlockMgr {
public:
    static constexpr u32 kZoneBlocks = 1024;  // device blocks per zone
    static constexpr u32 kZoneLogical = 1000; // logical blocks per zone

    // A device without a whole zone is error 553; then the base's Initialize.
    void Initialize() override;
    // The zone walk: the skip walk from the zone's first block on, starting at the logical
    // block's place within its zone.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - 24 per whole zone + the extra blocks of zone 0).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image's page, without the sockets that an overfull zone leaves out of a blank block.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation, then the per-zone limit for the sockets it left alone.
    bool BadBlocksReadNotify() override;

    u16 m_zone_cnt = 0; // whole zones of the device

protected:
    // The rule, then the 14 arguments of the BadBlockMgr constructor.
    template <class... Args>
    explicit ZoneSkip(const ZoneRule& rule, Args... args) : BadBlockMgr(args...), m_rule(rule)
    {
    }

    // m_zone_cnt from the device size.
    void ZoneCountSet();

private:
    // Socket s's device block of a logical block: the zone walk.
    u32 ZoneWalk(int s, u32 logical);
    // Whether zone `zone` of socket s, over its limit, loses image data: a block the job writes
    // with data that shares its device block with another or has none (`fault`). The blank
    // blocks of such places are left out of the socket.
    bool OverflowLosesData(int s, u32 zone, bbm::PlacementFault& fault);

    ZoneRule m_rule;
    bbm::LeftOut m_left_out;
};

} // namespace skip
