// "Grendix Mode5 style" (id 72): the Grendix skip with n + 1 as a 16-bit number; an image smaller
// than the room ends in the table block, which Initialize selects for program and erase.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/bbt/grendix_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MODE5";
constexpr grendix::GrendixVariant kMode5{
    .file = kFile,
    .signature = "NAND002GMODE5",
    .count_bytes = 2,
    .list = {
        .offset = 20,
        .entry_bytes = 2,
        .big_endian = false,
        .value_mask = 0xFFFF,
    },
    .table_ends_image = true,
};
} // namespace

class BBMgr_MODE5 final : public grendix::GrendixSkip {
public:
    template <class... Args>
    explicit BBMgr_MODE5(Args... args) : GrendixSkip(kMode5, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_MODE5() override { dbgputs("BBMgr_MODE5: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_MODE5, "Grendix Mode5 style", kFile, 72)
