#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/zone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_1000_Logical_Block_Skip_2";

std::string ZoneFailLine(int socket_index, u32 zone, u32 bad_blocks)
{
    return strprintf("Too many bad blocks on Skt%d (Zone %d: %d blks)",
                     static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(socket_index) + 1)),
                     static_cast<int>(zone), static_cast<int>(bad_blocks));
}

// 1000 logical blocks in every zone. A zone with more bad blocks than its 24 spare blocks
// carries its last logical blocks onto blocks of the next zone, which that zone's own logical
// blocks use too: a socket is failed where image data would go onto a block that other data
// takes, or past the device.
constexpr skip::ZoneRule kRule{
    .file = kFile,
    .size_line = 95,
    .zone0_extra = 0,
    .max_bad_per_zone = 24,
    .only_data_overflow = true,
    .zone_fail_line = &ZoneFailLine,
};
} // namespace

class BBMgr_2_1000_LogBlock_Skip final : public skip::ZoneSkip {
public:
    template <class... Args>
    explicit BBMgr_2_1000_LogBlock_Skip(Args... args) : ZoneSkip(kRule, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        ZoneCountSet();
        ZoneSkip::Initialize();
    }

    ~BBMgr_2_1000_LogBlock_Skip() override { dbgputs("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", kFile, 54)
