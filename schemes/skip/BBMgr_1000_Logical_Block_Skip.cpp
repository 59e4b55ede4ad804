/*
 * Sets up the shared zone-skip base for one scheme: a constant rule with its limits and failure
 * text goes to the base's constructor, then the constructor body sets the zone count and the
 * marker offset. The block mapping itself is inherited.
 */
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/zone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_1000_Logical_Block_Skip";
constexpr u16 kLineInvalidMarkerOffset = 76;
constexpr u32 kMarkerOffsetMainWords = 2048;
constexpr u32 kMarkerOffset = 53;

// Called through the pointer in kRule, so its signature must stay that of zone_fail_line.
std::string ZoneFailLine(int socket_index, u32 zone, u32 bad_blocks)
{
    return strprintf("Too many bad blocks in DUT%d (Zone %d: %d blks)", socket_number(socket_index), static_cast<int>(zone),
                     static_cast<int>(bad_blocks));
}

// Zone 0 holds logical blocks 0 to 1000; a zone with more than 22 bad blocks fails the socket.
constexpr skip::ZoneRule kRule{
    .file = kFile,
    .size_line = 102,
    .zone0_extra = 1,
    .max_bad_per_zone = 22,
    .zone_fail_line = &ZoneFailLine,
};
} // namespace

class BBMgr_1000_Logical_Block_Skip final : public skip::ZoneSkip {
public:
    template <class... Args>
    explicit BBMgr_1000_Logical_Block_Skip(Args... args) : ZoneSkip(kRule, args...)
    {
        // Done at construction, so it precedes Initialize; the 2.0 scheme does this at the start
        // of its own Initialize instead.
        ZoneCountSet();
        MarkerOffsetSettingApply(kMarkerOffsetMainWords, kMarkerOffset, kLineInvalidMarkerOffset, kFile);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_1000_Logical_Block_Skip() override { dbgputs("BBMgr_1000_Logical_Block_Skip: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_1000_Logical_Block_Skip, "1000 Logical Block Skip", kFile, 21)
