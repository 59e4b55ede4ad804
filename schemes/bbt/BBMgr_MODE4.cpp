// "Grendix Mode4 style" (id 53): the Grendix skip with the table block on the logical block after
// the image's range, which Initialize selects for program and erase so that a short image gets
// its table too, and n + 1 as one byte.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/bbt/grendix_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MODE4";
constexpr grendix::GrendixVariant kMode4{
    .file = kFile,
    .signature = "NAND128MMODE4",
    .count_bytes = 1,
    .list = {
        .offset = 19,
        .entry_bytes = 2,
        .big_endian = false,
        .value_mask = 0xFFFF,
    },
};
} // namespace

class BBMgr_MODE4 final : public grendix::GrendixSkip {
public:
    template <class... Args>
    explicit BBMgr_MODE4(Args... args) : GrendixSkip(kMode4, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_MODE4() override { dbgputs("BBMgr_MODE4: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_MODE4, "Grendix Mode4 style", kFile, 53)
